// HTTP/1.0 GET with relocations, on one connection per request.
#include "platform/http/HttpCli.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/Answer.h"
#include "platform/http/Transfer.h"
#include "platform/http/Url.h"
#include "platform/net/Socket.h"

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

std::uint32_t SteadyTick() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class HttpCli : public HttpClient {
 public:
  explicit HttpCli(const HttpCliOptions& options)
      : processMessages_(options.processMessages),
        tick_(options.tickCount ? options.tickCount : SteadyTick),
        buffer_(kBufferSize) {
    wait_.idleTimeoutMs = options.idleTimeoutMs;
    // Without a way to dispatch messages a wait must not wake for them.
    if (processMessages_) wait_.processMessages = [this] { Dispatch(); };
    wait_.waitLimitMs = [this] { return WaitLimit(); };
  }

  void SetURL(const AnsiString& url) override { url_ = url; }
  AnsiString URL() const override { return url_; }
  void SetRcvdStream(OutStream* stream) override { stream_ = stream; }
  OutStream* RcvdStream() const override { return stream_; }
  void SetLimits(const TransferLimits& limits) override { limits_ = limits; }
  void Abort() override { aborted_ = busy_; }

  void Get() override {
    if (busy_) throw Exception("The HTTP client is busy with another transfer");
    busy_ = true;
    aborted_ = false;
    struct Release {
      HttpCli& client;
      ~Release() {
        client.busy_ = false;
        client.aborted_ = false;
        client.meter_.reset();
      }
    } release{*this};
    meter_.emplace(limits_, tick_());

    auto target = http::ParseUrl(url_);
    if (!target) throw Exception("Invalid URL: " + url_);
    for (int hops = 0;; ++hops) {
      http::AnswerHead head = Fetch(*target);
      if (aborted_) return;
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
      // Once aborted, from OnDocBegin or a message handler, not a byte more.
      if (client.aborted_) return;
      if (OutStream* stream = client.RcvdStream()) stream->Write(data, size);
    }
    void End() {
      if (!begun || ended) return;
      ended = true;
      if (client.OnDocEnd) client.OnDocEnd();
    }
  };

  // Runs the caller's message handlers; the time they take is not the
  // server's.
  void Dispatch() {
    const std::uint32_t before = tick_();
    processMessages_();
    if (meter_) meter_->Away(tick_() - before);
  }

  // A wait ends at the idle time or when the meter wants to judge.
  std::uint32_t WaitLimit() const {
    if (!meter_) return net::kNoWaitLimit;
    const std::uint32_t now = tick_();
    std::uint32_t limit = meter_->WaitLimitMs(now);
    if (wait_.idleTimeoutMs != 0) {
      const std::uint32_t silent = now - lastProgress_;
      limit = std::min(limit, silent >= wait_.idleTimeoutMs ? 0u : wait_.idleTimeoutMs - silent);
    }
    return limit;
  }

  // Throws once the transfer is past one of its limits.
  void Judge(std::uint32_t now) {
    switch (meter_->Check(now)) {
      case http::TransferMeter::Verdict::Going:
        return;
      case http::TransferMeter::Verdict::PastDeadline:
        throw Exception("The transfer took longer than " + std::to_string(limits_.deadlineMs) + " ms");
      case http::TransferMeter::Verdict::TooSlow:
        throw Exception("The transfer was slower than " + std::to_string(limits_.minBytesPerSecond) +
                        " bytes/s over " + std::to_string(limits_.rateWindowMs) + " ms");
    }
  }

  // One request and its answer; the body goes to the caller.
  http::AnswerHead Fetch(const http::Url& target) {
    lastProgress_ = tick_();
    auto connection = net::Connect(target.host, target.port, wait_);
    const std::string request = http::BuildRequest(target);
    connection->SendAll(request.data(), request.size());

    http::AnswerReader reader;
    Delivery delivery{*this};
    try {
      for (;;) {
        if (aborted_) {
          delivery.End();
          return reader.Head();
        }
        net::RecvResult got = connection->Receive(buffer_.data(), buffer_.size());
        const std::uint32_t now = tick_();
        Judge(now);
        if (got.status == net::RecvStatus::TimedOut) {
          // Or only the end of a rate window, which the meter has judged.
          if (wait_.idleTimeoutMs == 0 || now - lastProgress_ < wait_.idleTimeoutMs) continue;
          throw Exception("No answer from " + http::HostField(target) + " for " +
                          std::to_string(wait_.idleTimeoutMs) + " ms");
        }
        if (got.status != net::RecvStatus::Data) {
          // Closed or lost: a body under way ends here, cut short or not.
          if (reader.Closed().event == http::AnswerReader::Event::Error) throw Exception(reader.Error());
          delivery.End();
          return reader.Head();
        }
        meter_->Count(got.size);
        lastProgress_ = now;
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

  std::function<void()> processMessages_;
  std::function<std::uint32_t()> tick_;
  net::WaitSettings wait_;
  std::vector<char> buffer_;
  AnsiString url_;
  OutStream* stream_ = nullptr;
  TransferLimits limits_;
  std::optional<http::TransferMeter> meter_;  // during a Get
  std::uint32_t lastProgress_ = 0;
  bool busy_ = false;
  bool aborted_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> CreateHttpCli(const HttpCliOptions& options) {
  return std::make_unique<HttpCli>(options);
}

}  // namespace plat
