// The key map's load and rewrite through the system's profile functions
// (GetPrivateProfileStringA / WritePrivateProfileStringA, as the framework's
// INI class calls them) and through our engine, in one process, on real
// files. Run it under Wine:
//   WINEDEBUG=-all WINEPREFIX=<prefix> wine profile_bench.exe
// Prints the medians and the ratio; never fails.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/IniBenchFiles.h"
#include "keys/KeyMap.h"
#include "platform/SystemFiles.h"
#include "lib/ini/IniFile.h"

namespace {

// The framework's INI class on the profile functions, as the program
// used it: each call goes straight to the system.
class ProfileIni {
 public:
  explicit ProfileIni(std::string path) : path_(std::move(path)) {}
  ~ProfileIni() { ::WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str()); }

  std::string ReadString(const std::string& section, const char* key, const std::string& def) {
    char buffer[2048];
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), key, def.c_str(), buffer,
                                               sizeof buffer, path_.c_str());
    return std::string(buffer, n);
  }
  std::int32_t ReadInteger(const std::string& section, const char* key, std::int32_t def) {
    const auto v = ini::ParseInteger(ReadString(section, key, ""));
    return v ? *v : def;
  }
  bool ReadBool(const std::string& section, const char* key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
  }
  void WriteString(const std::string& section, const char* key, const std::string& value) {
    if (!::WritePrivateProfileStringA(section.c_str(), key, value.c_str(), path_.c_str())) {
      throw plat::Exception("Unable to write to " + path_);
    }
  }
  void WriteInteger(const std::string& section, const char* key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
  }
  void WriteBool(const std::string& section, const char* key, bool value) {
    WriteString(section, key, value ? "1" : "0");
  }

 private:
  std::string path_;
};

// The same 32 x (8 reads, 9 writes) as the program's load.
void ProfileLoad(const std::string& path, keys::KeyMap& map) {
  ProfileIni ini(path);
  for (int s = 0; s < keys::kSlotCount; ++s) {
    const std::string section = keys::SectionName(s);
    ini.WriteString(section, "COMMENT", ini.ReadString(section, "COMMENT", keys::kSlotDefaults[s].comment));
    bool* const flags[] = {&map.CTRL[s], &map.ALT[s], &map.SHIFT[s], &map.WIN[s]};
    const char* const names[] = {"CTRL", "ALT", "SHIFT", "WIN"};
    for (int f = 0; f < 4; ++f) {
      *flags[f] = ini.ReadBool(section, names[f], false);
      ini.WriteBool(section, names[f], *flags[f]);
    }
    map.KEY[s] = ini.ReadInteger(section, "KEY", keys::kSlotDefaults[s].key);
    ini.WriteInteger(section, "KEY", map.KEY[s]);
    map.EXEC[s] = ini.ReadString(section, "EXEC", "");
    ini.WriteString(section, "EXEC", map.EXEC[s]);
    map.DELAY[s] = ini.ReadInteger(section, "DELAY", keys::kDefaultDelay);
    ini.WriteInteger(section, "DELAY", map.DELAY[s]);
    ini.WriteString(section, "BREAK", keys::kBreakLine);
  }
}

}  // namespace

int main() {
  char temp[MAX_PATH];
  ::GetTempPathA(sizeof temp, temp);
  const std::string dir = std::string(temp) + "zemro2-profile-bench-" + std::to_string(::GetCurrentProcessId());
  ::CreateDirectoryA(dir.c_str(), nullptr);
  const std::string sysPath = dir + "\\system.ini";
  const std::string ourPath = dir + "\\ours.ini";
  std::unique_ptr<plat::FileSystem> files = plat::CreateSystemFileSystem();

  const std::string canonical = bench::CanonicalKeyMapFile();
  const std::string rewrite = bench::NeedsRewrite(canonical);
  const std::string foreign = bench::ForeignSections(1 << 20) + canonical;

  std::printf("Key map load and rewrite (32 slots, 544 reads and writes) on real files, median us\n\n");
  std::printf("%-36s %5s %14s %12s %8s\n", "case", "runs", "profile funcs", "our engine", "ratio");

  struct Case {
    const char* what;
    const std::string* file;  // nullptr: first start, no file
    int runs;
  } const cases[] = {
      {"first start (no file)", nullptr, 30},
      {"file as the program writes it", &canonical, 30},
      {"file that needs a rewrite", &rewrite, 30},
      {"1 MB of other sections + key map", &foreign, 5},
  };
  for (const Case& c : cases) {
    keys::KeyMap sysMap, ourMap;
    auto prepare = [&](const std::string& path, keys::KeyMap* map) {
      return [&files, &c, path, map] {
        ::DeleteFileA(path.c_str());
        if (c.file) files->ReplaceAtomically(path, *c.file);
        *map = keys::KeyMap();
      };
    };
    const double sys =
        bench::Measure(c.runs, prepare(sysPath, &sysMap), [&] { ProfileLoad(sysPath, sysMap); }).median_us;
    const double ours =
        bench::Measure(c.runs * 10, prepare(ourPath, &ourMap), [&] { keys::LoadKeyMap(*files, ourPath, ourMap); })
            .median_us;
    std::printf("%-36s %5d %14.0f %12.0f %7.1fx%s\n", c.what, c.runs, sys, ours, sys / ours,
                (sysMap == ourMap) ? "" : "  (the two loads differ!)");
  }

  // What the one safe write costs by itself: a new file beside the old,
  // flushed to disk, then moved over it. The profile functions do not
  // flush at all.
  const double replace = bench::Measure(
                             100, [&] { files->ReplaceAtomically(ourPath, canonical); },
                             [&] { files->ReplaceAtomically(ourPath, rewrite); })
                             .median_us;
  std::printf("\nOf that, one safe replacement of the %zu-byte file (write, flush, move): %.0f us\n",
              rewrite.size(), replace);
  ::DeleteFileA(sysPath.c_str());
  ::DeleteFileA(ourPath.c_str());
  ::RemoveDirectoryA(dir.c_str());
  std::printf("Goal: our engine at least 20x faster than the profile functions.\n");
  return 0;
}
