// The real file system of the build's system (Win32 or POSIX), for the
// program and the command-line tools.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace plat {
std::unique_ptr<FileSystem> CreateSystemFileSystem();

// A console tool's arguments in UTF-8, the form every path takes here. On
// Windows they come from the wide command line (argv holds only what the
// ANSI code page can), and the console is switched to UTF-8 output.
std::vector<std::string> ConsoleArguments(int argc, char** argv);
}  // namespace plat
