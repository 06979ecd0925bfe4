// How long a start's key map load and rewrite takes, natively: the engine
// alone on files held in memory, and on real files (with the flush to disk
// that a rewrite makes). Prints the median of many runs; never fails.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/IniBenchFiles.h"
#include "keys/KeyMap.h"
#include "platform/SystemFiles.h"
#include "platform/sim/SimFiles.h"

namespace {

using bench::Figure;
using bench::Measure;

void Print(const char* what, std::size_t bytes, int runs, Figure f) {
  std::printf("%-46s %9zu %6d %12.1f %12.1f\n", what, bytes, runs, f.median_us, f.min_us);
}

}  // namespace

int main() {
  const std::string canonical = bench::CanonicalKeyMapFile();
  const std::string foreign = bench::ForeignSections(1 << 20) + canonical;
  const std::string rewrite = bench::NeedsRewrite(canonical);
  const std::string foreignRewrite = bench::NeedsRewrite(foreign);

  std::printf("Key map load and rewrite (32 slots, 544 reads and writes), median of the runs\n\n");
  std::printf("%-46s %9s %6s %12s %12s\n", "case", "bytes", "runs", "median us", "min us");

  // The engine alone, with the file in memory.
  const std::string memPath = "C:\\ZEMRO2\\ZEMRO2.ini";
  sim::SimFiles mem;
  keys::KeyMap map;
  auto memCase = [&](const char* what, const std::string* file, int runs) {
    Print(what, file ? file->size() : 0, runs,
          Measure(
              runs,
              [&] {
                mem.files.clear();
                if (file) mem.files[memPath] = *file;
                map = keys::KeyMap();
              },
              [&] { keys::LoadKeyMap(mem, memPath, map); }));
  };
  memCase("memory: first start (no file)", nullptr, 2000);
  memCase("memory: file as the program writes it", &canonical, 2000);
  memCase("memory: file that needs a rewrite", &rewrite, 2000);
  memCase("memory: 1 MB of other sections + key map", &foreign, 100);
  memCase("memory: 1 MB of other sections, rewrite", &foreignRewrite, 100);

  // Real files, through the system's file layer.
  const char* tmp = ::getenv("TMPDIR");
  std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/zemro2-ini-bench-XXXXXX";
  const char* dir = ::mkdtemp(&dirTemplate[0]);
  if (!dir) {
    std::printf("no temporary folder; real-file figures skipped\n");
    return 0;
  }
  const std::string path = std::string(dir) + "/ZEMRO2.ini";
  std::unique_ptr<plat::FileSystem> disk = plat::CreateSystemFileSystem();
  auto diskCase = [&](const char* what, const std::string* file, int runs) {
    Print(what, file ? file->size() : 0, runs,
          Measure(
              runs,
              [&] {
                ::unlink(path.c_str());
                if (file) disk->ReplaceAtomically(path, *file);
                map = keys::KeyMap();
              },
              [&] { keys::LoadKeyMap(*disk, path, map); }));
  };
  diskCase("disk: first start (creates the file)", nullptr, 50);
  diskCase("disk: file as the program writes it", &canonical, 500);
  diskCase("disk: file that needs a rewrite", &rewrite, 50);
  diskCase("disk: 1 MB of other sections + key map", &foreign, 50);
  diskCase("disk: 1 MB of other sections, rewrite", &foreignRewrite, 20);
  ::unlink(path.c_str());
  ::rmdir(dir);
  std::printf("\nFirst start and rewrites include the flush to disk (fsync) of the new file.\n");
  return 0;
}
