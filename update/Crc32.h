// CRC-32 of zip, gzip and PNG: reflected 0xEDB88320, initial 0xFFFFFFFF,
// final complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Files.h"

namespace update {

// Feeds bytes to a running (not yet complemented) CRC register.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);
// The finished CRC of one buffer.
std::uint32_t Crc32(const void* data, std::size_t size);
// The finished CRC of a file, read in 8192-byte blocks through one buffer.
// Nothing when the file cannot be opened or a read fails.
std::optional<std::uint32_t> FileCrc32(plat::FileSystem& files, const plat::AnsiString& path);
// Feeds a file to `consume` in 8192-byte blocks through one buffer, never
// holding it whole. False when it cannot be opened or a read fails.
bool ReadBlocks(plat::FileSystem& files, const plat::AnsiString& path,
                const std::function<void(const std::uint8_t*, std::size_t)>& consume);
// Eight upper-case hexadecimal digits with leading zeros.
std::string CrcText(std::uint32_t crc);

}  // namespace update
