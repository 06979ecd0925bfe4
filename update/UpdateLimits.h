// What the update server may cost the program. The version check and the
// download travel over plain HTTP, so anyone on the path can answer in the
// server's place; these bounds hold whatever it sends. docs/http-client.md
// gives the reasons for each value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/http/Transfer.h"
#include "zemro2_config.h"

namespace update {

// The version document is a few hundred bytes. A longer body is no version
// document: the check fails silently and the file is deleted.
inline constexpr std::size_t kMaxVersionDocumentBytes = 64 * 1024;

// The downloaded executable, far above the program's own size (under 1 MB).
// A longer transfer is cut and fails like a mismatch.
inline constexpr std::uint64_t kMaxDownloadBytes = 64ull * 1024 * 1024;

// The version check's whole transfer, relocations included.
inline constexpr std::uint32_t kVersionDeadlineMs = ZEMRO2_VERSION_DEADLINE_MS;

// The download's average rate floor, over each window from the start. A
// slow line (a 56k modem brings 5 KB/s) passes; a server that drips bytes
// to hold the transfer does not.
inline constexpr std::uint32_t kDownloadMinBytesPerSecond = 2048;
inline constexpr std::uint32_t kDownloadRateWindowMs = ZEMRO2_DOWNLOAD_RATE_WINDOW_MS;

// What the HTTP client is told for each of the two transfers.
inline constexpr http::TransferLimits kVersionTransfer{kVersionDeadlineMs, 0, 0};
inline constexpr http::TransferLimits kDownloadTransfer{0, kDownloadMinBytesPerSecond,
                                                        kDownloadRateWindowMs};

// The release notes in the Yes/No box: a screenful. The box wraps long
// lines (under Wine at about 35 characters, 13 pixels a row), so the bound
// is on the lines and on their bytes together: at most about 32 rows, which
// leave the buttons on an 800x600 screen. What is cut is marked with an
// ellipsis.
inline constexpr std::size_t kMaxNoteLines = 15;
inline constexpr std::size_t kMaxNotesBytes = 600;

}  // namespace update
