// A loopback HTTP server for the window and lookup tests: 127.0.0.1, a port
// the system picks, one handler for every GET, requests counted by decoded
// path. A handler may hang until the test releases it.
//
//   LocalServer server([](const httplib::Request&, httplib::Response& res) {
//     res.set_content("page", "text/html");
//   });
//   ... fetch server.Base() + "/page" ...
//   EXPECT_TRUE(server.WaitForPath("/page", 5s));
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zivorna::testing {

class LocalServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Listening when the constructor returns; requests that arrive before the
  // accept loop runs wait in the socket's backlog.
  explicit LocalServer(Handler handler);
  ~LocalServer();  // releases held handlers, stops the server and joins its thread
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing slash.
  [[nodiscard]] std::string Base() const;
  // The decoded paths of the requests received so far, in order of arrival.
  [[nodiscard]] std::vector<std::string> Paths() const;
  // Waits until a request for `path` has arrived; false after `timeout`.
  bool WaitForPath(const std::string& path, std::chrono::milliseconds timeout);

  // For handlers that hang: blocks until Release() (or the server ends).
  void HoldUntilReleased();
  void Release();

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  bool releasedFlag_ = false;
  std::vector<std::string> paths_;
};

}  // namespace zivorna::testing
