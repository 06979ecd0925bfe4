// The real file system of the build's system (Win32 or POSIX), for the
// program and the command-line tools.
#pragma once

#include <memory>

#include "platform/Files.h"

namespace plat {
std::unique_ptr<FileSystem> CreateSystemFileSystem();
}  // namespace plat
