// Reading a server's answer: the head, then a body framed by its length,
// by chunks or by the end of the connection. No I/O here: the bytes come
// from the caller, so the reading can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Limits against hostile servers. The head (status line and fields, with
// any interim 1xx heads before it) is bounded as a whole, which also bounds
// a single line and the number of fields.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxChunkLineBytes = 4 * 1024;

struct StatusLine {
  int status = 0;
  std::string reason;
};

// "HTTP/x.y SP ddd [SP reason]"; the status from 100 to 599.
std::optional<StatusLine> ParseStatusLine(std::string_view line);

// "name: value" with the blanks around the value removed. Nothing for a
// line without a colon or with an empty name.
std::optional<std::pair<std::string, std::string>> ParseFieldLine(std::string_view line);

// Decimal digits, or a comma list of the same number repeated.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// Hexadecimal size, optional blanks and extensions after ';'.
std::optional<std::uint64_t> ParseChunkSizeLine(std::string_view line);

enum class Framing {
  None,        // no body: 1xx, 204, 304
  Length,      // Content-Length bytes
  Chunked,     // up to the last chunk
  UntilClose,  // up to the end of the connection
};

struct AnswerHead {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> fields;
  Framing framing = Framing::UntilClose;
  std::uint64_t length = 0;  // for Framing::Length

  // The first field of this name, case-insensitive.
  const std::string* Find(std::string_view name) const;
};

class AnswerReader {
 public:
  enum class Event {
    NeedMore,  // all input taken; feed more, or Closed() at the end
    Head,      // the final head is read: see Head()
    Data,      // body bytes, pointing into the input
    End,       // the body is complete; nothing more is read
    Error,     // the answer cannot be read: see Error()
  };
  struct Step {
    Event event = Event::NeedMore;
    std::size_t consumed = 0;
    const char* data = nullptr;
    std::size_t size = 0;
  };

  // Takes bytes from the front of the input and reports the next event.
  // Call again with the rest of the input until NeedMore.
  Step Next(const char* input, std::size_t size);
  // The connection ended. End when a body was under way (see Truncated),
  // Error before the head was complete.
  Step Closed();

  const AnswerHead& Head() const { return head_; }
  const std::string& Error() const { return error_; }
  // The connection ended before the body's length or last chunk.
  bool Truncated() const { return truncated_; }
  // No byte of an answer has arrived.
  bool Empty() const { return headBytes_ == 0; }

 private:
  enum class State { StatusLine, Fields, Body, ChunkSize, ChunkData, ChunkDataEnd, Done, Failed };

  Step Fail(std::string message, std::size_t consumed);
  // Gathers one line into line_; true once it is complete.
  bool TakeLine(const char* input, std::size_t size, std::size_t& consumed, std::size_t limit,
                std::size_t& counted);
  bool EndHead();

  State state_ = State::StatusLine;
  AnswerHead head_;
  std::string line_;
  std::string error_;
  std::size_t headBytes_ = 0;
  std::size_t chunkLineBytes_ = 0;
  std::uint64_t remaining_ = 0;
  bool truncated_ = false;
};

}  // namespace http
