// Where the driver finds its tool configuration and where it writes its logs,
// for a host whose own folder may hold them (the IDE's installation) or not
// (a command-line host installed read-only by a package).
#pragma once
#include <string>

// The environment variable naming the tool configuration folder explicitly.
inline constexpr char kToolConfigFolderVariable[] = "MORVID_CONF_DIR";

// The folder holding "zuvo.ini", "Zuvo.conf" and the files the boot script
// names, first of:
//   1. the folder $MORVID_CONF_DIR names (when set and not empty; used even
//      when it does not exist, so a wrong name fails loudly instead of
//      silently reading another configuration);
//   2. "<host folder>\conf" when it is a folder;
//   3. the folder a package installs (`installedFolder`, typically
//      "/etc/morvid"; none when empty), when it is a folder;
//   4. "<host folder>\conf", whose absence the loader then reports.
std::string ToolConfigFolder(const std::string& hostFolder, const std::string& installedFolder);
// The same with the installed folder this build was configured for.
std::string ToolConfigFolder(const std::string& hostFolder);

// A boot-script file path resolved against the host folder ("<host>\conf\X")
// moved into the tool configuration folder actually in use, so a script
// naming ".\conf\ZuvoIce.bin" finds the firmware beside the script wherever
// the configuration lives. Other paths are returned unchanged.
std::string RelocateIntoConfigFolder(const std::string& path, const std::string& hostFolder,
                                     const std::string& configFolder);

// The log folder: "<host folder>\log" when a file can be written in it and
// it exists already or the host folder holds its own "conf" (the host's
// folder is the tool's installation, as the IDE's is; it is then created
// there). Otherwise "log" in the user's state folder
// (platform::UserStateFolder), when there is one, so that a host installed in
// a shared folder ("/usr/bin") never gets a "log" folder beside it. The
// fallback folder is not created here: the caller creates it and reports a
// failure.
std::string WritableLogFolder(const std::string& hostFolder);
