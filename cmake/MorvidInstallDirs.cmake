# Where an installation puts its files (GNUInstallDirs: bin/, share/, ...).
# The driver library goes to a private folder, LIBDIR/morvid (with the prefix
# /usr: /usr/lib/<multiarch triplet>/morvid): it is loaded by morvid only,
# through its path, never found by the dynamic linker, so it stays out of the
# linker's search folders (no ldconfig, no shared-library package rules).
# morvid finds it relative to its own folder: the relative path is compiled
# in (MORVID_LIBRARY_RELATIVE_DIR), never an absolute one.
include(GNUInstallDirs)
set(MORVID_INSTALL_LIBRARY_DIR "${CMAKE_INSTALL_LIBDIR}/morvid" CACHE STRING
    "private folder of the driver library, below the prefix")
file(RELATIVE_PATH MORVID_LIBRARY_RELATIVE_DIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${MORVID_INSTALL_LIBRARY_DIR})
