// HTTP/1.0 GET with relocations, on one connection per request.
#include "lib/http/Client.h"

#include <string>
#include <vector>

#include "lib/http/Answer.h"
#include "lib/http/Url.h"
#include "lib/http/Connection.h"

namespace plat {
namespace {

// Relocations followed for one Get; a loop ends with an error after these.
constexpr int kMaxRelocations = 10;
// One receive at a time goes straight on to the stream, so memory stays the
// same whatever the size of the file.
constexpr std::size_t kBufferSize = 64 * 1024;

bool IsRelocation(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307;
}

// 401 and 407 ask for credentials; the caller gets their body and decides.
bool IsFailure(int status) { return status >= 400 && status != 401 && status != 407; }

class HttpCli : public HttpClient {
 public:
  explicit HttpCli(const HttpCliOptions& options)
      : wait_{options.processMessages, options.idleTimeoutMs}, buffer_(kBufferSize) {}

  void SetURL(const AnsiString& url) override { url_ = url; }
  AnsiString URL() const override { return url_; }
  void SetRcvdStream(OutStream* stream) override { stream_ = stream; }
  OutStream* RcvdStream() const override { return stream_; }

  void Get() override {
    if (busy_) throw Exception("The HTTP client is busy with another transfer");
    busy_ = true;
    struct Release {
      bool& busy;
      ~Release() { busy = false; }
    } release{busy_};

    auto target = http::ParseUrl(url_);
    if (!target) throw Exception("Invalid URL: " + url_);
    for (int hops = 0;; ++hops) {
      http::AnswerHead head = Fetch(*target);
      const std::string* location = IsRelocation(head.status) ? head.Find("Location") : nullptr;
      if (location != nullptr) {
        if (hops == kMaxRelocations) throw Exception("Too many relocations for " + url_);
        target = http::ResolveLocation(*target, *location);
        if (!target) throw Exception("Cannot follow the relocation to " + *location);
        continue;
      }
      if (IsFailure(head.status))
        throw Exception("HTTP/1.0 " + std::to_string(head.status) + " " + head.reason);
      return;
    }
  }

 private:
  // Raises the document events around one body. Once OnDocBegin has
  // returned, OnDocEnd follows whatever happens, so that the caller can
  // always close what it opened.
  struct Delivery {
    HttpCli& client;
    bool begun = false;
    bool ended = false;

    void Write(const char* data, std::size_t size) {
      if (!begun) {
        if (client.OnDocBegin) client.OnDocBegin();
        begun = true;
      }
      if (OutStream* stream = client.RcvdStream()) stream->Write(data, size);
    }
    void End() {
      if (!begun || ended) return;
      ended = true;
      if (client.OnDocEnd) client.OnDocEnd();
    }
  };

  // One request and its answer; the body goes to the caller.
  http::AnswerHead Fetch(const http::Url& target) {
    auto connection = net::Connect(target.host, target.port, wait_);
    const std::string request = http::BuildRequest(target);
    connection->SendAll(request.data(), request.size());

    http::AnswerReader reader;
    Delivery delivery{*this};
    try {
      for (;;) {
        net::RecvResult got = connection->Receive(buffer_.data(), buffer_.size());
        if (got.status == net::RecvStatus::TimedOut) {
          throw Exception("No answer from " + http::HostField(target) + " for " +
                          std::to_string(wait_.idleTimeoutMs) + " ms");
        }
        if (got.status != net::RecvStatus::Data) {
          // Closed or lost: a body under way ends here, cut short or not.
          if (reader.Closed().event == http::AnswerReader::Event::Error) throw Exception(reader.Error());
          delivery.End();
          return reader.Head();
        }
        const char* input = buffer_.data();
        std::size_t left = got.size;
        for (bool more = true; more;) {
          http::AnswerReader::Step step = reader.Next(input, left);
          input += step.consumed;
          left -= step.consumed;
          switch (step.event) {
            case http::AnswerReader::Event::NeedMore:
              more = false;
              break;
            case http::AnswerReader::Event::Head:
              break;
            case http::AnswerReader::Event::Data:
              delivery.Write(step.data, step.size);
              break;
            case http::AnswerReader::Event::End:
              delivery.End();
              return reader.Head();
            case http::AnswerReader::Event::Error:
              throw Exception(reader.Error());
          }
        }
      }
    } catch (...) {
      delivery.End();
      throw;
    }
  }

  net::WaitSettings wait_;
  std::vector<char> buffer_;
  AnsiString url_;
  OutStream* stream_ = nullptr;
  bool busy_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> CreateHttpCli(const HttpCliOptions& options) {
  return std::make_unique<HttpCli>(options);
}

}  // namespace plat
