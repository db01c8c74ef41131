#include "server/lookup_server.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "platform/gbk.h"
#include "server/glyph_picture.h"
#include "server/http_answer.h"
#include "server/lookup_content.h"
#include "server/outline_data.h"
#include "server/request_path.h"
#include "server/wubi_data.h"
#include "server/wubi_tables.h"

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

class Session;

// What the threads of one server share.
struct Shared {
  LookupContent* content = nullptr;
  bool accessLog = false;
  // stopDeadline is written before stopping is set.
  std::atomic<bool> stopping{false};
  Clock::time_point stopDeadline;
};

// One thread with its own event loop and the connections it serves. Members
// are only touched on that thread, except `live`.
struct Worker {
  explicit Worker(Shared& s) : shared(s) {}
  Shared& shared;
  // Declared before the loop: the sessions its pending handlers own are
  // destroyed with the loop and unregister themselves here.
  std::unordered_set<Session*> sessions;
  std::atomic<size_t> live{0};
  EntityTags tags;
  std::string date = HttpDate(std::time(nullptr));
  bool finishing = false;
  asio::io_context ioc{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(ioc);
  asio::steady_timer sweep{ioc};
  std::thread thread;
};

bool IsHttpParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// One connection: reads a request head, writes its answer, and again, in
// order, until either side closes. Lives on its worker's thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Worker& worker) : socket_(std::move(socket)), worker_(worker) {
    worker_.sessions.insert(this);
    worker_.live.fetch_add(1, std::memory_order_relaxed);
  }
  ~Session() {
    worker_.sessions.erase(this);
    worker_.live.fetch_sub(1, std::memory_order_release);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start() {
    beast::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    if (worker_.shared.accessLog) {
      const auto peer = socket_.remote_endpoint(ec);
      if (!ec) remote_ = peer.address().to_string();
    }
    ReadHead();
  }

  // Closes the connection when it is past its deadline.
  void Sweep(Clock::time_point now) {
    if (state_ != State::kClosed && now >= deadline_) Close();
  }

  // The server stops: a connection waiting for a request closes now, one
  // whose answer is being written closes after it, by `deadline` at the
  // latest.
  void BeginStop(Clock::time_point deadline) {
    deadline_ = std::min(deadline_, deadline);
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
  bool stopWhileReading_ = false;

  [[nodiscard]] bool Stopping() const {
    return worker_.shared.stopping.load(std::memory_order_acquire);
  }
  [[nodiscard]] Clock::time_point Deadline(Clock::duration after) const {
    const auto at = Clock::now() + after;
    return Stopping() ? std::min(at, worker_.shared.stopDeadline) : at;
  }

  void ReadHead() {
    if (Stopping()) {
      Close();
      return;
    }
    if (buffer_.size() == 0 && buffer_.capacity() > kIdleBufferCapacity) buffer_.shrink_to_fit();
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeadBytes);
    state_ = State::kReading;
    deadline_ = Clock::now() + kHeadTimeout;
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->OnHead(ec);
                            });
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
    Answer answer = AnswerRequest(request, *worker_.shared.content, worker_.tags);
    if (worker_.shared.accessLog) {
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
    if (worker_.shared.accessLog) Log({}, answer);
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
    AppendResponseHead(answer_, worker_.date, &head_);
    answer_.etag = {};  // its holder may change before the write completes
    state_ = State::kAnswering;
    deadline_ = Deadline(kWriteTimeout);
    const std::array<asio::const_buffer, 2> buffers = {
        asio::const_buffer(head_.data(), head_.size()),
        answer_.sendBody ? asio::const_buffer(answer_.body.data(), answer_.body.size())
                         : asio::const_buffer()};
    asio::async_write(socket_, buffers,
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        self->OnSent(ec);
                      });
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
    } else {
      ReadHead();
    }
  }

  void Linger() {
    state_ = State::kLingering;
    deadline_ = Deadline(kLingerTime);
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
  Worker& worker_;
  beast::flat_buffer buffer_{kReadBufferLimit};
  std::optional<http::request_parser<http::empty_body>> parser_;
  Answer answer_;
  std::string head_;
  State state_ = State::kReading;
  Clock::time_point deadline_ = Clock::now() + kHeadTimeout;
  size_t drained_ = 0;
  std::string remote_;
};

// Whether `host` looks like a numeric address (and so must parse as one,
// never reaching a name lookup).
bool LooksNumeric(const std::string& host) {
  return host.find(':') != std::string::npos ||
         host.find_first_not_of("0123456789.") == std::string::npos;
}

// The lookup server: one listening socket, and one event loop per thread,
// each serving the connections handed to it in turn.
class LookupServerImpl final : public LookupServer {
 public:
  LookupServerImpl(std::unique_ptr<LookupContent> content, std::string table98Path,
                   const ServerOptions& options)
      : content_(std::move(content)), table98Path_(std::move(table98Path)) {
    shared_.content = content_.get();
    shared_.accessLog = options.accessLog;
    size_t threads = options.threads > 0 ? static_cast<size_t>(options.threads)
                                         : std::thread::hardware_concurrency();
    threads = std::max<size_t>(threads, 1);
    for (size_t i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>(shared_));
  }

  ~LookupServerImpl() override { Stop(); }
  LookupServerImpl(const LookupServerImpl&) = delete;
  LookupServerImpl& operator=(const LookupServerImpl&) = delete;

  bool Listen(const std::string& host, int port, std::string* error) {
    host_ = host;
    const std::string where = host + ":" + std::to_string(port);
    asio::io_context& ioc = workers_.front()->ioc;
    beast::error_code ec;
    std::vector<tcp::endpoint> endpoints;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) {
      endpoints.emplace_back(address, static_cast<unsigned short>(port));
    } else if (LooksNumeric(host)) {
      *error = "cannot listen on " + where + ": not a usable local address";
      return false;
    } else {
      tcp::resolver resolver(ioc);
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
      acceptor_.emplace(ioc);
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
    acceptPause_.emplace(ioc);
    Accept();
    for (auto& worker : workers_) {
      ScheduleSweep(*worker);
      Worker* w = worker.get();
      w->thread = std::thread([w] {
        // An exception out of one connection's handler ends that handler,
        // not the thread serving every other connection.
        for (;;) {
          try {
            w->ioc.run();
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
    asio::post(workers_.front()->ioc, [this] {
      beast::error_code ec;
      acceptor_->close(ec);
      acceptPause_->cancel();
    });
    for (auto& worker : workers_) {
      asio::post(worker->ioc, [w = worker.get(), deadline] {
        for (Session* s : w->sessions) s->BeginStop(deadline);
      });
    }
    while (Clock::now() < deadline && LiveSessions() > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever is left is closed; each loop then runs out of work.
    for (auto& worker : workers_) {
      asio::post(worker->ioc, [w = worker.get()] {
        w->finishing = true;
        for (Session* s : w->sessions) s->Close();
        w->sweep.cancel();
        w->guard.reset();
      });
    }
    for (auto& worker : workers_) worker->thread.join();
  }

 private:
  size_t LiveSessions() const {
    size_t n = 0;
    for (const auto& worker : workers_) n += worker->live.load(std::memory_order_acquire);
    return n;
  }

  void Accept() {
    Worker& target = *workers_[nextWorker_];
    nextWorker_ = (nextWorker_ + 1) % workers_.size();
    acceptor_->async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor_->is_open()) return;
      if (!ec) {
        asio::post(target.ioc, [&target, s = std::move(socket)]() mutable {
          std::make_shared<Session>(std::move(s), target)->Start();
        });
        Accept();
      } else if (ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                 ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        // Out of descriptors: retrying at once would spin; the connections
        // wait in the backlog meanwhile.
        acceptPause_->expires_after(kAcceptPause);
        acceptPause_->async_wait([this](beast::error_code waitError) {
          if (!waitError && acceptor_->is_open()) Accept();
        });
      } else {
        Accept();  // that connection failed; others may not
      }
    });
  }

  void ScheduleSweep(Worker& w) {
    w.sweep.expires_after(kSweepInterval);
    w.sweep.async_wait([this, &w](beast::error_code ec) {
      if (ec || w.finishing) return;
      w.date = HttpDate(std::time(nullptr));
      const auto now = Clock::now();
      for (Session* s : w.sessions) s->Sweep(now);
      ScheduleSweep(w);
    });
  }

  std::unique_ptr<LookupContent> content_;
  std::string table98Path_;
  Shared shared_;
  std::vector<std::unique_ptr<Worker>> workers_;
  // On the first worker's loop; declared after the workers, destroyed before them.
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::steady_timer> acceptPause_;
  size_t nextWorker_ = 0;
  std::string host_;
  int port_ = -1;
  std::mutex stopMutex_;
  bool running_ = false;
};

}  // namespace

std::string FindWubi98Table(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  std::vector<std::string> candidates = {"/usr/share/rime-data/wubi98.dict.yaml"};
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    candidates.push_back(std::string(home) + "/.local/share/fcitx5/rime/wubi98.dict.yaml");
    candidates.push_back(std::string(home) + "/.config/ibus/rime/wubi98.dict.yaml");
  }
  for (const std::string& path : candidates) {
    if (std::ifstream(path).good()) return path;
  }
  return {};
}

namespace {

// Loads everything a server or an export needs. `*table98Used` is the Wubi 98
// table loaded, empty when none. Drawing pictures is optional for exports.
std::unique_ptr<LookupContent> LoadContent(const ServerOptions& options, bool needPictures,
                                           std::string* table98Used, std::string* error) {
  std::unique_ptr<WubiData> data =
      WubiData::Load(options.dataPath.empty() ? DefaultDataPath() : options.dataPath, error);
  if (!data) return nullptr;

  // A table named by the caller must load; one found in the standard
  // folders is used when it loads and passed over when it does not.
  std::unique_ptr<CharCodeTable> table98;
  std::unique_ptr<WordCodeTable> words98;
  const std::string table98Path = options.wubi98Path.empty() && !options.findWubi98
                                      ? std::string()
                                      : FindWubi98Table(options.wubi98Path);
  table98Used->clear();
  if (!table98Path.empty()) {
    std::ifstream in(table98Path);
    auto table = std::make_unique<CharCodeTable>();
    auto words = std::make_unique<WordCodeTable>();
    std::string tableError = in ? std::string() : "cannot read it";
    if (in && LoadCharCodes(in, table.get(), &tableError, words.get())) {
      table98 = std::move(table);
      words98 = std::move(words);
      *table98Used = table98Path;
    } else if (!options.wubi98Path.empty()) {
      *error = "Wubi 98 table " + table98Path + ": " + tableError;
      return nullptr;
    }
  }

  std::unique_ptr<GlyphPainter> painter;
  std::unique_ptr<OutlineData> outlines;
  if (needPictures) {
    painter = GlyphPainter::Create(options.fontPath.empty() ? DefaultFontPath() : options.fontPath,
                                   error);
    if (!painter) return nullptr;
    outlines = OutlineData::Load(
        options.outlinePath.empty() ? DefaultOutlineDataPath() : options.outlinePath, error);
    if (!outlines) return nullptr;
  }
  return std::make_unique<LookupContent>(std::move(data), std::move(table98), std::move(painter),
                                         std::move(words98), std::move(outlines));
}

}  // namespace

std::unique_ptr<LookupServer> LookupServer::Start(const ServerOptions& options, std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  std::string table98;
  std::unique_ptr<LookupContent> content = LoadContent(options, true, &table98, error);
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
  std::unique_ptr<LookupContent> content = LoadContent(options, true, &table98, error);
  if (!content) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* sub : {"wubi", "wubis"}) {
    fs::create_directories(fs::path(dir) / sub, ec);
    if (ec) {
      *error = "cannot create " + (fs::path(dir) / sub).string() + ": " + ec.message();
      return false;
    }
  }
  auto write = [&](const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) *error = "cannot write " + path.string();
    return static_cast<bool>(out);
  };
  for (char32_t cp : characters) {
    std::string utf8;
    AppendUtf8(cp, &utf8);
    bool lossless = false;
    const Text name = platform::Utf8ToGbk(utf8, &lossless);
    const auto page = content->Page(cp);
    const auto picture = content->Picture(cp);
    if (!lossless || name.size() != 2 || !page || !picture) continue;
    if (!write(fs::path(dir) / "wubi" / (name + ".htm"), *page) ||
        !write(fs::path(dir) / "wubis" / (name + ".jpg"), *picture)) {
      return false;
    }
    if (exported != nullptr) ++*exported;
  }
  return true;
}

}  // namespace zivorna::server
