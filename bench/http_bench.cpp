// Downloads one URL with our HTTP client into a file and prints the time it
// took and the peak memory of the process: "seconds bytes maxrss_kb".
// bench/http_bench.sh runs it beside curl.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "lib/http/Client.h"
#include "platform/SystemNet.h"

namespace {

class FileStream : public plat::OutStream {
 public:
  explicit FileStream(std::FILE* f) : f_(f) {}
  void Write(const void* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, f_) != size) throw plat::Exception("write failed");
    bytes += size;
  }
  std::size_t bytes = 0;

 private:
  std::FILE* f_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_bench URL OUTFILE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  FileStream stream(f);
  auto connector = plat::CreateSystemConnector(nullptr);
  http::Client client(*connector);
  client.OnDocBegin = [&] { client.SetRcvdStream(&stream); };
  client.OnDocEnd = [&] { client.SetRcvdStream(nullptr); };
  client.SetURL(argv[1]);

  auto start = std::chrono::steady_clock::now();
  try {
    client.Get();
  } catch (const plat::Exception& e) {
    std::fprintf(stderr, "http_bench: %s\n", e.what());
    return 1;
  }
  std::fclose(f);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.6f %zu %ld\n", seconds, stream.bytes, usage.ru_maxrss);
  return 0;
}
