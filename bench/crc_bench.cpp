// CRC-32 speed, ours against zlib's crc32, side by side on one 100 MB
// buffer. Prints figures; never fails.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "update/Crc32.h"

namespace {

constexpr std::size_t kSize = 100u * 1000 * 1000;
constexpr int kRounds = 7;

template <typename F>
double MedianMBps(F&& crc, std::uint32_t& result) {
  std::vector<double> rates;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    result = crc();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rates.push_back(kSize / 1e6 / took.count());
  }
  std::sort(rates.begin(), rates.end());
  return rates[rates.size() / 2];
}

}  // namespace

int main() {
  std::vector<unsigned char> buffer(kSize);
  std::mt19937_64 gen(2024);
  for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
    const std::uint64_t v = gen();
    for (int b = 0; b < 8; ++b) buffer[i + b] = static_cast<unsigned char>(v >> (8 * b));
  }

  std::uint32_t ours = 0, theirs = 0;
  // Alternate, so that neither side gets a warmer machine.
  double oursRate = 0, zlibRate = 0;
  for (int pass = 0; pass < 2; ++pass) {
    oursRate = std::max(oursRate, MedianMBps([&] { return update::Crc32(buffer.data(), buffer.size()); }, ours));
    zlibRate = std::max(zlibRate, MedianMBps(
        [&] {
          return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), buffer.data(), static_cast<uInt>(kSize)));
        },
        theirs));
  }

  std::printf("CRC-32 of %zu MB, median of %d rounds (best of 2 passes)\n", kSize / 1000000, kRounds);
  std::printf("  ours (slicing by 16)   %8.0f MB/s  %08X\n", oursRate, ours);
  std::printf("  zlib %-17s %8.0f MB/s  %08X\n", zlibVersion(), zlibRate, theirs);
  std::printf("  ratio ours / zlib      %8.2f\n", oursRate / zlibRate);
  if (ours != theirs) std::printf("  WARNING: the two CRCs differ\n");
  return 0;
}
