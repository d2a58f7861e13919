/*
 * Runs a small HTTP server on the loopback interface that shows captured log lines and runs
 * registered commands. Start opens the socket and launches one thread, where Serve takes
 * connections in turn and passes each through Read, Handle and Send. Commands do not run on that
 * thread: RunCommand posts them to the main thread and waits for the result. One mutex guards the
 * commands and the log, which both threads use. Stop wakes the thread, joins it and only then
 * closes the descriptors.
 */
#include "engine/net/DebugConsole.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"

namespace engine {
namespace {

struct Registered {
  std::string prefix;
  DebugConsole::Command command;
};

// The thread holds a raw pointer to this object, so it must be joined before the object is
// destroyed.
struct Server {
  int listenFd = -1;
  int wakeFd = -1;
  int port = 0;
  // Atomic because Stop sets it on one thread while Serve and RunCommand read it on another.
  std::atomic<bool> stopping{false};
  std::thread thread;
};

struct State {
  std::mutex mutex;  // commands and log lines (read by the server thread)
  std::map<std::string, Registered> commands;
  std::deque<std::string> log;
  // This and server are used without the mutex by Start, Stop, IsRunning and Port, so those calls
  // belong on one thread.
  HandlerId logHook = 0;
  std::unique_ptr<Server> server;
};

State& S() {
  static State s;
  return s;
}

const char* TypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Exception: return "Exception";
    case LogType::Log: break;
  }
  return "Log";
}

std::string Lower(std::string s) {
  // Converts ASCII letters only, so the result does not depend on the locale.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  // Text made only of blanks has no first character to keep and becomes empty.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

struct Request {
  std::string method, path, body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// Replies are built by position as {code, body, type}, so the order of these fields matters.
struct Reply {
  int code = 200;
  std::string body;
  std::string type = "text/plain; charset=utf-8";
};

const char* Reason(int code) {
  switch (code) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
  }
  return "Error";
}

void SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  // A send may take only part of the data, so the loop goes on from what was accepted.
  // MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would by default end the
  // process.
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void Send(int fd, const Reply& r) {
  // Content-Length counts bytes, and Connection: close matches Serve, which handles one request
  // per connection.
  std::string head = "HTTP/1.1 " + std::to_string(r.code) + " " + Reason(r.code) + "\r\nContent-Type: " + r.type +
                     "\r\nContent-Length: " + std::to_string(r.body.size()) +
                     "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  SendAll(fd, head + r.body);
}

// Reads one request; 0 when it is whole, else the status to answer with.
int Read(int fd, Request& req) {
  std::string data;
  std::size_t headerEnd = std::string::npos;
  std::size_t need = 0;
  char buf[4096];
  for (;;) {
    // Until the blank line after the headers arrives the body size is unknown, so need counts only
    // once headerEnd is set.
    if (headerEnd != std::string::npos && data.size() >= need) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 400;  // closed, or silent past the receive time-out
    data.append(buf, static_cast<std::size_t>(n));
    // Checked after every chunk, so a client that never finishes its headers cannot grow the
    // buffer without end.
    if (data.size() > DebugConsole::kMaxRequestBytes) return 413;
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd == std::string::npos) continue;
      std::size_t lineEnd = data.find("\r\n");
      std::string line = data.substr(0, lineEnd);
      // Splits at the first and last space: in "GET /log HTTP/1.1" these are 3 and 8, giving the
      // method "GET" and a path of 8 - 3 - 1 = 4 characters, "/log". A line with a single space is
      // refused.
      std::size_t a = line.find(' '), b = line.rfind(' ');
      if (a == std::string::npos || b == a || line.compare(b + 1, 5, "HTTP/") != 0) return 400;
      req.method = line.substr(0, a);
      req.path = line.substr(a + 1, b - a - 1);
      std::size_t at = lineEnd + 2;
      // The last header ends exactly at headerEnd, where the blank line begins. Without headers,
      // at already lies past headerEnd and the loop is skipped.
      while (at < headerEnd) {
        std::size_t end = data.find("\r\n", at);
        std::string h = data.substr(at, end - at);
        at = end + 2;
        std::size_t colon = h.find(':');
        if (colon == std::string::npos) return 400;
        // Names are lower-cased so that later lookups match any spelling, and a repeated header
        // keeps its last value.
        req.headers[Lower(Trim(h.substr(0, colon)))] = Trim(h.substr(colon + 1));
      }
      // The body is measured by Content-Length alone, so a chunked one could not be read
      // correctly.
      if (req.headers.count("transfer-encoding")) return 400;
      std::size_t length = 0;
      if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
        const std::string& v = it->second;
        // At most seven digits and nothing else, so std::stoul cannot throw on a sign, a letter or
        // an overflow.
        if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos) return 400;
        length = std::stoul(v);
      }
      need = headerEnd + 4 + length;
      if (need > DebugConsole::kMaxRequestBytes) return 413;
    }
  }
  // With headerEnd at 60 and a length of 5, need is 69 and the body is the 5 bytes from 64. Bytes
  // received beyond need are ignored.
  req.body = data.substr(headerEnd + 4, need - headerEnd - 4);
  return 0;
}

// The script fills the mode list from /commands, posts the text to /command/ plus the encoded name
// and reloads the log every two seconds. It writes through textContent, so markup in log lines or
// answers is shown as text.
const char* kPage = R"page(<!doctype html>
<html><head><meta charset="utf-8"><title>Debug console</title></head>
<body style="font-family:monospace">
<pre id="log" style="height:60vh;overflow:auto;border:1px solid #888"></pre>
<select id="mode"></select> <input id="text" size="80" placeholder="LUA:print('hello')"> <button id="run">Run</button>
<pre id="answer"></pre>
<script>
async function refresh() {
  const r = await fetch('/log'); const log = document.getElementById('log');
  log.textContent = await r.text(); log.scrollTop = log.scrollHeight;
}
async function modes() {
  const r = await fetch('/commands'); const m = document.getElementById('mode');
  for (const name of (await r.text()).split('\n').filter(x => x)) m.add(new Option(name, name));
}
document.getElementById('run').onclick = async () => {
  const mode = document.getElementById('mode').value;
  const r = await fetch('/command/' + encodeURIComponent(mode),
                        {method: 'POST', body: document.getElementById('text').value});
  document.getElementById('answer').textContent = r.status + ' ' + await r.text();
  refresh();
};
modes(); refresh(); setInterval(refresh, 2000);
</script></body></html>
)page";

// Undoes the page's encodeURIComponent: "my%20cmd" becomes "my cmd". A percent sign without two
// hex digits after it stays as it is, and so does a plus sign.
std::string UrlDecode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Runs the command on the main thread and waits for its answer (or the stop).
Reply RunCommand(Server& server, const std::string& name, const std::string& body) {
  Registered entry;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().commands.find(name);
    if (it == S().commands.end()) return {404, "no command \"" + name + "\"\n"};
    // Copied so the lock can be released before the wait; a command that registers others needs
    // the same mutex on the main thread.
    entry = it->second;
  }
  if (body.compare(0, entry.prefix.size(), entry.prefix) != 0)
    return {400, "the command \"" + name + "\" takes texts starting with \"" + entry.prefix + "\"\n"};
  // Shared with the posted work, which may finish after this function has given up waiting and
  // must still have a valid promise to set.
  auto answer = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = answer->get_future();
  // The command gets the text without its prefix: with the prefix "LUA:", "LUA:print('hello')"
  // arrives as "print('hello')".
  std::string text = body.substr(entry.prefix.size());
  MainThread::Post([answer, command = entry.command, text, name] {
    try {
      answer->set_value(command(text));
    } catch (const std::exception& e) {
      Log::Error("DebugConsole: the command \"" + name + "\" failed: " + e.what());
      answer->set_value("FAILED");
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(DebugConsole::kCommandTimeoutSeconds);
  // Waits in 20 ms slices to notice a stop. If the main thread is inside Stop joining this one,
  // the posted command cannot run, and one long wait would hold up both until the time-out. A 503
  // does not cancel the command, which may still run later.
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (server.stopping || std::chrono::steady_clock::now() >= until) return {503, "the app did not answer\n"};
  }
  return {200, result.get()};
}

Reply Handle(Server& server, const Request& req) {
  const std::string port = std::to_string(server.port);
  auto host = req.headers.find("host");
  // Comes before the routing, so it covers every path. The compared text includes the port, so a
  // host without one gets 403.
  if (host == req.headers.end() || (host->second != "127.0.0.1:" + port && host->second != "localhost:" + port))
    return {403, "wrong host\n"};
  // Checked only when present, since browsers leave Origin out of many plain GET requests.
  if (auto origin = req.headers.find("origin");
      origin != req.headers.end() && origin->second != "http://127.0.0.1:" + port &&
      origin->second != "http://localhost:" + port)
    return {403, "wrong origin\n"};
  if (req.method == "GET" && req.path == "/") return {200, kPage, "text/html; charset=utf-8"};
  if (req.method == "GET" && req.path == "/log") {
    std::string out;
    std::lock_guard<std::mutex> lock(S().mutex);
    for (const std::string& line : S().log) out += line + "\n";
    return {200, out};
  }
  if (req.method == "GET" && req.path == "/commands") {
    std::string out;
    std::lock_guard<std::mutex> lock(S().mutex);
    // The map keeps names sorted, one per line, which is the form the page splits.
    for (const auto& [name, entry] : S().commands) out += name + "\n";
    return {200, out};
  }
  const std::string kCommand = "/command/";
  if (req.path.compare(0, kCommand.size(), kCommand) == 0) {
    if (req.method != "POST") return {405, "use POST\n"};
    return RunCommand(server, UrlDecode(req.path.substr(kCommand.size())), req.body);
  }
  return {404, "not found\n"};
}

void Serve(Server* server) {
  for (;;) {
    // The poll has no time-out, so the thread sleeps until a client connects or Stop writes to
    // wakeFd.
    pollfd p[2] = {{server->listenFd, POLLIN, 0}, {server->wakeFd, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (server->stopping || (p[1].revents & POLLIN)) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = ::accept4(server->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Five seconds for each receive or send. Connections are served one at a time, so a silent
    // client would otherwise block all the others.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Request req;
    int status = Read(fd, req);
    // After a failed Read the request may be only partly filled, so the status is answered
    // directly and Handle never sees it.
    Send(fd, status ? Reply{status, std::string(Reason(status)) + "\n"} : Handle(*server, req));
    ::close(fd);
  }
}

void Capture(const std::string& message, const std::string& /*stack*/, LogType type) {
  // Takes the same non-recursive mutex as the readers, so no code may log while holding it.
  std::lock_guard<std::mutex> lock(S().mutex);
  S().log.push_back(std::string("[") + TypeName(type) + "] " + message);
  while (S().log.size() > DebugConsole::kMaxLogLines) S().log.pop_front();
}

}  // namespace

bool DebugConsole::Start(int port, bool captureLog) {
  // Makes a second Start a restart, with the old socket closed before the new bind.
  Stop();
  auto server = std::make_unique<Server>();
  server->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // SO_REUSEADDR lets a restart bind the same port while old connections are still in TIME_WAIT.
  int on = 1;
  ::setsockopt(server->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (server->listenFd < 0 || ::bind(server->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(server->listenFd, 8) != 0 ||
      ::getsockname(server->listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Log::Error("DebugConsole: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
    if (server->listenFd >= 0) ::close(server->listenFd);
    return false;
  }
  // Read back from the socket because port 0 asks the system to choose a free one; Handle needs
  // the real number for its host check.
  server->port = ntohs(addr.sin_port);
  server->wakeFd = ::eventfd(0, EFD_CLOEXEC);
  State& s = S();
  if (captureLog) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.log.clear();
    }
    // Added outside the block above, so the mutex is not held while calling into the log.
    s.logHook = Log::MessageReceived().Add(&Capture);
  }
  // Started after port and wakeFd are set, since the thread reads both without a lock. Moving the
  // unique_ptr below does not change the address it was given.
  server->thread = std::thread(Serve, server.get());
  Log::Info("DebugConsole: listening on http://127.0.0.1:" + std::to_string(server->port) + "/");
  s.server = std::move(server);
  return true;
}

void DebugConsole::Stop() {
  State& s = S();
  // Comes before the early return, so the hook goes even when no server is running. Captured lines
  // and commands stay.
  if (s.logHook) Log::MessageReceived().Remove(s.logHook);
  s.logHook = 0;
  if (!s.server) return;
  std::unique_ptr<Server> server = std::move(s.server);
  server->stopping = true;
  // An eventfd takes writes of exactly eight bytes, hence the 64-bit type.
  std::uint64_t one = 1;
  if (::write(server->wakeFd, &one, sizeof one) < 0) {
    // The thread also sees the flag at its next wake-up.
  }
  // Joining comes before closing, because the thread may still be polling or accepting on these
  // descriptors.
  if (server->thread.joinable()) server->thread.join();
  ::close(server->listenFd);
  ::close(server->wakeFd);
  Log::Info("DebugConsole: stopped");
}

bool DebugConsole::IsRunning() { return S().server != nullptr; }

int DebugConsole::Port() { return S().server ? S().server->port : 0; }

void DebugConsole::RegisterCommand(const std::string& prefix, const std::string& name, Command command) {
  std::lock_guard<std::mutex> lock(S().mutex);
  // A repeated name replaces the earlier command and an empty function removes it. A call already
  // posted keeps the copy it was given.
  if (command)
    S().commands[name] = Registered{prefix, std::move(command)};
  else
    S().commands.erase(name);
}

void DebugConsole::ClearCommands() {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().commands.clear();
}

std::vector<std::string> DebugConsole::CapturedLog() {
  std::lock_guard<std::mutex> lock(S().mutex);
  // Returns a copy made under the lock, so the caller can read it while new lines arrive.
  return {S().log.begin(), S().log.end()};
}

}  // namespace engine
