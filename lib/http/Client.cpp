// HTTP/1.0 GET with relocations, on one connection per request.
#include "lib/http/Client.h"

#include <chrono>
#include <string>

namespace http {
namespace {

// Relocations followed for one Get; a loop ends with an error after these.
constexpr int kMaxRelocations = 10;
// One receive at a time goes straight on to the stream, so memory stays the
// same whatever the size of the file.
constexpr std::size_t kBufferSize = 64 * 1024;

bool IsRelocation(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307;
}

// The relocation's target, when this answer is one that Get follows. Such
// an answer is never the final one, so its body is nobody's document.
const std::string* NextLocation(const AnswerHead& head) {
  return IsRelocation(head.status) ? head.Find("Location") : nullptr;
}

// 401 and 407 ask for credentials; the caller gets their body and decides.
bool IsFailure(int status) { return status >= 400 && status != 401 && status != 407; }

std::uint32_t SteadyTick() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Client::Client(Connector& connector, std::uint32_t idleTimeoutMs, std::function<std::uint32_t()> tickCount)
    : connector_(connector),
      idleTimeoutMs_(idleTimeoutMs),
      buffer_(kBufferSize),
      tick_(tickCount ? std::move(tickCount) : SteadyTick) {}

void Client::Get() {
  if (busy_) throw plat::Exception("The HTTP client is busy with another transfer");
  TransferMeter meter(limits_, tick_());
  busy_ = true;
  aborted_ = false;
  meter_ = &meter;
  struct Release {
    Client& client;
    ~Release() {
      client.busy_ = false;
      client.aborted_ = false;
      client.meter_ = nullptr;
    }
  } release{*this};

  auto target = ParseUrl(url_);
  if (!target) throw plat::Exception("Invalid URL: " + url_);
  for (int hops = 0;; ++hops) {
    AnswerHead head = Fetch(*target);
    if (aborted_) return;
    if (const std::string* location = NextLocation(head)) {
      if (hops == kMaxRelocations) throw plat::Exception("Too many relocations for " + url_);
      target = ResolveLocation(*target, *location);
      if (!target) throw plat::Exception("Cannot follow the relocation to " + *location);
      continue;
    }
    if (IsFailure(head.status))
      throw plat::Exception("HTTP/1.0 " + std::to_string(head.status) + " " + head.reason);
    return;
  }
}

// Raises the document events around one body. Once OnDocBegin has returned,
// OnDocEnd follows whatever happens, so that the caller can always close
// what it opened.
struct Client::Delivery {
  Client& client;
  bool begun = false;
  bool ended = false;

  void Write(const char* data, std::size_t size) {
    if (!begun) {
      if (client.OnDocBegin) client.OnDocBegin();
      begun = true;
    }
    // Once aborted, from OnDocBegin or a message handler, not a byte more.
    if (client.aborted_) return;
    if (plat::OutStream* stream = client.RcvdStream()) stream->Write(data, size);
  }
  void End() {
    if (!begun || ended) return;
    ended = true;
    if (client.OnDocEnd) client.OnDocEnd();
  }
};

void Client::Judge(TransferMeter& meter) {
  switch (meter.Check(tick_())) {
    case TransferMeter::Verdict::Going:
      return;
    case TransferMeter::Verdict::PastDeadline:
      throw plat::Exception("The transfer took longer than " + std::to_string(limits_.deadlineMs) + " ms");
    case TransferMeter::Verdict::TooSlow:
      throw plat::Exception("The transfer was slower than " + std::to_string(limits_.minBytesPerSecond) +
                            " bytes/s over " + std::to_string(limits_.rateWindowMs) + " ms");
  }
}

AnswerHead Client::Fetch(const Url& target) {
  auto connection = connector_.Connect(target.host, target.port, idleTimeoutMs_);
  const std::string request = BuildRequest(target);
  connection->SendAll(request.data(), request.size());

  AnswerReader reader;
  Delivery delivery{*this};
  try {
    for (;;) {
      if (aborted_) {
        delivery.End();
        return reader.Head();
      }
      RecvResult got = connection->Receive(buffer_.data(), buffer_.size());
      Judge(*meter_);
      if (got.status == RecvStatus::Data) meter_->Count(got.size);
      if (got.status == RecvStatus::TimedOut) {
        throw plat::Exception("No answer from " + HostField(target) + " for " +
                              std::to_string(idleTimeoutMs_) + " ms");
      }
      if (got.status != RecvStatus::Data) {
        // Closed or lost: a body under way ends here, cut short or not.
        if (reader.Closed().event == AnswerReader::Event::Error) throw plat::Exception(reader.Error());
        delivery.End();
        return reader.Head();
      }
      const char* input = buffer_.data();
      std::size_t left = got.size;
      for (bool more = true; more;) {
        AnswerReader::Step step = reader.Next(input, left);
        input += step.consumed;
        left -= step.consumed;
        switch (step.event) {
          case AnswerReader::Event::NeedMore:
            more = false;
            break;
          case AnswerReader::Event::Head:
            // A relocation that is followed ends here: its body, whatever
            // it holds, is neither stored nor announced, and the
            // connection closes unread.
            if (NextLocation(reader.Head()) != nullptr) return reader.Head();
            break;
          case AnswerReader::Event::Data:
            delivery.Write(step.data, step.size);
            break;
          case AnswerReader::Event::End:
            delivery.End();
            return reader.Head();
          case AnswerReader::Event::Error:
            throw plat::Exception(reader.Error());
        }
      }
    }
  } catch (...) {
    delivery.End();
    throw;
  }
}

}  // namespace http
