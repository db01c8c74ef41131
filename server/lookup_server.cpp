// The lookup server's listener and threads: binds the listening socket,
// accepts connections and hands each to a Session (server/session.h), runs
// the event loop on every serving thread, closes connections past their
// deadline, and stops. Also the entry points that load the content first.
#include "server/lookup_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "content/lookup_content.h"
#include "content/static_export.h"
#include "server/session.h"

namespace zivorna::server {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// How often the sweep checks the connections' deadlines.
constexpr auto kSweepInterval = std::chrono::milliseconds(200);
// On Stop(), answers being written get this long to finish.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
// When the process runs out of file descriptors, accepting pauses this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Runs `action` on the strand of every open connection that `pick` chooses
// (`pick` runs under the registry's lock, on the calling thread).
template <typename Pick, typename Action>
void ForEachSession(ServerShared& shared, Pick pick, Action action) {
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
    boost::system::error_code ec;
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
        BindServingThread(state);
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
      boost::system::error_code ec;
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
        asio::make_strand(shared_.ioc), [this](boost::system::error_code ec, tcp::socket socket) {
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
            acceptPause_.async_wait([this](boost::system::error_code waitError) {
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
    sweep_.async_wait([this](boost::system::error_code ec) {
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
  ServerShared shared_;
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
