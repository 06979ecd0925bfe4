// The client against real servers on 127.0.0.1: the scripted server for odd
// and hostile answers, Python's http.server for files.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lib/http/Client.h"
#include "platform/SystemNet.h"
#include "unit/http/LoopbackServer.h"
#include "update/Bounds.h"

namespace {

using namespace httptest;

// Runs the client through whole transfers and compares the bodies it delivered, the order of its
// document events, its exceptions and the requests the server saw. Each scripted test describes
// the server's behaviour as steps, starts the server and only then builds the URL, because the
// port is not known earlier. Fetch wires up a client and returns an Outcome; tests whose handlers
// abort, call back or fail build their own client. Two table-driven suites cover the forms of
// answers and the transfer limits, and Stop collects the requests at the end.
const std::string kFields =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
    "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n";

// Spells out the expected request instead of calling BuildRequest, so a change in what the client
// sends shows up as a mismatch.
std::string RequestFor(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.0\r\n" + kFields + "Host: " + host + "\r\n\r\n";
}

std::string Local(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Appends what it receives to a string that belongs to the caller, which must outlive the stream.
class StringStream : public plat::OutStream {
 public:
  explicit StringStream(std::string& into) : into_(into) {}
  void Write(const void* data, std::size_t size) override {
    into_.append(static_cast<const char*>(data), size);
    largestWrite = std::max(largestWrite, size);
  }
  // The biggest single write so far, from which the file test sees that a large body is handed
  // over in parts.
  std::size_t largestWrite = 0;

 private:
  std::string& into_;
};

// Drives a client the way the program does: a stream is set in OnDocBegin
// and taken away in OnDocEnd.
struct Outcome {
  // One entry for each OnDocBegin, so an empty list means that no document was announced, and an
  // empty string would mean one without bytes.
  std::vector<std::string> bodies;
  std::string events;  // B for OnDocBegin, E for OnDocEnd
  bool threw = false;
  std::string error;
  std::size_t largestWrite = 0;
  // Calls of the connector's callback, which runs while the client waits for the network.
  int pumps = 0;
};

// Runs one Get and records everything the handlers and the exception tell. Only plat::Exception is
// caught; another type would escape and fail the test.
Outcome Fetch(const std::string& url, std::uint32_t idleMs = 3000, const http::TransferLimits& limits = {}) {
  Outcome run;
  std::unique_ptr<StringStream> stream;
  // Declared before the client, and so destroyed after it, because the client works through this
  // connector.
  auto connector = plat::CreateSystemConnector([&run] { ++run.pumps; });
  auto client = std::make_unique<http::Client>(*connector, idleMs);
  client->SetLimits(limits);
  client->OnDocBegin = [&] {
    run.events += 'B';
    // The new string must exist before the stream binds to it. Growing the list may move the
    // earlier strings, which is harmless as long as the previous stream was taken away in OnDocEnd
    // and gets no more writes.
    run.bodies.emplace_back();
    stream = std::make_unique<StringStream>(run.bodies.back());
    client->SetRcvdStream(stream.get());
  };
  client->OnDocEnd = [&] {
    run.events += 'E';
    // The client must still hold the stream that was set at the start of this document.
    EXPECT_EQ(client->RcvdStream(), stream.get());
    // Taken here because the next document replaces the stream and its count; the maximum covers
    // all documents of the run.
    run.largestWrite = std::max(run.largestWrite, stream->largestWrite);
    client->SetRcvdStream(nullptr);
  };
  // This call lies outside the try block, so an unusable URL has to be reported by Get and not
  // here.
  client->SetURL(url);
  try {
    client->Get();
  } catch (const plat::Exception& e) {
    run.threw = true;
    run.error = e.Message();
  }
  // Neither a relocation nor a failure may change the URL that was set.
  EXPECT_EQ(client->URL(), url);
  return run;
}

// One scripted answer with its expected outcome. The order of the fields matters, since the table
// fills them by position and leaves the last two at their defaults where they do not count.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> bodies;
  bool throws;
  const char* error = "";  // part of the message, when it throws
  // Long enough for a loaded machine; the rows that expect a time-out lower it to 300 so that they
  // finish quickly.
  std::uint32_t idleMs = 3000;
};
// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds only the blank line that ends the head, so each field passed in must bring its own line
// end, as in "Content-Length: 5\r\n".
std::string Head(const std::string& fields = "") { return "HTTP/1.0 200 OK\r\n" + fields + "\r\n"; }
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Each answer is followed by silence where a client that misreads the
// framing would wait for more; the idle time-out then tells it apart.
const Case kAnswers[] = {
    {"length", {Send(Head("Content-Length: 5\r\n") + "hello"), Hold()}, {"hello"}, false},
    {"until close", {Send(Head() + "hello world")}, {"hello world"}, false},
    {"lone LF in the head", {Send("HTTP/1.0 200 OK\nContent-Length: 3\n\nabc"), Hold()}, {"abc"}, false},
    {"chunked", {Send(kChunked + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nTrailer: 1\r\n\r\n"), Hold()},
     {"hello world"}, false},
    {"chunked outranks the length",
     {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n"), Hold()},
     {"ok"}, false},
    {"interim answer first", {Send("HTTP/1.1 100 Continue\r\n\r\n" + Head("Content-Length: 2\r\n") + "ok"), Hold()},
     {"ok"}, false},
    {"length 0 delivers no body", {Send(Head("Content-Length: 0\r\n")), Hold()}, {}, false},
    {"close before any body byte", {Send(Head())}, {}, false},
    {"204 delivers no body", {Send("HTTP/1.0 204 No Content\r\n\r\n"), Hold()}, {}, false},
    {"error page: body, then exception",
     {Send("HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")}, {"not found"}, true, "404 Not Found"},
    {"error without body", {Send("HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n")}, {}, true, "500 Oops"},
    {"401 is no failure", {Send("HTTP/1.0 401 Unauthorized\r\n\r\nlogin")}, {"login"}, false},
    {"407 is no failure", {Send("HTTP/1.0 407 Proxy\r\n\r\nproxy")}, {"proxy"}, false},
    {"garbage status line", {Send("SSH-2.0-OpenSSH_9.2\r\n"), Hold()}, {}, true, "Not an HTTP answer"},
    {"garbage without line end", {Send("\x16\x03\x01\x02"), Hold()}, {}, true, "Not an HTTP answer"},
    {"bad status code", {Send("HTTP/1.0 2000 OK\r\n\r\nx")}, {}, true, "Bad status line"},
    {"header line of 4 MB", {Send("HTTP/1.0 200 OK\r\nX-Big: "), SendRepeat(std::string(65536, 'a'), 64)}, {}, true,
     "too long"},
    {"endless header lines", {Send("HTTP/1.0 200 OK\r\n"), SendForever("X-More: 1\r\n")}, {}, true, "too long"},
    {"length larger than the body", {Send(Head("Content-Length: 100\r\n") + "short")}, {"short"}, false},
    {"length smaller than the body", {Send(Head("Content-Length: 3\r\n") + "abcdef"), Hold()}, {"abc"}, false},
    {"length not a number", {Send(Head("Content-Length: abc\r\n") + "abc")}, {}, true, "Content-Length"},
    {"two different lengths", {Send(Head("Content-Length: 3\r\nContent-Length: 4\r\n") + "abcd")}, {}, true,
     "Content-Length"},
    {"malformed first chunk", {Send(kChunked + "zz\r\nabc"), Hold()}, {}, true, "chunk"},
    {"malformed later chunk", {Send(kChunked + "3\r\nabcXX"), Hold()}, {"abc"}, true, "chunk"},
    {"chunk size too big", {Send(kChunked + "FFFFFFFFFFFFFFFFFF\r\n"), Hold()}, {}, true, "chunk"},
    {"chunks cut by close", {Send(kChunked + "5\r\nhel")}, {"hel"}, false},
    {"reset in the body", {Send(Head("Content-Length: 100\r\n") + "partial"), Wait(100), Reset()}, {"partial"}, false},
    {"reset before the answer", {Reset()}, {}, true, "without an answer"},
    {"close before the answer", {}, {}, true, "without an answer"},
    {"reset in the head", {Send("HTTP/1.0 200 OK\r\nX-A:"), Wait(100), Reset()}, {}, true, "head"},
    {"never answers", {Hold()}, {}, true, "No answer", 300},
    {"stalls in the head", {Send("HTTP/1.0 200 OK\r\n"), Hold()}, {}, true, "No answer", 300},
    {"stalls in the body", {Send(Head("Content-Length: 100\r\n") + "part"), Hold()}, {"part"}, true, "No answer",
     300},
};

class Answers : public testing::TestWithParam<Case> {};

TEST_P(Answers, EndInABodyOrAnException) {
  const Case& c = GetParam();
  // One connection on the first listener, served once. A client that tried again would not find a
  // second one in the script.
  auto server = LoopbackServer::Scripted(Script({{c.steps}}));
  std::string url = "http://" + Local(server.Port()) + "/products/ZEMRO-2/version";
  Outcome run = Fetch(url, c.idleMs);

  EXPECT_EQ(run.bodies, c.bodies);
  std::string events;
  // Each body needs a complete pair of events, even when the transfer ends in an exception: one
  // body gives "BE", none gives an empty string.
  for (std::size_t i = 0; i < c.bodies.size(); ++i) events += "BE";
  EXPECT_EQ(run.events, events);
  EXPECT_EQ(run.threw, c.throws) << run.error;
  if (c.throws) {
    // Only a part of the message is compared, which leaves its other wording free to change.
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }

  // Stop must come before the comparison, because it gathers the last reports of the server. The
  // ports remain readable afterwards.
  auto requests = server.Stop();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes, RequestFor("/products/ZEMRO-2/version", Local(server.Port())));
}

INSTANTIATE_TEST_SUITE_P(Http, Answers, testing::ValuesIn(kAnswers), [](const auto& info) {
  std::string name = info.param.name;
  // GoogleTest accepts only letters, digits and underscores here, so "length 0 delivers no body"
  // becomes "length_0_delivers_no_body". Row names must still differ after this replacement. The
  // cast is needed because isalnum is undefined for negative values.
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// The length is computed from the body, so the answer is complete without a close. The default
// body is there to be noticed if the client delivers it by mistake.
std::string Moved(int status, const std::string& location, const std::string& body = "moved") {
  return "HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
const std::string kDone = Head("Content-Length: 4\r\n") + "done";

TEST(Relocation, EachStatusAndEachFormOfLocation) {
  for (int status : {301, 302, 303, 307}) {
    // All four forms lead from "/b/old" to "/b/new"; "./../b/./new", for instance, climbs from
    // "/b/" to the root and goes down again. The port is written as a placeholder because the
    // script exists before the server has one.
    for (std::string location : {"http://127.0.0.1:{port0}/b/new", "/b/new", "new", "./../b/./new"}) {
      SCOPED_TRACE(std::to_string(status) + " to " + location);
      auto server = LoopbackServer::Scripted(Script({{{Send(Moved(status, location))}}, {{Send(kDone)}}}));
      Outcome run = Fetch("http://" + Local(server.Port()) + "/b/old");
      EXPECT_FALSE(run.threw) << run.error;
      // Only the final answer's body is a document; the relocation's is
      // neither stored nor announced.
      EXPECT_EQ(run.events, "BE");
      // "moved" in this list would mean that the relocation's own body was delivered.
      EXPECT_EQ(run.bodies, std::vector<std::string>{"done"});
      auto requests = server.Stop();
      ASSERT_EQ(requests.size(), 2u);
      // The second request must look like a first one, with the same fields and only the path
      // changed.
      EXPECT_EQ(requests[1].bytes, RequestFor("/b/new", Local(server.Port())));
    }
  }
}

TEST(Relocation, ToAnotherHostAndPort) {
  auto server = LoopbackServer::Scripted(
      Script({{{Send(Moved(302, "http://localhost:{port1}/other", ""))}}, {{Send(kDone)}, 1}}));
  Outcome run = Fetch("http://" + Local(server.Port()) + "/");
  EXPECT_FALSE(run.threw) << run.error;
  EXPECT_EQ(run.bodies, std::vector<std::string>{"done"});
  auto requests = server.Stop();
  ASSERT_EQ(requests.size(), 2u);
  // The script puts the second connection on the other listener, so this shows that the client
  // really changed the port.
  EXPECT_EQ(requests[1].listener, 1);
  // The Host field must carry the new name, which is why the location says localhost and not
  // 127.0.0.1.
  EXPECT_EQ(requests[1].bytes, RequestFor("/other", "localhost:" + std::to_string(server.Port(1))));
}

TEST(Relocation, TenHopsAreFollowedAndTheEleventhRaises) {
  for (int hops : {10, 11}) {
    SCOPED_TRACE(hops);
    // The relocation is served `hops` times on listener 0, and the document follows it.
    auto server = LoopbackServer::Scripted(
        Script({{{Send(Moved(302, "/loop", ""))}, 0, hops}, {{Send(kDone)}}}));
    Outcome run = Fetch("http://" + Local(server.Port()) + "/loop");
    EXPECT_EQ(run.threw, hops > 10) << run.error;
    EXPECT_EQ(run.bodies, hops > 10 ? std::vector<std::string>{} : std::vector<std::string>{"done"});
    // Both runs make eleven requests. With 10 hops the eleventh fetches the document; with 11 it
    // brings one more relocation, at which the client gives up without a twelfth.
    EXPECT_EQ(server.Stop().size(), 11u);
  }
}

TEST(Relocation, AnswersThatAreNotFollowed) {
  const struct {
    std::string answer;
    bool throws;
  } cases[] = {
      {Moved(308, "/next"), false},
      {Moved(300, "/next"), false},
      {"HTTP/1.0 302 Found\r\nContent-Length: 5\r\n\r\nmoved", false},  // nowhere to go
      {Moved(302, "https://127.0.0.1/secure"), true},
      {Moved(301, "ftp://127.0.0.1/file"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The second connection is there for a client that follows by mistake: it would get an answer,
    // and the count of requests below would give it away.
    auto server = LoopbackServer::Scripted(Script({{{Send(c.answer)}}, {{Send(kDone)}}}));
    Outcome run = Fetch("http://" + Local(server.Port()) + "/");
    EXPECT_EQ(run.threw, c.throws) << run.error;
    // A relocation that cannot be followed ends the transfer with an error
    // and no document; the others are final answers like any.
    EXPECT_EQ(run.bodies, c.throws ? std::vector<std::string>{} : std::vector<std::string>{"moved"});
    EXPECT_EQ(server.Stop().size(), 1u);
  }
}

// Servers that hold a transfer by sending a byte now and then, which no
// idle time-out catches, against a slow but honest line.
struct LimitCase {
  const char* name;
  // In order: the deadline in milliseconds, the lowest rate in bytes per second and the window in
  // milliseconds over which the rate is taken. A zero deadline means none, as the slow row needs
  // about two seconds and passes.
  http::TransferLimits limits;
  std::vector<Step> steps;
  // "BE" where the body had begun when the limit struck, empty where the client was still at the
  // head.
  std::string events;
  const char* error;  // part of the message; empty: no exception
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// Sent as 20 pieces of 2000 bytes, 100 ms apart, it lasts about two seconds and so spans more than
// one window of 1000 ms.
const std::string kSlowBody(40000, 's');
// The dripping rows send every 50 ms or faster, far below the idle time of 3000 ms, so that only
// the limit can end them. The relocation row shows that the deadline spans all hops: its 59 bytes
// go out as 8 pieces 20 ms apart, about 140 ms a hop, and no single hop comes near 600 ms.
const LimitCase kLimitCases[] = {
    {"deadline: a head that drips", {600, 0, 0}, {PacedForever("HTTP/1.0 200 OK\r\nX: ", 1, 50)}, "",
     "took longer than 600 ms"},
    {"deadline: a body that drips", {600, 0, 0}, {Send(Head()), PacedForever("x", 1, 50)}, "BE",
     "took longer than 600 ms"},
    {"deadline: endless relocations that drip",
     {600, 0, 0},
     {Paced("HTTP/1.0 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n", 8, 20)}, "",
     "took longer than 600 ms"},
    {"rate floor: a body that drips", {0, 1000, 300}, {Send(Head()), PacedForever("x", 1, 50)}, "BE",
     "slower than 1000 bytes/s over 300 ms"},
    // The limits are judged when a receive returns: silence ends at the
    // idle time, and the windows it covered are too slow.
    {"rate floor: silence before the head", {0, 1000, 300}, {Hold()}, "", "slower than"},
    // 20 KB/s against a floor of 1 KB/s: only a stall of most of a second
    // could fail it.
    {"rate floor: a slow but honest line", {0, 1000, 1000},
     {Send(Head("Content-Length: 40000\r\n")), Paced(kSlowBody, 2000, 100)}, "BE", ""},
};

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndTheTransfer) {
  const LimitCase& c = GetParam();
  // Relocations to itself, as often as the client follows them.
  auto server = LoopbackServer::Scripted(Script({{c.steps, 0, 11}}));
  Outcome run = Fetch("http://" + Local(server.Port()) + "/", 3000, c.limits);
  EXPECT_EQ(run.events, c.events);
  EXPECT_EQ(run.threw, *c.error != '\0') << run.error;
  // An empty expected text is found in any message, so this line also holds for the row without an
  // exception.
  EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  if (!run.threw) {
    // The slow line is the only row that ends without an exception, hence the fixed body. Another
    // such row would need its own expected body.
    EXPECT_EQ(run.bodies, std::vector<std::string>{kSlowBody});
  }
}

INSTANTIATE_TEST_SUITE_P(Http, Limits, testing::ValuesIn(kLimitCases), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

TEST(Client, AnEndlessBodyEndsAtTheBoundOfItsStream) {
  auto server = LoopbackServer::Scripted(Script({{{Send(Head()), SendForever("\n")}}}));
  auto connector = plat::CreateSystemConnector(nullptr);
  auto client = std::make_unique<http::Client>(*connector);
  std::string file;
  std::unique_ptr<update::BoundedStream> stream;
  bool overflowed = false;
  client->OnDocBegin = [&] {
    // The bounded stream owns the inner one, which writes to `file`; the string is declared
    // earlier and outlives both.
    stream = std::make_unique<update::BoundedStream>(std::make_unique<StringStream>(file), 64 * 1024);
    client->SetRcvdStream(stream.get());
  };
  // Read in the handler, so the check below also proves that OnDocEnd is called when the transfer
  // fails.
  client->OnDocEnd = [&] { overflowed = stream->Overflowed(); };
  client->SetURL("http://" + Local(server.Port()) + "/");
  EXPECT_THROW(client->Get(), plat::Exception);
  EXPECT_TRUE(overflowed);
  // An upper bound and not an exact size, since the write that crosses the limit need not be
  // stored in part.
  EXPECT_LE(file.size(), 64u * 1024);
  EXPECT_EQ(file, std::string(file.size(), '\n'));
}

// The program ends a transfer from a document event once it has what it
// wants; nothing after that is read, written or followed.
TEST(Client, AbortFromADocumentEvent) {
  // Aborts once as the document begins and once as it ends, because the two leave the client in
  // different states: body still to come, or body complete.
  for (char when : {'B', 'E'}) {
    SCOPED_TRACE(when);
    auto server = LoopbackServer::Scripted(
        Script({{{Send(Head(when == 'B' ? "Content-Length: 22\r\n" : "Content-Length: 11\r\n") + "the release"),
                   Hold()}}}));
    auto connector = plat::CreateSystemConnector(nullptr);
    auto client = std::make_unique<http::Client>(*connector);
    std::string events, body;
    StringStream stream(body);
    client->OnDocBegin = [&] {
      events += 'B';
      client->SetRcvdStream(&stream);
      if (when == 'B') client->Abort();
    };
    client->OnDocEnd = [&] {
      events += 'E';
      if (when == 'E') client->Abort();
    };
    client->SetURL("http://" + Local(server.Port()) + "/");
    // An abort is a regular end, so Get returns without raising.
    EXPECT_NO_THROW(client->Get());
    // OnDocEnd follows even when the abort came from OnDocBegin, so a handler can rely on the
    // pair.
    EXPECT_EQ(events, "BE");
    // Aborted as the body begins, the transfer ends without a byte of it
    // and without waiting for the rest, which the server holds back.
    EXPECT_EQ(body, when == 'B' ? "" : "the release");
    EXPECT_EQ(server.Stop().size(), 1u);

    // The next Get runs whole again.
    auto next = LoopbackServer::Scripted(Script({{{Send(kDone)}}}));
    // The old handlers would abort this transfer as well.
    client->OnDocBegin = client->OnDocEnd = nullptr;
    client->SetURL("http://" + Local(next.Port()) + "/");
    EXPECT_NO_THROW(client->Get());
    EXPECT_EQ(next.Stop().size(), 1u);
  }
}

TEST(Client, GetWhileATransferIsUnderWayRaisesAtOnce) {
  auto server = LoopbackServer::Scripted(Script({{{Wait(150), Send(Head("Content-Length: 2\r\n") + "ok")}}}));
  // Declared ahead of the lambda that uses it and filled in below; the lambda first runs when Get
  // is already under way.
  std::unique_ptr<http::Client> client;
  std::vector<std::string> refusals;
  auto again = [&] {
    try {
      client->Get();
      // An accepted call leaves a text without "busy", and the check at the end fails on it.
      refusals.push_back("accepted");
    } catch (const plat::Exception& e) {
      refusals.push_back(e.Message());
    }
  };
  // From a message handler while it waits.
  auto connector = plat::CreateSystemConnector(again);
  client = std::make_unique<http::Client>(*connector, 3000);
  client->OnDocBegin = again;  // from a document handler
  client->SetURL("http://" + Local(server.Port()) + "/");
  // Not wrapped in a try block: the refused calls must leave the outer transfer undisturbed.
  client->Get();

  // At least one refusal comes from the wait of 150 ms and one from OnDocBegin. The exact number
  // depends on how often the callback runs.
  ASSERT_GE(refusals.size(), 2u);
  for (const auto& r : refusals) EXPECT_NE(r.find("busy"), std::string::npos) << r;
  // A refused Get must not reach the network.
  EXPECT_EQ(server.Stop().size(), 1u);
}

TEST(Client, DispatchesMessagesWhileItWaits) {
  // The pause before the answer forces the client to wait, which is when the callback runs.
  auto server = LoopbackServer::Scripted(Script({{{Wait(200), Send(Head("Content-Length: 2\r\n") + "ok")}}}));
  Outcome run = Fetch("http://" + Local(server.Port()) + "/");
  EXPECT_FALSE(run.threw) << run.error;
  // The count depends on timing, so only its being above zero is checked.
  EXPECT_GT(run.pumps, 0);
}

TEST(Client, AStreamThatFailsEndsTheDocumentAndRaises) {
  struct Full : plat::OutStream {
    void Write(const void*, std::size_t) override { throw plat::Exception("disk full"); }
  } full;
  auto server = LoopbackServer::Scripted(Script({{{Send(Head("Content-Length: 2\r\n") + "ok")}}}));
  auto connector = plat::CreateSystemConnector(nullptr);
  auto client = std::make_unique<http::Client>(*connector);
  std::string events;
  client->OnDocBegin = [&] {
    events += 'B';
    client->SetRcvdStream(&full);
  };
  client->OnDocEnd = [&] { events += 'E'; };
  client->SetURL("http://" + Local(server.Port()) + "/");
  EXPECT_THROW(client->Get(), plat::Exception);
  // The document is closed although its only write failed, so a handler can release its stream in
  // OnDocEnd in this case too.
  EXPECT_EQ(events, "BE");
}

TEST(Client, BodiesWithoutAStreamAreDropped) {
  auto server = LoopbackServer::Scripted(Script({{{Send(Head("Content-Length: 2\r\n") + "ok")}}}));
  auto connector = plat::CreateSystemConnector(nullptr);
  auto client = std::make_unique<http::Client>(*connector);
  int ends = 0;
  // No stream is set here, and the document must still run to its end event.
  client->OnDocEnd = [&] { ++ends; };
  client->SetURL("http://" + Local(server.Port()) + "/");
  client->Get();
  EXPECT_EQ(ends, 1);
}

TEST(Client, NoServerRaises) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0, so the system picks a free one, and getsockname reads back which.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), len), 0);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);  // nobody listens there now
  // The three URLs fail at different stages: connecting, resolving the name and parsing.
  const std::string urls[] = {
      "http://" + Local(ntohs(a.sin_port)) + "/",
      // A label longer than 63 bytes is refused by the resolver itself,
      // without asking any name server.
      "http://" + std::string(70, 'a') + ".invalid/",
      "not a url",
  };
  for (const auto& url : urls) {
    Outcome run = Fetch(url);
    EXPECT_TRUE(run.threw) << url;
    // No document may be announced when there was no answer at all.
    EXPECT_EQ(run.events, "") << url;
  }
}

class Files : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("zemro2-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "sub");
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(5);
    // This gives 307217 bytes: more than four times 64 KiB, so several writes are needed, and no
    // multiple of a round buffer size, so the last one is short.
    data_.resize(300 * 1024 + 17);
    for (auto& c : data_) c = static_cast<char>(random());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a server reads it.
    std::ofstream(dir_ / "data.bin", std::ios::binary) << data_;
    std::ofstream(dir_ / "sub" / "inner.txt") << "inner";
  }
  // Runs after the test body, whose local server has been stopped by then, so nothing serves the
  // folder while it is removed.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::string data_;
};

TEST_F(Files, FromPythonsHttpServer) {
  auto server = LoopbackServer::Files(dir_.string());
  const std::string base = "http://" + Local(server.Port());

  Outcome file = Fetch(base + "/data.bin");
  EXPECT_FALSE(file.threw) << file.error;
  EXPECT_EQ(file.events, "BE");
  ASSERT_EQ(file.bodies.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure does not print 300 KB of binary data.
  EXPECT_TRUE(file.bodies[0] == data_);
  // Together with the size of the file this means at least five writes, so the body is not
  // collected whole first.
  EXPECT_LE(file.largestWrite, 64u * 1024);

  Outcome missing = Fetch(base + "/missing");
  // The error page is delivered as a document first, and the status raises after it.
  EXPECT_TRUE(missing.threw);
  EXPECT_EQ(missing.events, "BE");  // the error page

  // A folder without its slash is relocated to "/sub/".
  Outcome folder = Fetch(base + "/sub");
  EXPECT_FALSE(folder.threw) << folder.error;
  // back() on an empty list would be undefined, so the test stops here if no document came.
  ASSERT_FALSE(folder.bodies.empty());
  EXPECT_NE(folder.bodies.back().find("inner.txt"), std::string::npos);
}

}  // namespace
