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
constexpr int kRounds = 11;

template <typename F>
double MBps(F&& crc, std::uint32_t& result) {
  const auto start = std::chrono::steady_clock::now();
  result = crc();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return kSize / 1e6 / took.count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<unsigned char> buffer(kSize);
  std::mt19937_64 gen(2024);
  for (std::size_t i = 0; i + 8 <= kSize; i += 8) {
    const std::uint64_t v = gen();
    for (int b = 0; b < 8; ++b) buffer[i + b] = static_cast<unsigned char>(v >> (8 * b));
  }

  auto oursCrc = [&] { return update::Crc32(buffer.data(), buffer.size()); };
  // As the download check feeds it: 8192-byte blocks.
  auto blockCrc = [&] {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < kSize; at += 8192)
      crc = update::Crc32Update(crc, buffer.data() + at, std::min<std::size_t>(8192, kSize - at));
    return ~crc;
  };
  auto zlibCrc = [&] {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), buffer.data(), static_cast<uInt>(kSize)));
  };
  // Each round runs both, in alternating order, so that a busy machine
  // slows both sides alike.
  std::uint32_t ours = 0, blocks = 0, theirs = 0;
  std::vector<double> oursRates, blockRates, zlibRates;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2) {
      oursRates.push_back(MBps(oursCrc, ours));
      blockRates.push_back(MBps(blockCrc, blocks));
      zlibRates.push_back(MBps(zlibCrc, theirs));
    } else {
      zlibRates.push_back(MBps(zlibCrc, theirs));
      blockRates.push_back(MBps(blockCrc, blocks));
      oursRates.push_back(MBps(oursCrc, ours));
    }
  }
  const double oursRate = Median(oursRates), blockRate = Median(blockRates), zlibRate = Median(zlibRates);

  std::printf("CRC-32 of %zu MB, median of %d rounds\n", kSize / 1000000, kRounds);
  std::printf("  ours, one call          %8.0f MB/s  %08X\n", oursRate, ours);
  std::printf("  ours, 8192-byte blocks  %8.0f MB/s  %08X\n", blockRate, blocks);
  std::printf("  zlib %-18s %8.0f MB/s  %08X\n", zlibVersion(), zlibRate, theirs);
  std::printf("  ratio ours / zlib       %8.2f\n", oursRate / zlibRate);
  if (ours != theirs || blocks != theirs) std::printf("  WARNING: the two CRCs differ\n");
  return 0;
}
