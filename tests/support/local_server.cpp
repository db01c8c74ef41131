/*
 * Runs an httplib server on a background thread. Every GET first records its path under mutex_ and
 * wakes WaitForPath callers, then runs the test's handler. Handlers that call HoldUntilReleased
 * block on released_ until Release sets releasedFlag_. The destructor calls Release before
 * stopping the server, so held handlers return and the join can finish.
 */
#include "tests/support/local_server.h"

#include <algorithm>
#include <utility>

namespace zivorna::testing {

LocalServer::LocalServer(Handler handler) : handler_(std::move(handler)) {
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      paths_.push_back(req.path);
    }
    // The path is recorded and waiters are woken before the handler runs, so a test waiting for
    // the path is woken even when the handler then hangs.
    arrived_.notify_all();
    handler_(req, res);
  });
  // Bound and listening from here on; connections wait in the backlog
  // until the accept loop runs.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

LocalServer::~LocalServer() {
  Release();
  server_.stop();
  thread_.join();
}

std::string LocalServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LocalServer::Paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

bool LocalServer::WaitForPath(const std::string& path, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(
      lock, timeout, [&] { return std::find(paths_.begin(), paths_.end(), path) != paths_.end(); });
}

void LocalServer::HoldUntilReleased() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return releasedFlag_; });
}

void LocalServer::Release() {
  {
    std::lock_guard lock(mutex_);
    releasedFlag_ = true;
  }
  released_.notify_all();
}

}  // namespace zivorna::testing
