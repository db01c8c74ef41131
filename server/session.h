// One connection of the lookup server, from its first byte to its close, in
// four steps that repeat per request:
//   read     bytes from the socket into the request reader;
//   parse    a request head out of them (server/request_reader.h);
//   answer   the head, or refuse bytes that are not one (server/http_answer.h);
//   write    the answer's head and body to the socket;
// then the next request (pipelined ones are already received), or, after a
// closing answer, a short linger that drops what the client still sends
// before the socket closes. Every step has a deadline, which the server's
// sweep enforces (server/lookup_server.cpp owns the listener and threads).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include "server/http_answer.h"
#include "server/request_reader.h"

namespace zivorna::server {

using Clock = std::chrono::steady_clock;

class Session;

// What the threads of one server share. Every thread runs the same event
// loop, so a connection that is ready is served by whichever thread is free:
// a thread the system pauses holds up only the answer it is writing, not
// every connection that happened to be given to it. Each connection's
// handlers run one at a time on its own strand.
struct ServerShared {
  explicit ServerShared(int threads) : ioc(threads) {}
  LookupContent* content = nullptr;
  bool accessLog = false;
  // stopDeadline is written before stopping is set.
  std::atomic<bool> stopping{false};
  Clock::time_point stopDeadline;
  // The open connections, for the sweep and for Stop().
  std::mutex sessionsMutex;
  std::unordered_set<Session*> sessions;
  std::atomic<size_t> live{0};
  // Declared after the registry: the sessions its pending handlers own are
  // destroyed with the loop and unregister themselves there.
  boost::asio::io_context ioc;
};

// What each serving thread keeps for itself: entity tags and the Date
// field, so that answering a request takes no lock.
struct ThreadState {
  EntityTags tags;
  std::string date;
  std::time_t dateOf = -1;

  const std::string& Date();
};

// Makes `state` the current thread's own; every thread that runs the
// server's event loop calls it first.
void BindServingThread(ThreadState* state);

// One connection. Its handlers run on its socket's strand; only the
// deadline is read from elsewhere (by the sweep).
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Socket = boost::asio::ip::tcp::socket;

  Session(Socket socket, ServerShared& shared);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] Socket::executor_type Strand() { return socket_.get_executor(); }

  // Sets the socket up and begins reading the first request.
  void Start();

  // Whether the connection is past its deadline; safe from any thread.
  [[nodiscard]] bool Overdue(Clock::time_point now) const {
    return deadline_.load(std::memory_order_relaxed) <= now.time_since_epoch().count();
  }
  // Closes the connection when it is past its deadline.
  void Sweep(Clock::time_point now);
  // The server stops: a connection waiting for a request closes now, one
  // whose answer is being written closes after it, by `deadline` at the
  // latest.
  void BeginStop(Clock::time_point deadline);
  // Closes the socket; the pending operations end with an error and drop
  // their hold on this session.
  void Close();

 private:
  enum class State { kReading, kAnswering, kLingering, kClosed };
  using ErrorCode = boost::system::error_code;

  // Read and parse: the next request head, from the bytes already received
  // (pipelined requests) when they hold one, else from the socket.
  void ReadRequest();
  void Parse();
  void OnReceived(ErrorCode ec, size_t n);
  // Answer: what the parse step found, answered or refused.
  void AnswerStep(HeadStep step);
  void Log(std::string_view requestLine, const Answer& answer) const;
  // Write: the answer, then the next request or the linger.
  void Write(Answer answer);
  void OnWritten(ErrorCode ec);
  // After the last answer: half-closes and drops what still arrives.
  void Linger();
  void Drain();

  [[nodiscard]] bool Stopping() const {
    return shared_.stopping.load(std::memory_order_acquire);
  }
  void SetDeadline(Clock::time_point at) {
    deadline_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
  }
  // `after` from now, and no later than the stop deadline once stopping.
  void SetDeadlineAfter(Clock::duration after);

  Socket socket_;
  ServerShared& shared_;
  RequestReader reader_;
  Answer answer_;
  std::string head_;
  State state_ = State::kReading;
  bool stopWhileReading_ = false;
  std::atomic<int64_t> deadline_;
  size_t drained_ = 0;
  // Answers given in a row without waiting for the socket.
  int turn_ = 0;
  std::string remote_;
};

}  // namespace zivorna::server
