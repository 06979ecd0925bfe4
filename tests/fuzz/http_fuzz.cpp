// Fuzzes the reading of answers and of relocation targets. The first byte
// picks the size of the pieces in which the answer arrives; whatever the
// pieces, the reader must come to the same result as with the whole answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/http/Answer.h"
#include "lib/http/Url.h"

using namespace http;

namespace {

struct Result {
  std::string body;
  int status = 0;
  std::string end;
  bool operator==(const Result& o) const { return body == o.body && status == o.status && end == o.end; }
};

Result Read(std::string_view answer, std::size_t piece) {
  AnswerReader reader;
  Result r;
  std::size_t at = 0;
  while (r.end.empty()) {
    std::size_t n = std::min(piece, answer.size() - at);
    const char* input = answer.data() + at;
    at += n;
    for (bool more = true; more && r.end.empty();) {
      auto step = reader.Next(input, n);
      if (step.consumed > n) std::abort();
      input += step.consumed;
      n -= step.consumed;
      switch (step.event) {
        case AnswerReader::Event::NeedMore:
          if (n != 0) std::abort();  // NeedMore takes all input
          more = false;
          break;
        case AnswerReader::Event::Head: r.status = reader.Head().status; break;
        case AnswerReader::Event::Data:
          if (step.size == 0) std::abort();
          r.body.append(step.data, step.size);
          break;
        case AnswerReader::Event::End: r.end = "end"; break;
        case AnswerReader::Event::Error: r.end = "error " + reader.Error(); break;
      }
    }
    if (r.end.empty() && at == answer.size()) {
      auto step = reader.Closed();
      r.end = step.event == AnswerReader::Event::End ? (reader.Truncated() ? "cut" : "closed")
                                                      : "error " + reader.Error();
    }
  }
  if (r.body.size() > answer.size()) std::abort();
  return r;
}

void CheckUrl(const std::optional<Url>& url) {
  if (!url) return;
  if (url->host.empty() || url->port == 0 || url->path.empty() || url->path[0] != '/') std::abort();
  for (char c : url->path) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '#') std::abort();
  }
  // What a relocation gives is a URL of its own.
  auto again = ParseUrl("http://" + HostField(*url) + url->path);
  if (!again || again->host != url->host || again->port != url->port || again->path != url->path) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] % 16 + 1;
  std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (!(Read(answer, piece) == Read(answer, answer.size() + 1))) std::abort();

  CheckUrl(ParseUrl(answer));
  CheckUrl(ResolveLocation(Url{"h", 8080, "/a/b?q"}, answer));
  ParseStatusLine(answer);
  ParseFieldLine(answer);
  ParseContentLength(answer);
  ParseChunkSizeLine(answer);
  return 0;
}
