// Resolution of the file names a boot-script step names ("CodeFile",
// "CodeSrcFile", "CodeDestFile") against the application directory.
#pragma once
#include <string>

// Empty stays empty; a bare name becomes <appDir>\Code\<name>; a value starting
// with ".\", "./", "..\" or "../" is joined to appDir and its "." and ".."
// components are folded, ".." stopping at the root (a share \\server\share,
// a drive "C:" or a leading separator); anything else is returned unchanged.
std::string ResolveScriptPath(const std::string& value, const std::string& appDirectory);
