// One connection's read, parse, answer and write steps over Boost.Asio; the
// HTTP decisions are server/request_reader.h's and server/http_answer.h's.
#include "server/session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/buffers_suffix.hpp>

namespace zivorna::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// A request head must arrive whole within this time from when the
// connection starts waiting for it; an idle keep-alive connection is closed
// after it too.
constexpr auto kHeadTimeout = std::chrono::seconds(30);
// Writing one answer may take this long.
constexpr auto kWriteTimeout = std::chrono::seconds(30);
// After its last answer a connection is half-closed and what the client
// still sends is read and dropped for this long (or up to kMaxLingerBytes):
// closing with unread bytes would reset the connection and could destroy
// the answer before the client reads it.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kMaxLingerBytes = 256 * 1024;
constexpr size_t kLingerChunk = 4096;
// A read asks for at most this much.
constexpr size_t kReadChunk = 16 * 1024;
// Pipelined requests answered in a row before the connection lets others go.
constexpr int kAnswersPerTurn = 16;

// The state of the serving thread running the current handler; handlers run
// only on the server's own threads.
thread_local ThreadState* tThread = nullptr;

}  // namespace

const std::string& ThreadState::Date() {
  const std::time_t now = std::time(nullptr);
  if (now != dateOf) {
    date = HttpDate(now);
    dateOf = now;
  }
  return date;
}

void BindServingThread(ThreadState* state) { tThread = state; }

Session::Session(Socket socket, ServerShared& shared)
    : socket_(std::move(socket)),
      shared_(shared),
      deadline_((Clock::now() + kHeadTimeout).time_since_epoch().count()) {
  std::lock_guard lock(shared_.sessionsMutex);
  shared_.sessions.insert(this);
  shared_.live.fetch_add(1, std::memory_order_relaxed);
}

Session::~Session() {
  std::lock_guard lock(shared_.sessionsMutex);
  shared_.sessions.erase(this);
  shared_.live.fetch_sub(1, std::memory_order_release);
}

void Session::Start() {
  boost::system::error_code ec;
  socket_.set_option(tcp::no_delay(true), ec);
  // Answers are written directly while the socket takes them.
  socket_.non_blocking(true, ec);
  if (shared_.accessLog) {
    const auto peer = socket_.remote_endpoint(ec);
    if (!ec) remote_ = peer.address().to_string();
  }
  ReadRequest();
}

void Session::Sweep(Clock::time_point now) {
  if (state_ != State::kClosed && Overdue(now)) Close();
}

void Session::BeginStop(Clock::time_point deadline) {
  SetDeadline(std::min(Clock::time_point(Clock::duration(deadline_.load())), deadline));
  if (state_ == State::kReading) {
    // Closing a socket that still holds unread requests resets the
    // connection, and the reset makes the client drop answers it has not
    // read yet. The pending read is cancelled and the connection lingers
    // (half-closed, drained) as after any closing answer.
    stopWhileReading_ = true;
    boost::system::error_code ec;
    socket_.cancel(ec);
  }
}

void Session::Close() {
  if (state_ == State::kClosed) return;
  state_ = State::kClosed;
  boost::system::error_code ec;
  socket_.close(ec);
}

void Session::SetDeadlineAfter(Clock::duration after) {
  const auto at = Clock::now() + after;
  SetDeadline(Stopping() ? std::min(at, shared_.stopDeadline) : at);
}

// --- read and parse ---

void Session::ReadRequest() {
  if (Stopping()) {
    Close();
    return;
  }
  reader_.Next();
  state_ = State::kReading;
  SetDeadline(Clock::now() + kHeadTimeout);
  Parse();
}

void Session::Parse() {
  const HeadStep step = reader_.Read();
  if (step != HeadStep::kNeedMore) {
    AnswerStep(step);
    return;
  }
  const std::span<char> room = reader_.Room(kReadChunk);
  socket_.async_read_some(
      asio::buffer(room.data(), room.size()),
      [self = shared_from_this()](boost::system::error_code ec, size_t n) { self->OnReceived(ec, n); });
}

void Session::OnReceived(ErrorCode ec, size_t n) {
  if (state_ == State::kClosed) return;
  turn_ = 0;
  reader_.Commit(n);
  if (ec == asio::error::operation_aborted && stopWhileReading_) {
    Linger();
    return;
  }
  // The client closed (between requests, or within a head, which then gets
  // no answer), or the connection failed.
  if (ec) {
    Close();
    return;
  }
  Parse();
}

// --- answer ---

void Session::AnswerStep(HeadStep step) {
  if (state_ == State::kClosed) return;
  std::optional<Answer> answer = AnswerFor(step, reader_, *shared_.content, tThread->tags);
  if (!answer) {
    Close();
    return;
  }
  if (shared_.accessLog) {
    Log(step == HeadStep::kRequest ? reader_.RequestLine() : std::string(), *answer);
  }
  Write(std::move(*answer));
}

void Session::Log(std::string_view requestLine, const Answer& answer) const {
  const std::string line = AccessLogLine(remote_, std::time(nullptr), requestLine, answer.status,
                                         answer.sendBody ? answer.body.size() : 0);
  // One write per line: lines from different threads do not mix.
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
}

// --- write ---

void Session::Write(Answer answer) {
  answer_ = std::move(answer);
  if (Stopping()) answer_.close = true;
  head_.clear();
  AppendResponseHead(answer_, tThread->Date(), &head_);
  answer_.etag = {};  // its holder may change before the write completes
  state_ = State::kAnswering;
  SetDeadlineAfter(kWriteTimeout);
  // Most answers fit the socket's send buffer: written at once, they need
  // no trip through the event loop. What does not fit is written when the
  // socket can take it.
  const std::array<asio::const_buffer, 2> whole = {
      asio::const_buffer(head_.data(), head_.size()),
      answer_.sendBody ? asio::const_buffer(answer_.body.data(), answer_.body.size())
                       : asio::const_buffer()};
  beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(whole);
  boost::system::error_code ec;
  while (beast::buffer_bytes(rest) > 0) {
    rest.consume(socket_.write_some(rest, ec));
    if (ec) break;
  }
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    asio::async_write(socket_, rest, [self = shared_from_this()](boost::system::error_code error, size_t) {
      self->turn_ = 0;
      self->OnWritten(error);
    });
    return;
  }
  OnWritten(ec);
}

void Session::OnWritten(ErrorCode ec) {
  if (state_ == State::kClosed) return;
  if (ec) {
    Close();
    return;
  }
  const bool close = answer_.close || Stopping();
  answer_ = Answer{};
  if (close) {
    Linger();
  } else if (++turn_ < kAnswersPerTurn) {
    ReadRequest();
  } else {
    // A client that keeps many requests queued is answered in turns, so
    // that others are served meanwhile and the stack stays shallow.
    turn_ = 0;
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
      if (self->state_ != State::kClosed) self->ReadRequest();
    });
  }
}

// --- linger ---

void Session::Linger() {
  state_ = State::kLingering;
  SetDeadlineAfter(kLingerTime);
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) {
    Close();
    return;
  }
  reader_.Drop();
  Drain();
}

void Session::Drain() {
  const std::span<char> scratch = reader_.Scratch(kLingerChunk);
  socket_.async_read_some(asio::buffer(scratch.data(), scratch.size()),
                          [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                            if (self->state_ == State::kClosed) return;
                            self->drained_ += n;
                            if (ec || self->drained_ > kMaxLingerBytes) {
                              self->Close();
                            } else {
                              self->Drain();
                            }
                          });
}

}  // namespace zivorna::server
