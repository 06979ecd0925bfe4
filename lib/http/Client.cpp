// HTTP/1.0 GET with relocations, on one connection per request.
#include "lib/http/Client.h"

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

// 401 and 407 ask for credentials; the caller gets their body and decides.
bool IsFailure(int status) { return status >= 400 && status != 401 && status != 407; }

}  // namespace

Client::Client(Connector& connector, std::uint32_t idleTimeoutMs)
    : connector_(connector), idleTimeoutMs_(idleTimeoutMs), buffer_(kBufferSize) {}

void Client::Get() {
  if (busy_) throw plat::Exception("The HTTP client is busy with another transfer");
  busy_ = true;
  struct Release {
    bool& busy;
    ~Release() { busy = false; }
  } release{busy_};

  auto target = ParseUrl(url_);
  if (!target) throw plat::Exception("Invalid URL: " + url_);
  for (int hops = 0;; ++hops) {
    AnswerHead head = Fetch(*target);
    const std::string* location = IsRelocation(head.status) ? head.Find("Location") : nullptr;
    if (location != nullptr) {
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
    if (plat::OutStream* stream = client.RcvdStream()) stream->Write(data, size);
  }
  void End() {
    if (!begun || ended) return;
    ended = true;
    if (client.OnDocEnd) client.OnDocEnd();
  }
};

AnswerHead Client::Fetch(const Url& target) {
  auto connection = connector_.Connect(target.host, target.port, idleTimeoutMs_);
  const std::string request = BuildRequest(target);
  connection->SendAll(request.data(), request.size());

  AnswerReader reader;
  Delivery delivery{*this};
  try {
    for (;;) {
      RecvResult got = connection->Receive(buffer_.data(), buffer_.size());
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
