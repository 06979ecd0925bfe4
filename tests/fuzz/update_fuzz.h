// What the update's fuzz targets share: the publisher's genuine release,
// made by tools/publish with a key of the fuzz run's own (see
// run_update_fuzz.sh), read once from the folder ZEMRO2_FUZZ_RELEASE.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "update/Publisher.h"

namespace fuzz {

struct Release {
  update::PublicKeys keys;
  std::string document;  // the sealed version document
  std::string exe;       // the signed file that it names
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) std::abort();
  return {std::istreambuf_iterator<char>(in), {}};
}

inline const Release& Genuine() {
  static const Release release = [] {
    const char* folder = std::getenv("ZEMRO2_FUZZ_RELEASE");
    if (!folder) std::abort();
    const std::string dir = folder;
    const std::string point = ReadFile(dir + "/public.point");
    return Release{{update::PublicKey(point.begin(), point.end())}, ReadFile(dir + "/version"),
                   ReadFile(dir + "/ZEMRO2.exe")};
  }();
  return release;
}

}  // namespace fuzz
