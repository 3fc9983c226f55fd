// The application directory taken from the full name of the executable.
#pragma once
#include <string>

// The name cut at its last separator ("\" or "/", whichever stands later);
// when the character before that separator is ".", one character more goes
// (a name ending in a "." element loses that element). A name without any
// separator is returned whole.
std::string ExecutableDirectory(const std::string& executablePath);
