/*
 * Runs a small HTTP server inside the test process, with helpers to hold its handlers and to talk
 * to it in raw bytes. One thread accepts connections and gives each its own thread, which reads a
 * single request, records it, runs the handler for its path, answers and closes. The handlers, the
 * recorded requests and the connection threads are shared under one mutex, which is released
 * before a handler runs.
 */
#include "engine/testing/LoopbackServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace engine::testing {

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 303: return "See Other";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Turns "%41+b" into "A b". A '%' without two hex digits after it is kept as it stands, so
// std::stoi only sees valid hex.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Splits at '&' and '=' before decoding, so an escaped %26 or %3D stays inside its name or value.
// "a=1&b" gives a = "1" and b = ""; a repeated name keeps its last value.
std::map<std::string, std::string> LoopbackServer::Request::QueryValues() const {
  std::map<std::string, std::string> values;
  std::size_t pos = 0;
  while (pos <= query.size() && !query.empty()) {
    std::size_t end = query.find('&', pos);
    std::string pair = query.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::size_t eq = pair.find('=');
    if (!pair.empty())
      values[PercentDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return values;
}

LoopbackServer::LoopbackServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 32) != 0) {
    // No accept thread starts on this path and port_ stays 0, which is why the destructor checks
    // joinable.
    ADD_FAILURE() << "cannot listen on the loopback address";
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, so the thread finds the socket listening and port_ set.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  // The accept thread must end first: after that nothing adds to connections_, and the swap below
  // takes every thread.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(connections_);
  }
  // Joined without the mutex, since Serve needs it to finish. A handler still held at a Gate
  // delays this join.
  for (auto& t : threads) t.join();
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackServer::On(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A second call for the same path replaces the handler; requests already being handled keep
  // their own copy.
  handlers_[path] = std::move(handler);
}

std::vector<LoopbackServer::Request> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void LoopbackServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms timeout bounds how long a quiet server takes to notice stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    // Finished threads stay in this list until the destructor joins them.
    connections_.emplace_back([this, client] { Serve(client); });
  }
}

void LoopbackServer::Serve(int client) {
  std::string in;
  char buffer[4096];
  std::size_t headerEnd;
  // TCP may deliver the head in pieces, so reading goes on until the blank line. A peer that
  // closes earlier leaves no recorded request.
  while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ::close(client);
      return;
    }
    in.append(buffer, static_cast<std::size_t>(n));
  }
  Request request;
  std::string head = in.substr(0, headerEnd);
  std::size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  request.method = first.substr(0, first.find(' '));
  // "GET /a?x=1 HTTP/1.1" yields method "GET", path "/a" and query "x=1".
  std::string target = first.substr(first.find(' ') + 1);
  target = target.substr(0, target.find(' '));
  std::size_t q = target.find('?');
  request.path = target.substr(0, q);
  if (q != std::string::npos) request.query = target.substr(q + 1);
  // pos stands on the line break before each header, hence the + 2. With no headers lineEnd is
  // npos and the loop is skipped.
  for (std::size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
    std::size_t next = head.find("\r\n", pos + 2);
    std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
    if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // A repeated header keeps its last value.
      request.headers[name] = value;
    }
    pos = next;
  }
  // The last recv may have read past the head; those bytes are the start of the body. Without a
  // Content-Length they are the whole body.
  request.body = in.substr(headerEnd + 4);
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    std::size_t want = std::stoul(it->second);
    while (request.body.size() < want) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      // If the peer stops early, the shorter body is still recorded and handled.
      if (n <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
  }

  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a test can see the request while its handler is still
    // held. The handler is copied here and called without the lock, so other connections are not
    // blocked by it.
    requests_.push_back(request);
    if (auto it = handlers_.find(request.path); it != handlers_.end()) handler = it->second;
  }
  Response response = handler ? handler(request) : Response{404, "no such page", {}};
  if (response.drop) {
    ::close(client);
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n";
  for (auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n" + response.body;
  for (std::size_t sent = 0; sent < out.size();) {
    // send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an error return,
    // where SIGPIPE would end the test process.
    ssize_t n = ::send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(client);
}

// Opening is permanent: open_ is not set back, so later calls to Pass return at once.
void Gate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

void Gate::Pass() {
  std::unique_lock lock(mutex_);
  ++entered_;
  entered_cv_.notify_all();
  // Waiting releases the mutex, which lets WaitEntered see the new count while this handler is
  // held.
  cv_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
}

// Counts arrivals since construction, including handlers that have already left. False means the
// time ran out first.
bool Gate::WaitEntered(int count) {
  std::unique_lock lock(mutex_);
  return entered_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= count; });
}

int Gate::entered() const {
  std::lock_guard lock(mutex_);
  return entered_;
}

// The socket is bound to learn a free port number but never put into listening, and is closed
// before returning.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The sending side is not shut down, so the server must tell from the bytes where the request
// ends, and the read loop waits until it closes the connection.
std::string ExchangeRaw(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return "no connection";
  }
  for (std::size_t sent = 0; sent < request.size();) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

}  // namespace engine::testing
