// Runs tests/servers/scripted_server.py as a child process on 127.0.0.1 and
// reads what it reports: its ports and the requests it received.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Gives the tests a local HTTP server whose behaviour they describe as text. The step builders and
// Script assemble that text, and the constructor passes it to the child on its command line and
// waits until the ports are known, so Port is usable at once. From then on the child's standard
// output is the only channel back: ReadSome cuts it into lines and fills the ports and the
// requests. The list of requests is complete only after Stop, which also runs on destruction.
extern char** environ;

namespace httptest {

// One request as the server saw it: the index of the listener it came in on, and its raw bytes.
struct Request {
  int listener = 0;
  std::string bytes;
};

class LoopbackServer {
 public:
  // A scripted server; `script` is the JSON of scripted_server.py.
  static LoopbackServer Scripted(const std::string& script) { return LoopbackServer({script}); }
  // Python's http.server for the files of `dir`.
  static LoopbackServer Files(const std::string& dir) {
    return LoopbackServer({"--serve-dir", dir, "--lifetime", "30"});
  }

  // The source is left with -1 in both places, so its destructor neither ends the child nor closes
  // the pipe that now belong to the new object.
  LoopbackServer(LoopbackServer&& o) noexcept
      : pid_(o.pid_), out_(o.out_), ports_{o.ports_[0], o.ports_[1]}, pending_(std::move(o.pending_)),
        requests_(std::move(o.requests_)) {
    o.pid_ = -1;
    o.out_ = -1;
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // A test that leaves early through a failed ASSERT still ends its child here.
  ~LoopbackServer() { Stop(); }

  // `listener` must be 0 or 1. The ports stay readable after Stop.
  std::uint16_t Port(int listener = 0) const { return ports_[listener]; }

  // Ends the server and returns every request it received. The server
  // reports a request before it answers, so after the client's Get has
  // returned nothing that it sent is missing.
  std::vector<Request> Stop() {
    // A second call skips this block and returns the same list again.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Reads until the output ends, which collects reports still in the pipe and keeps a full
      // pipe from holding up the child. Each round gets a fresh five seconds.
      while (ReadSome(Deadline(5000))) {
      }
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) {
      ::close(out_);
      out_ = -1;
    }
    return requests_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static Clock::time_point Deadline(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

  explicit LoopbackServer(const std::vector<std::string>& extra) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 1 does not inherit the close-on-exec flag, so the child keeps its
    // standard output and neither of the original pipe ends.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string script = std::string(ZEMRO2_SOURCE_DIR) + "/tests/servers/scripted_server.py";
    // "-u" turns off Python's output buffering; otherwise the ports could sit in the child's
    // buffer while this side waits for them.
    std::vector<std::string> args{"python3", "-u", script};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `args`, which must not change from here until the child
    // is started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, so the child's exit shows as the end of the output.
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("cannot start python3");
    // A single deadline covers all rounds, so a child that prints other lines cannot extend the
    // ten seconds.
    auto deadline = Deadline(10000);
    while (ports_[0] == 0 && ReadSome(deadline)) {
    }
    if (ports_[0] == 0) throw std::runtime_error("the loopback server did not start");
  }

  // Reads what the server printed and takes in its complete lines. False at
  // the end of its output or at the deadline.
  bool ReadSome(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    // A read may stop in the middle of a line; the rest waits in `pending_` for the next one.
    // Lines with any other first word are passed over.
    for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
      std::istringstream line(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
      std::string word;
      line >> word;
      if (word == "PORTS") {
        line >> ports_[0] >> ports_[1];
      } else if (word == "REQUEST") {
        Request r;
        std::string hex;
        line >> r.listener >> hex;
        // Two hex digits make one byte, so "4745" becomes "GE". A request without bytes leaves the
        // text empty.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
          r.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
        requests_.push_back(r);
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::uint16_t ports_[2] = {0, 0};
  std::string pending_;
  std::vector<Request> requests_;
};

// Builders for the server's script.
inline std::string Json(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == '"' || b == '\\' || b < 0x20 || b >= 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

using Step = std::string;
inline Step Send(const std::string& text) { return "[\"send\"," + Json(text) + "]"; }
inline Step SendRepeat(const std::string& text, int times) {
  return "[\"send_repeat\"," + Json(text) + "," + std::to_string(times) + "]";
}
inline Step SendForever(const std::string& text) { return "[\"send_forever\"," + Json(text) + "]"; }
// `text` in pieces of `piece` bytes, `ms` apart; once, or until the client
// goes away.
inline Step Paced(const std::string& text, int piece, int ms) {
  return "[\"paced\"," + Json(text) + "," + std::to_string(piece) + "," + std::to_string(ms) + "]";
}
inline Step PacedForever(const std::string& text, int piece, int ms) {
  return "[\"paced_forever\"," + Json(text) + "," + std::to_string(piece) + "," + std::to_string(ms) + "]";
}
inline Step Wait(int ms) { return "[\"wait\"," + std::to_string(ms) + "]"; }
inline Step Hold() { return "[\"hold\"]"; }
inline Step Reset() { return "[\"reset\"]"; }

// Tests fill this by position, so the order of the fields matters. `repeat` serves the same steps
// to that many connections.
struct Conn {
  std::vector<Step> steps;
  int listener = 0;
  int repeat = 1;
};

// A single Hold gives
// {"lifetime":15,"connections":[{"listener":0,"repeat":1,"steps":[["hold"]]}]}. The steps are JSON
// already and are inserted as they are; a connection without steps gets an empty list.
inline std::string Script(const std::vector<Conn>& conns, int lifetimeSec = 15) {
  std::string out = "{\"lifetime\":" + std::to_string(lifetimeSec) + ",\"connections\":[";
  for (std::size_t i = 0; i < conns.size(); ++i) {
    if (i) out += ",";
    out += "{\"listener\":" + std::to_string(conns[i].listener) +
           ",\"repeat\":" + std::to_string(conns[i].repeat) + ",\"steps\":[";
    for (std::size_t j = 0; j < conns[i].steps.size(); ++j) {
      if (j) out += ",";
      out += conns[i].steps[j];
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace httptest
