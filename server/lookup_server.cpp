#include "server/lookup_server.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

// GCC 12 with the sanitizers sees boost::optional's storage in Beast's parser
// as maybe uninitialized (a known false positive of that warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "content/lookup_content.h"
#include "content/static_export.h"
#include "server/http_answer.h"
#include "server/request_path.h"

namespace zivorna::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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
// How often each thread checks its connections' deadlines and the Date.
constexpr auto kSweepInterval = std::chrono::milliseconds(200);
// On Stop(), answers being written get this long to finish.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
// When the process runs out of file descriptors, accepting pauses this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// The read buffer's limit; the parser refuses a head well before it.
constexpr size_t kReadBufferLimit = 64 * 1024;
// An idle connection keeps at most this much buffer.
constexpr size_t kIdleBufferCapacity = 4096;
// A read asks for at most this much.
constexpr size_t kReadChunk = 16 * 1024;
// Pipelined requests answered in a row before the connection lets others go.
constexpr int kAnswersPerTurn = 16;

class Session;

// What the threads of one server share. Every thread runs the same event
// loop, so a connection that is ready is served by whichever thread is free:
// a thread the system pauses holds up only the answer it is writing, not
// every connection that happened to be given to it. Each connection's
// handlers run one at a time on its own strand.
struct Shared {
  explicit Shared(int threads) : ioc(threads) {}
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
  asio::io_context ioc;
};

// What each serving thread keeps for itself: entity tags and the Date
// field, so that answering a request takes no lock.
struct ThreadState {
  EntityTags tags;
  std::string date;
  std::time_t dateOf = -1;

  const std::string& Date() {
    const std::time_t now = std::time(nullptr);
    if (now != dateOf) {
      date = HttpDate(now);
      dateOf = now;
    }
    return date;
  }
};
// The state of the serving thread running the current handler; handlers run
// only on the server's own threads.
thread_local ThreadState* tThread = nullptr;

bool IsHttpParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

int64_t Ticks(Clock::time_point t) { return t.time_since_epoch().count(); }

// One connection: reads a request head, writes its answer, and again, in
// order, until either side closes. Its handlers run on its socket's strand;
// only `deadline_` is read from elsewhere (by the sweep).
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Shared& shared) : socket_(std::move(socket)), shared_(shared) {
    std::lock_guard lock(shared_.sessionsMutex);
    shared_.sessions.insert(this);
    shared_.live.fetch_add(1, std::memory_order_relaxed);
  }
  ~Session() {
    std::lock_guard lock(shared_.sessionsMutex);
    shared_.sessions.erase(this);
    shared_.live.fetch_sub(1, std::memory_order_release);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] tcp::socket::executor_type Strand() { return socket_.get_executor(); }

  void Start() {
    beast::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    // Answers are written directly while the socket takes them.
    socket_.non_blocking(true, ec);
    if (shared_.accessLog) {
      const auto peer = socket_.remote_endpoint(ec);
      if (!ec) remote_ = peer.address().to_string();
    }
    ReadHead();
  }

  // Whether the connection is past its deadline; safe from any thread.
  [[nodiscard]] bool Overdue(Clock::time_point now) const {
    return deadline_.load(std::memory_order_relaxed) <= Ticks(now);
  }

  // Closes the connection when it is past its deadline.
  void Sweep(Clock::time_point now) {
    if (state_ != State::kClosed && Overdue(now)) Close();
  }

  // The server stops: a connection waiting for a request closes now, one
  // whose answer is being written closes after it, by `deadline` at the
  // latest.
  void BeginStop(Clock::time_point deadline) {
    SetDeadline(std::min(Clock::time_point(Clock::duration(deadline_.load())), deadline));
    if (state_ == State::kReading) {
      // Closing a socket that still holds unread requests resets the
      // connection, and the reset makes the client drop answers it has not
      // read yet. The pending read is cancelled and the connection lingers
      // (half-closed, drained) as after any closing answer.
      stopWhileReading_ = true;
      beast::error_code ec;
      socket_.cancel(ec);
    }
  }

  // Closes the socket; the pending operations end with an error and drop
  // their hold on this session.
  void Close() {
    if (state_ == State::kClosed) return;
    state_ = State::kClosed;
    beast::error_code ec;
    socket_.close(ec);
  }

 private:
  enum class State { kReading, kAnswering, kLingering, kClosed };

  [[nodiscard]] bool Stopping() const { return shared_.stopping.load(std::memory_order_acquire); }
  void SetDeadline(Clock::time_point at) {
    deadline_.store(Ticks(at), std::memory_order_relaxed);
  }
  // `after` from now, and no later than the stop deadline once stopping.
  void SetDeadlineAfter(Clock::duration after) {
    const auto at = Clock::now() + after;
    SetDeadline(Stopping() ? std::min(at, shared_.stopDeadline) : at);
  }

  // Starts reading the next request head: from the bytes already received
  // (pipelined requests) when they hold one, else from the socket.
  void ReadHead() {
    if (Stopping()) {
      Close();
      return;
    }
    if (buffer_.size() == 0 && buffer_.capacity() > kIdleBufferCapacity) buffer_.shrink_to_fit();
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeadBytes);
    state_ = State::kReading;
    SetDeadline(Clock::now() + kHeadTimeout);
    ParseHead();
  }

  // Feeds the received bytes to the parser; answers when the head is whole,
  // reads more when it is not.
  void ParseHead() {
    if (buffer_.size() > 0) {
      beast::error_code ec;
      buffer_.consume(parser_->put(buffer_.data(), ec));
      if (ec != http::error::need_more) {
        OnHead(ec);
        return;
      }
    }
    const size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) {
      OnHead(http::error::buffer_overflow);
      return;
    }
    socket_.async_read_some(
        buffer_.prepare(std::min(room, beast::read_size(buffer_, kReadChunk))),
        [self = shared_from_this()](beast::error_code ec, size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, size_t n) {
    if (state_ == State::kClosed) return;
    turn_ = 0;
    buffer_.commit(n);
    if (ec == asio::error::eof) {
      // The client closed: between requests that ends the connection, within
      // a head it is an incomplete request.
      if (parser_->got_some()) {
        ec = {};
        parser_->put_eof(ec);
        if (!ec) ec = http::error::partial_message;
      } else {
        ec = http::error::end_of_stream;
      }
    }
    if (ec) {
      OnHead(ec);
      return;
    }
    ParseHead();
  }

  void OnHead(beast::error_code ec) {
    if (state_ == State::kClosed) return;
    if (ec == asio::error::operation_aborted && stopWhileReading_) {
      Linger();
      return;
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      const auto data = buffer_.cdata();
      Refuse(StatusForOverlongHead(parser_->get().target(),
                                   {static_cast<const char*>(data.data()), data.size()}));
      return;
    }
    if (IsHttpParseError(ec)) {
      Refuse(400);
      return;
    }
    if (ec) {  // the client closed, or the connection failed
      Close();
      return;
    }
    const auto& message = parser_->get();
    RequestHead request;
    request.method = message.method_string();
    request.target = message.target();
    request.version = message.version();
    request.keepAlive = message.keep_alive();
    request.hasBody = !parser_->is_done();
    request.hostFields = message.count(http::field::host);
    const auto [first, last] = message.equal_range(http::field::if_none_match);
    for (auto it = first; it != last; ++it) {
      if (!request.ifNoneMatch.empty()) request.ifNoneMatch += ", ";
      request.ifNoneMatch += it->value();
    }
    Answer answer = AnswerRequest(request, *shared_.content, tThread->tags);
    if (shared_.accessLog) {
      std::string line(request.method);
      line += ' ';
      line += request.target;
      line += request.version == 10 ? " HTTP/1.0" : " HTTP/1.1";
      Log(line, answer);
    }
    Send(std::move(answer));
  }

  // Answers a request that could not be read as one, then closes.
  void Refuse(int status) {
    Answer answer = RefusalAnswer(status);
    if (shared_.accessLog) Log({}, answer);
    Send(std::move(answer));
  }

  void Log(std::string_view requestLine, const Answer& answer) const {
    const std::string line = AccessLogLine(remote_, std::time(nullptr), requestLine, answer.status,
                                           answer.sendBody ? answer.body.size() : 0);
    // One write per line: lines from different threads do not mix.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
  }

  void Send(Answer answer) {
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
    beast::error_code ec;
    while (beast::buffer_bytes(rest) > 0) {
      rest.consume(socket_.write_some(rest, ec));
      if (ec) break;
    }
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      asio::async_write(socket_, rest, [self = shared_from_this()](beast::error_code error, size_t) {
        self->turn_ = 0;
        self->OnSent(error);
      });
      return;
    }
    OnSent(ec);
  }

  void OnSent(beast::error_code ec) {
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
      ReadHead();
    } else {
      // A client that keeps many requests queued is answered in turns, so
      // that others are served meanwhile and the stack stays shallow.
      turn_ = 0;
      asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (self->state_ != State::kClosed) self->ReadHead();
      });
    }
  }

  void Linger() {
    state_ = State::kLingering;
    SetDeadlineAfter(kLingerTime);
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) {
      Close();
      return;
    }
    buffer_.consume(buffer_.size());
    Drain();
  }

  void Drain() {
    socket_.async_read_some(buffer_.prepare(kLingerChunk),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (self->state_ == State::kClosed) return;
                              self->drained_ += n;
                              if (ec || self->drained_ > kMaxLingerBytes) {
                                self->Close();
                              } else {
                                self->Drain();
                              }
                            });
  }

  tcp::socket socket_;
  Shared& shared_;
  beast::flat_buffer buffer_{kReadBufferLimit};
  std::optional<http::request_parser<http::empty_body>> parser_;
  Answer answer_;
  std::string head_;
  State state_ = State::kReading;
  bool stopWhileReading_ = false;
  std::atomic<int64_t> deadline_{Ticks(Clock::now() + kHeadTimeout)};
  size_t drained_ = 0;
  // Answers given in a row without waiting for the socket.
  int turn_ = 0;
  std::string remote_;
};

// Runs `action` on the strand of every open connection that `pick` chooses
// (`pick` runs under the registry's lock, on the calling thread).
template <typename Pick, typename Action>
void ForEachSession(Shared& shared, Pick pick, Action action) {
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(shared.sessionsMutex);
    for (Session* s : shared.sessions) {
      if (!pick(*s)) continue;
      // Null for a session being destroyed; it unregisters itself next.
      if (auto held = s->weak_from_this().lock()) open.push_back(std::move(held));
    }
  }
  for (auto& s : open) {
    asio::post(s->Strand(), [s, action] { action(*s); });
  }
}

// Whether `host` looks like a numeric address (and so must parse as one,
// never reaching a name lookup).
bool LooksNumeric(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

size_t ThreadCount(const ServerOptions& options) {
  const size_t threads = options.threads > 0 ? static_cast<size_t>(options.threads)
                                             : std::thread::hardware_concurrency();
  return std::max<size_t>(threads, 1);
}

// The lookup server: one listening socket and one event loop that all its
// threads run.
class LookupServerImpl final : public LookupServer {
 public:
  LookupServerImpl(std::unique_ptr<LookupContent> content, std::string table98Path,
                   const ServerOptions& options)
      : content_(std::move(content)),
        table98Path_(std::move(table98Path)),
        threadCount_(ThreadCount(options)),
        shared_(static_cast<int>(threadCount_)) {
    shared_.content = content_.get();
    shared_.accessLog = options.accessLog;
  }

  ~LookupServerImpl() override { Stop(); }
  LookupServerImpl(const LookupServerImpl&) = delete;
  LookupServerImpl& operator=(const LookupServerImpl&) = delete;

  bool Listen(const std::string& host, int port, std::string* error) {
    host_ = host;
    const std::string where = host + ":" + std::to_string(port);
    beast::error_code ec;
    std::vector<tcp::endpoint> endpoints;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
      endpoints.emplace_back(address, static_cast<unsigned short>(port));
    } else if (LooksNumeric(host)) {
      *error = "cannot listen on " + where + ": not a usable local address";
      return false;
    } else {
      tcp::resolver resolver(shared_.ioc);
      const auto found = resolver.resolve(host, std::to_string(port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, ec);
      for (const auto& entry : found) endpoints.push_back(entry.endpoint());
      if (ec || endpoints.empty()) {
        *error = "cannot listen on " + where + ": " + (ec ? ec.message() : "no address");
        return false;
      }
    }
    std::string why;
    for (const tcp::endpoint& endpoint : endpoints) {
      acceptor_.emplace(control_);
      ec = {};
      acceptor_->open(endpoint.protocol(), ec);
      // Lets a restarted server bind while old connections are in TIME_WAIT;
      // on Linux it never lets two servers listen on one port.
      if (!ec) acceptor_->set_option(tcp::acceptor::reuse_address(true), ec);
      if (!ec) acceptor_->bind(endpoint, ec);
      if (!ec) acceptor_->listen(asio::socket_base::max_listen_connections, ec);
      if (!ec) break;
      why = ec.message();
      acceptor_.reset();
    }
    if (!acceptor_) {
      *error = "cannot listen on " + where + ": " + why;
      return false;
    }
    port_ = acceptor_->local_endpoint(ec).port();
    Accept();
    ScheduleSweep();
    states_.resize(threadCount_);
    for (size_t i = 0; i < threadCount_; ++i) {
      threads_.emplace_back([this, state = &states_[i]] {
        tThread = state;
        // An exception out of one connection's handler ends that handler,
        // not the thread serving every other connection.
        for (;;) {
          try {
            shared_.ioc.run();
            return;
          } catch (const std::exception&) {
          }
        }
      });
    }
    running_ = true;
    return true;
  }

  int Port() const override { return port_; }
  std::string BaseUrl() const override {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }
  std::string Wubi98Table() const override { return table98Path_; }
  bool DataHasWubi98() const override { return content_->data().HasWubi98(); }

  void Stop() override {
    std::lock_guard lock(stopMutex_);
    if (!running_) return;
    running_ = false;
    // No new connections; connections waiting for a request close; answers
    // being written get until the deadline.
    const auto deadline = Clock::now() + kStopGrace;
    shared_.stopDeadline = deadline;
    shared_.stopping.store(true, std::memory_order_release);
    asio::post(control_, [this] {
      beast::error_code ec;
      acceptor_->close(ec);
      acceptPause_.cancel();
    });
    const auto all = [](const Session&) { return true; };
    ForEachSession(shared_, all, [deadline](Session& s) { s.BeginStop(deadline); });
    while (Clock::now() < deadline && shared_.live.load(std::memory_order_acquire) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever is left is closed; the loop then runs out of work.
    asio::post(control_, [this, all] {
      finishing_ = true;
      sweep_.cancel();
      ForEachSession(shared_, all, [](Session& s) { s.Close(); });
      guard_.reset();
    });
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void Accept() {
    acceptor_->async_accept(
        asio::make_strand(shared_.ioc), [this](beast::error_code ec, tcp::socket socket) {
          if (ec == asio::error::operation_aborted || !acceptor_->is_open()) return;
          if (!ec) {
            auto session = std::make_shared<Session>(std::move(socket), shared_);
            asio::post(session->Strand(), [session] { session->Start(); });
            Accept();
          } else if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                     ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
            // Out of descriptors: retrying at once would spin; the connections
            // wait in the backlog meanwhile.
            acceptPause_.expires_after(kAcceptPause);
            acceptPause_.async_wait([this](beast::error_code waitError) {
              if (!waitError && acceptor_->is_open()) Accept();
            });
          } else {
            Accept();  // that connection failed; others may not
          }
        });
  }

  // Closes the connections past their deadline, every kSweepInterval.
  void ScheduleSweep() {
    sweep_.expires_after(kSweepInterval);
    sweep_.async_wait([this](beast::error_code ec) {
      if (ec || finishing_) return;
      const auto now = Clock::now();
      ForEachSession(
          shared_, [now](const Session& s) { return s.Overdue(now); },
          [now](Session& s) { s.Sweep(now); });
      ScheduleSweep();
    });
  }

  std::unique_ptr<LookupContent> content_;
  std::string table98Path_;
  size_t threadCount_;
  Shared shared_;
  // The listening socket, its pause timer and the sweep run on one strand.
  asio::strand<asio::io_context::executor_type> control_ = asio::make_strand(shared_.ioc);
  asio::executor_work_guard<asio::io_context::executor_type> guard_ =
      asio::make_work_guard(shared_.ioc);
  std::optional<tcp::acceptor> acceptor_;
  asio::steady_timer acceptPause_{control_};
  asio::steady_timer sweep_{control_};
  bool finishing_ = false;
  std::vector<ThreadState> states_;
  std::vector<std::thread> threads_;
  std::string host_;
  int port_ = -1;
  std::mutex stopMutex_;
  bool running_ = false;
};

}  // namespace

namespace {

content::ContentOptions ContentOptionsOf(const ServerOptions& options) {
  content::ContentOptions c;
  c.dataPath = options.dataPath;
  c.wubi98Path = options.wubi98Path;
  c.findWubi98 = options.findWubi98;
  c.fontPath = options.fontPath;
  c.outlinePath = options.outlinePath;
  return c;
}

}  // namespace

std::unique_ptr<LookupServer> LookupServer::Start(const ServerOptions& options, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  std::string table98;
  std::unique_ptr<LookupContent> content =
      content::LoadLookupContent(ContentOptionsOf(options), &table98, error);
  if (!content) return nullptr;
  auto server = std::make_unique<LookupServerImpl>(std::move(content), std::move(table98), options);
  if (!server->Listen(options.host, options.port, error)) return nullptr;
  return server;
}

bool ExportStaticFiles(const ServerOptions& options, const std::u32string& characters,
                       const std::string& dir, int* exported, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  if (exported != nullptr) *exported = 0;
  std::string table98;
  std::unique_ptr<LookupContent> content =
      content::LoadLookupContent(ContentOptionsOf(options), &table98, error);
  if (!content) return false;
  return content::WriteStaticFiles(*content, characters, dir, exported, error);
}

}  // namespace zivorna::server
