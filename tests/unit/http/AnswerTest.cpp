// The pure parts of the client: URLs, relocation targets, the request and
// the reading of answers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lib/http/Answer.h"
#include "lib/http/Url.h"

namespace http {
namespace {

// Checks the URL parser, the relocation resolver, the request builder and the answer parser
// without opening a socket, mostly from tables of inputs and expected texts. Show and Read flatten
// a result into one string, so a failed row prints the whole difference at once. Read takes the
// place of the connection: it hands AnswerReader the bytes in pieces, follows its events until the
// end, an error or the last byte, and then may report the close. A dash from Show means that the
// text was refused.
std::string Show(const std::optional<Url>& url) {
  if (!url) return "-";
  return url->host + "|" + std::to_string(url->port) + "|" + url->path;
}

TEST(Url, Parse) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"http://update.example.ru/products/ZEMRO-2/version", "update.example.ru|80|/products/ZEMRO-2/version"},
      {"HTTP://Host:8080/a?b=c#frag", "Host|8080|/a?b=c"},
      {"http://h", "h|80|/"},
      {"http://h:/x", "h|80|/x"},
      {"http://h?q", "h|80|/?q"},
      {"http://127.0.0.1:65535/", "127.0.0.1|65535|/"},
      {"http://h/a b\x01\xff", "h|80|/a%20b%01%FF"},
      {"https://h/", "-"},
      {"ftp://h/", "-"},
      {"h/x", "-"},
      {"http://", "-"},
      {"http:///x", "-"},
      {"http://h:0/", "-"},
      {"http://h:65536/", "-"},
      {"http://h:12a/", "-"},
      {"http://user@h/", "-"},
      {"http://[::1]/", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(ParseUrl(c.text)), c.want) << c.text;
}

TEST(Url, ResolveLocation) {
  // The unusual port and the query make it visible which parts of the base a location inherits. A
  // relative "d" replaces everything after the last slash of the path, query included, giving
  // "/a/b/d"; "?p=2" replaces the query alone.
  const Url base{"srv", 8080, "/a/b/c?q=1"};
  const struct {
    const char* location;
    const char* want;
  } cases[] = {
      {"http://other:81/x", "other|81|/x"},
      {"HTTP://other/x", "other|80|/x"},
      {"//other/x", "other|80|/x"},
      {"/x/y", "srv|8080|/x/y"},
      {"d", "srv|8080|/a/b/d"},
      {"./d/", "srv|8080|/a/b/d/"},
      {"../d", "srv|8080|/a/d"},
      {"../../../../d", "srv|8080|/d"},
      {"/x/./y/../z", "srv|8080|/x/z"},
      {"?p=2", "srv|8080|/a/b/c?p=2"},
      {"#top", "srv|8080|/a/b/c?q=1"},
      {"d#top", "srv|8080|/a/b/d"},
      {"  /padded\t", "srv|8080|/padded"},
      {"/with space", "srv|8080|/with%20space"},
      {"/cr\rinjected: x", "srv|8080|/cr%0Dinjected:%20x"},
      {"https://other/", "-"},
      {"mailto:x@y", "-"},
      {"", "-"},
      {"   ", "-"},
  };
  // Surplus ".." steps stop at the root, so "../../../../d" ends as "/d". A CR inside a location
  // becomes %0D and therefore cannot start a new line in the request that is built from it.
  for (const auto& c : cases) EXPECT_EQ(Show(ResolveLocation(base, c.location)), c.want) << c.location;
}

TEST(Url, RequestCarriesExactlyThreeFields) {
  // The whole text is compared, so an added field or another order fails too.
  EXPECT_EQ(BuildRequest(Url{"update.example.ru", 80, "/products/ZEMRO-2/version"}),
            "GET /products/ZEMRO-2/version HTTP/1.0\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
            "Host: update.example.ru\r\n"
            "\r\n");
  // The port is written only when it differs from the default: 8080 appears here, 80 did not in
  // the request above.
  EXPECT_EQ(HostField(Url{"127.0.0.1", 8080, "/"}), "127.0.0.1:8080");
}

TEST(Answer, StatusLine) {
  const struct {
    const char* line;
    int status;  // 0: rejected
  } cases[] = {
      {"HTTP/1.0 200 OK", 200},
      {"HTTP/1.1 404 Not Found", 404},
      {"HTTP/1.1 204", 204},
      {"HTTP/1.0  302  Moved", 302},
      {"HTTP/2.0 100 Continue", 100},
      {"http/1.0 200 OK", 0},
      {"HTTP/1.0 2000 OK", 0},
      {"HTTP/1.0 20 OK", 0},
      {"HTTP/1.0 099 Low", 0},
      {"HTTP/1.0 600 High", 0},
      {"HTTP/1.0 200OK", 0},
      {"HTTP/1 200 OK", 0},
      {"HTTP/1.0", 0},
      {"", 0},
      {"ICY 200 OK", 0},
  };
  // Zero can stand for a refusal because the accepted codes lie between 100 and 599, as the rows
  // 099 and 600 show. The reason text may be absent, but a code must have exactly three digits and
  // be set off by a space.
  for (const auto& c : cases) {
    auto parsed = ParseStatusLine(c.line);
    EXPECT_EQ(parsed ? parsed->status : 0, c.status) << c.line;
  }
}

TEST(Answer, FieldLine) {
  // White space around the name and the value is trimmed, including the space before the colon.
  auto f = ParseFieldLine("Content-Length :  12 \t");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->first, "Content-Length");
  EXPECT_EQ(f->second, "12");
  // The first colon splits the line; the later ones belong to the value.
  EXPECT_EQ(ParseFieldLine("Location: http://h:81/x")->second, "http://h:81/x");
  EXPECT_FALSE(ParseFieldLine("no colon"));
  EXPECT_FALSE(ParseFieldLine(": empty name"));
  EXPECT_FALSE(ParseFieldLine("bad name: x"));
}

TEST(Answer, NumbersOfTheFraming) {
  // Each text goes through both parsers, since "12" is 12 as a length but 0x12, or 18, as a chunk
  // size. Both parsers stop short of 64 bits: nineteen nines and sixteen f digits would still fit,
  // yet they are refused. A repeated equal length such as "5, 5" counts as one, and differing ones
  // are refused.
  const struct {
    const char* text;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> chunk;
  } cases[] = {
      {"0", 0, 0},
      {"12", 12, 0x12},
      {"5, 5", 5, std::nullopt},
      {"5, 6", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, 0x1e3},
      {"ff;name=value", std::nullopt, 0xff},
      {"A \t", std::nullopt, 0xa},
      {"000000000000000000001", std::nullopt, 1},
      {"999999999999999999", 999999999999999999ull, std::nullopt},
      {"9999999999999999999", std::nullopt, std::nullopt},
      {"fffffffffffffff", std::nullopt, 0xfffffffffffffffull},
      {"ffffffffffffffff", std::nullopt, std::nullopt},
      {" 1", 1, std::nullopt},
      {"x", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseContentLength(c.text), c.length) << c.text;
    EXPECT_EQ(ParseChunkSizeLine(c.text), c.chunk) << c.text;
  }
}

// What a reader made of an answer: "status|body|how it ended".
std::string Read(const std::string& answer, std::size_t piece, bool close) {
  // One reader lives for the whole answer, because a line or a chunk may begin in one piece and
  // end in another.
  AnswerReader reader;
  std::string body, end = "more";
  int status = 0;
  // The condition admits `at` equal to the size, so that an empty answer still makes one call with
  // no bytes. The break at the bottom then ends the loop.
  for (std::size_t at = 0; at <= answer.size() && end == "more";) {
    std::size_t n = std::min(piece, answer.size() - at);
    const char* input = answer.data() + at;
    at += n;
    // One piece can hold several events, so the reader is asked again until it needs more. This
    // also happens with no bytes left, which lets a head with Content-Length 0 reach its end
    // without further input.
    for (bool more = true; more && end == "more";) {
      auto step = reader.Next(input, n);
      // The position moves on after each event, or the next call would see the same bytes again.
      input += step.consumed;
      n -= step.consumed;
      switch (step.event) {
        case AnswerReader::Event::NeedMore: more = false; break;
        case AnswerReader::Event::Head: status = reader.Head().status; break;
        case AnswerReader::Event::Data: body.append(step.data, step.size); break;
        case AnswerReader::Event::End: end = "end"; break;
        case AnswerReader::Event::Error: end = "error: " + reader.Error(); break;
      }
    }
    if (n == 0 && at == answer.size()) break;
  }
  // The close is reported only to a reader that has not finished. A body of 5 bytes under a length
  // of 9 gives "cut", while one without a length gives "closed", since there the close is the
  // regular end.
  if (end == "more" && close) {
    end = reader.Closed().event == AnswerReader::Event::End ? (reader.Truncated() ? "cut" : "closed")
                                                             : "error: " + reader.Error();
  }
  return std::to_string(status) + "|" + body + "|" + end;
}

TEST(Answer, ReadsTheSameInAnyPieces) {
  // The filler alone is as long as the head may be, so the status line and the field name push it
  // over the limit.
  const std::string big(kMaxHeadBytes, 'x');
  // An error before the head is complete leaves status 0, and one after it keeps the status and
  // the data already delivered. Chunked framing outranks a length, 204 and 304 end at the head
  // whatever it says, and a transfer coding that is not chunked makes the body run until the
  // close.
  const struct {
    std::string answer;
    std::string want;  // after the connection closed
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello+extra", "200|hello|end"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nhello", "200|hello|cut"},
      {"HTTP/1.0 200 OK\r\n\r\nto the end", "200|to the end|closed"},
      {"HTTP/1.0 200 OK\nContent-Length: 2\n\nok", "200|ok|end"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "200||end"},
      {"HTTP/1.0 204 No Content\r\n\r\nstray", "204||end"},
      {"HTTP/1.0 304 Not Modified\r\nContent-Length: 5\r\n\r\n", "304||end"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 P\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n!",
       "200|!|end"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nT: 1\r\n\r\n",
       "200|hello!|end"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 1\r\n\r\n2\nab\n0\n",
       "200|ab|end"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nabc", "200|abc|closed"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "200|hel|cut"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX", "200|abc|error: Malformed chunk: no line end after the data"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "200||error: Malformed chunk size"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(5000, '0'),
       "200||error: Malformed chunk: size line too long"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", "0||error: Bad Content-Length"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabcd", "200|abc|end"},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", "0||error: Bad Content-Length"},
      {"HTTP/1.0 302 Found\r\nLocation: /a\r\n  /b\r\nbroken line\r\n\r\n", "302||closed"},
      {"SSH-2.0-OpenSSH_9.2\r\n", "0||error: Not an HTTP answer"},
      {"HTTP/1.0 OK\r\n\r\n", "0||error: Bad status line"},
      {"\r\nHTTP/1.0 200 OK\r\n\r\n", "0||error: Not an HTTP answer"},
      {"HTTP/1.0 200 OK\r\nX: " + big + "\r\n\r\n", "0||error: The answer's head is too long"},
      {"HTTP/1.0 200 OK\r\nX: y", "0||error: The connection closed during the answer's head"},
      {"", "0||error: The server closed the connection without an answer"},
  };
  for (const auto& c : cases) {
    // Single bytes split each line end and number, sevens put the cuts at shifting places, and the
    // last size delivers everything in one call. The result must not depend on it.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, c.answer.size() + 1}) {
      // The label is cut to 80 characters because one row holds a head of the maximum size.
      EXPECT_EQ(Read(c.answer, piece, true), c.want) << c.answer.substr(0, 80) << " in pieces of " << piece;
    }
  }
}

TEST(Answer, FoldedFieldJoinsThePrevious) {
  AnswerReader reader;
  std::string answer = "HTTP/1.0 302 Found\r\nLocation: /a\r\n  /b\r\n\r\n";
  ASSERT_EQ(reader.Next(answer.data(), answer.size()).event, AnswerReader::Event::Head);
  // The fold and its two spaces become a single space, and the lookup ignores the case of the
  // name.
  EXPECT_EQ(*reader.Head().Find("location"), "/a /b");
}

}  // namespace
}  // namespace http
