// The lookup server on loopback (a port chosen by the system): its answers
// for every way of naming a character, its refusals, and its behaviour with
// misbehaving clients, at Stop() and as a standalone process.
#include "server/lookup_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <QImage>
#include <gtest/gtest.h>

#include "pictures/glyph_picture.h"
#include "tests/content/char_data_util.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace zivorna::server {

// The server's tests reach into the layers it serves from.
using namespace zivorna::content;   // NOLINT
using namespace zivorna::pictures;  // NOLINT
using namespace zivorna::wubi;      // NOLINT
namespace {

using Clock = std::chrono::steady_clock;
using content::testing::FieldsAsUtf8;

const std::string kProbeMarker = "\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B";

// --- a raw HTTP client, so that tests control every byte sent ---

class Connection {
 public:
  // `receiveBuffer`: the socket's receive buffer in bytes; 0 keeps the default.
  explicit Connection(int port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Shuts the sending side: the server sees the end of the stream.
  void ShutdownSending() { ::shutdown(fd_, SHUT_WR); }

  // Closes with a reset (SO_LINGER with a zero time) instead of a FIN.
  void Reset() {
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
  }

  // Sends `bytes` again and again for as long as the socket takes them
  // without waiting, up to `most` bytes; how many it took.
  size_t SendWhileTaken(const std::string& bytes, size_t most) {
    size_t sent = 0;
    while (sent < most) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent;
  }

  // Reads one response (head and, unless `headOnly`, a Content-Length body).
  // Status 0 when the connection closed or nothing came within `wait`.
  struct Response {
    int status = 0;
    std::string head;
    std::string body;
    [[nodiscard]] std::string Header(const std::string& name) const {
      const std::string key = "\r\n" + name + ": ";
      const size_t at = head.find(key);
      if (at == std::string::npos) return {};
      const size_t start = at + key.size();
      return head.substr(start, head.find("\r\n", start) - start);
    }
  };
  Response Read(bool headOnly = false, std::chrono::milliseconds wait = std::chrono::seconds(8)) {
    Response r;
    const auto until = Clock::now() + wait;
    size_t headEnd;
    while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(until)) return r;
    }
    r.head = buffer_.substr(0, headEnd + 2);
    buffer_.erase(0, headEnd + 4);
    if (r.head.rfind("HTTP/1.1 ", 0) == 0) r.status = std::atoi(r.head.c_str() + 9);
    const size_t length = headOnly ? 0 : std::strtoul(r.Header("Content-Length").c_str(), nullptr, 10);
    while (buffer_.size() < length) {
      if (!Fill(until)) return Response{};
    }
    r.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return r;
  }

  // What the server sends after the responses read so far, up to its close;
  // nullopt when it has not closed within `wait`.
  std::optional<std::string> RestUntilClosed(std::chrono::milliseconds wait = std::chrono::seconds(8)) {
    const auto until = Clock::now() + wait;
    std::string rest = std::move(buffer_);
    buffer_.clear();
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char b[4096];
      const ssize_t n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) return rest;
      rest.append(b, static_cast<size_t>(n));
    }
  }

  // Whether the server has closed the connection (reads to end of stream).
  bool ClosedByServer(std::chrono::milliseconds wait = std::chrono::seconds(8)) {
    const auto until = Clock::now() + wait;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char b[4096];
      const ssize_t n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) return true;
    }
  }

 private:
  bool Fill(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char b[8192];
    const ssize_t n = ::recv(fd_, b, sizeof b, 0);
    if (n <= 0) return false;
    buffer_.append(b, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

std::string Get(const std::string& target, const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

Connection::Response Fetch(int port, const std::string& target, const std::string& method = "GET") {
  Connection c(port);
  if (!c.connected() || !c.Send(Get(target, method))) return {};
  return c.Read(method == "HEAD");
}

// A small file in a folder of this process's, removed at exit.
std::filesystem::path TempFile(const std::string& name, const std::string& content) {
  static const zivorna::testing::TempDir dir;
  return dir.Write(name, content);
}

ServerOptions Hermetic() {
  ServerOptions o;
  o.findWubi98 = false;  // a table on the test machine must not change the pages
  return o;
}

class LookupServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    server_ = LookupServer::Start(Hermetic(), &error).release();
    ASSERT_NE(server_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static int port() { return server_->Port(); }
  static LookupServer* server_;
};
LookupServer* LookupServerTest::server_ = nullptr;

TEST_F(LookupServerTest, ListensOnLoopbackAtTheReportedAddress) {
  EXPECT_GT(port(), 0);
  EXPECT_EQ(server_->BaseUrl(), "http://127.0.0.1:" + std::to_string(port()));
  EXPECT_EQ(server_->Wubi98Table(), "");
}

TEST_F(LookupServerTest, EveryEncodingOfACharacterGetsTheSamePage) {
  const std::vector<std::string> targets = {"/wubi/%CE%E5.htm", "/wubi/%E4%BA%94.htm",
                                            "/wubi/\xCE\xE5.htm"};
  std::string first;
  for (const std::string& target : targets) {
    const auto r = Fetch(port(), target);
    ASSERT_EQ(r.status, 200) << target;
    EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=gbk") << target;
    if (first.empty()) first = r.body;
    EXPECT_EQ(r.body, first) << target;
  }
  const std::vector<std::string> fields = FieldsAsUtf8(first);
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0], "wǔ");
  EXPECT_EQ(fields[3].substr(0, 4), "gghg");
}

TEST_F(LookupServerTest, ProbePageCarriesTheMarker) {
  const auto r = Fetch(port(), "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find(kProbeMarker), std::string::npos);
}

TEST_F(LookupServerTest, PicturesAreJpegsOfTheCharacter) {
  const auto wu = Fetch(port(), "/wubis/%CE%E5.jpg");
  const auto a = Fetch(port(), "/wubis/%E5%95%8A.jpg");
  for (const auto* r : {&wu, &a}) {
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->Header("Content-Type"), "image/jpeg");
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(r->body.data()),
                                   static_cast<int>(r->body.size()), "JPG"));
    EXPECT_EQ(image.width(), kPictureWidth);
    EXPECT_EQ(image.height(), kPictureHeight);
  }
  EXPECT_NE(wu.body, a.body);
  EXPECT_EQ(Fetch(port(), "/wubis/\xCE\xE5.jpg").body, wu.body) << "raw GBK names the same picture";
}

TEST_F(LookupServerTest, UnknownAndHostileTargetsGetAGbk404) {
  const std::vector<std::string> targets = {
      "/wubi/../../etc/passwd.htm",
      "/wubis/../../etc/passwd.jpg",
      "/wubi/%2e%2e%2f%2e%2e%2fetc%2fpasswd.htm",
      "/wubi/..%2f..%2fetc%2fpasswd.htm",
      "/wubi/%00%00.htm",
      "/wubi/%A1%A2.htm",       // "、": GBK, but not a character with data
      "/wubi/%E2%98%83.htm",    // a snowman: UTF-8, no data
      "/wubis/%A1%A2.jpg",
      "/wubi/%CE%E5%CE%E5.htm",
      "/wubi/" + std::string(400, 'a') + ".htm",
      "/index.html",
      "/wubi/",
  };
  for (const std::string& target : targets) {
    const auto r = Fetch(port(), target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=gbk") << target;
    EXPECT_TRUE(platform::IsValidGbk(r.body)) << target;
    EXPECT_NE(r.body.find("404"), std::string::npos) << target;
  }
}

TEST_F(LookupServerTest, HeadGivesTheHeadersOfGetWithoutABody) {
  Connection c(port());
  ASSERT_TRUE(c.connected());
  // Both requests at once: if HEAD sent a body, the GET's answer would be
  // read from the middle of it.
  ASSERT_TRUE(c.Send(Get("/wubi/%CE%E5.htm", "HEAD") + Get("/wubi/%CE%E5.htm")));
  const auto head = c.Read(/*headOnly=*/true);
  const auto get = c.Read();
  ASSERT_EQ(head.status, 200);
  ASSERT_EQ(get.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.body.size()));
  for (const char* field : {"Content-Type", "ETag", "Cache-Control"}) {
    EXPECT_FALSE(get.Header(field).empty()) << field;
    EXPECT_EQ(head.Header(field), get.Header(field)) << field;
  }
}

TEST_F(LookupServerTest, OtherMethodsGet405WithAllow) {
  for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
    Connection c(port());
    ASSERT_TRUE(c.connected());
    // A body that, were the connection kept, would be read as a request.
    const std::string smuggled = Get("/wubi/%CE%E5.htm");
    ASSERT_TRUE(c.Send(method + " /wubi/%CE%E5.htm HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                       std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled));
    const auto r = c.Read();
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.Header("Allow"), "GET, HEAD") << method;
    EXPECT_EQ(r.Header("Connection"), "close") << method;
    EXPECT_EQ(r.Header("Keep-Alive"), "") << method;
    EXPECT_EQ(c.RestUntilClosed(), "") << method << ": the body is never read as a request";
  }
  // Without a body the connection can carry the next request.
  Connection c(port());
  ASSERT_TRUE(c.Send(Get("/", "DELETE") + Get("/wubi/%CE%E5.htm")));
  EXPECT_EQ(c.Read().status, 405);
  EXPECT_EQ(c.Read().status, 200);
}

TEST_F(LookupServerTest, PipelinedRequestsAreAnsweredInOrder) {
  const std::vector<std::string> targets = {"/wubi/%B0%A1.htm", "/wubis/%B0%A1.jpg", "/nothing",
                                            "/wubi/%CE%E5.htm", "/", "/wubis/%D6%D0.jpg"};
  std::vector<std::string> expected;
  for (const auto& t : targets) expected.push_back(Fetch(port(), t).body);
  Connection c(port());
  ASSERT_TRUE(c.connected());
  // All at once, in one write, a HEAD among them: each answer must follow
  // the one before it whole, in the order asked.
  std::string burst;
  for (int i = 0; i < 30; ++i) {
    const size_t k = static_cast<size_t>(i * 7) % targets.size();
    burst += Get(targets[k], i == 10 ? "HEAD" : "GET");
  }
  ASSERT_TRUE(c.Send(burst));
  for (int i = 0; i < 30; ++i) {
    const size_t k = static_cast<size_t>(i * 7) % targets.size();
    const auto r = c.Read(i == 10);
    ASSERT_NE(r.status, 0) << "request " << i;
    EXPECT_EQ(r.body, i == 10 ? "" : expected[k]) << "request " << i << ": " << targets[k];
  }
  // The connection is still usable afterwards.
  ASSERT_TRUE(c.Send(Get("/")));
  EXPECT_EQ(c.Read().body, expected[4]);
}

TEST_F(LookupServerTest, AnswersTheSocketCannotTakeAtOnceArriveWholeAndInOrder) {
  // Many pictures asked at once by a client with a small receive buffer,
  // read only after a pause: the server's send buffer fills, so answers wait
  // for the socket and are cut at arbitrary bytes. Each must still arrive
  // whole.
  const std::vector<std::string> targets = {"/wubis/%B0%A1.jpg", "/wubis/%CE%E5.jpg",
                                            "/wubis/%D6%D0.jpg", "/wubi/%D0%D0.htm"};
  std::vector<std::string> expected;
  for (const auto& t : targets) expected.push_back(Fetch(port(), t).body);
  constexpr int kRequests = 400;
  Connection c(port(), /*receiveBuffer=*/4096);
  ASSERT_TRUE(c.connected());
  std::string burst;
  for (int i = 0; i < kRequests; ++i) burst += Get(targets[static_cast<size_t>(i) % targets.size()]);
  ASSERT_TRUE(c.Send(burst));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int i = 0; i < kRequests; ++i) {
    const size_t k = static_cast<size_t>(i) % targets.size();
    const auto r = c.Read();
    ASSERT_EQ(r.status, 200) << "request " << i;
    ASSERT_EQ(r.body, expected[k]) << "request " << i << ": " << targets[k];
  }
}

TEST_F(LookupServerTest, BadRequestsGetOneRefusalAndTheConnectionCloses) {
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  std::string manyHeaders = "GET /wubi/%CE%E5.htm HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 2000; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(80, 'v') + "\r\n";
  manyHeaders += "\r\n";
  const std::string hostLine = "\r\nHost: x\r\n\r\n";
  const std::vector<Case> cases = {
      {"garbage", "GARBAGE\r\n\r\n", 400},
      {"no version", "GET /wubi/%CE%E5.htm\r\n\r\n", 400},
      {"unknown version form", "GET / HTTX/1.1" + hostLine, 400},
      {"space in a field name", "GET / HTTP/1.1\r\nHost: x\r\nBad Field: y\r\n\r\n", 400},
      {"field without colon", "GET / HTTP/1.1\r\nHost: x\r\nNoColon\r\n\r\n", 400},
      {"bare LF line ends", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"conflicting lengths", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"asterisk-form GET", "GET * HTTP/1.1" + hostLine, 400},
      {"target of 100 KB", "GET /wubi/" + std::string(100 * 1000, 'a') + ".htm HTTP/1.1" + hostLine, 414},
      {"target of 9 KiB", "GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1" + hostLine, 414},
      {"one field of 64 KiB", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(64 * 1024, 'b') + "\r\n\r\n", 431},
      {"two thousand fields", manyHeaders, 431},
  };
  for (const Case& c : cases) {
    Connection conn(port());
    ASSERT_TRUE(conn.connected());
    // Followed by a good request that must not be answered.
    ASSERT_TRUE(conn.Send(c.request + Get("/"))) << "case: " << c.name;
    const auto r = conn.Read();
    EXPECT_EQ(r.status, c.status) << "case: " << c.name;
    EXPECT_EQ(r.Header("Connection"), "close") << "case: " << c.name;
    EXPECT_EQ(conn.RestUntilClosed(), "") << "case: " << c.name << ": one answer, then the close";
  }
  EXPECT_EQ(Fetch(port(), "/wubi/%CE%E5.htm").status, 200);
}

TEST_F(LookupServerTest, AbsoluteFormTargetsNameTheSameResources) {
  struct Case {
    std::string absolute;
    std::string origin;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1/wubi/%CE%E5.htm", "/wubi/%CE%E5.htm"},
      {"HTTP://example.org:8786/wubis/%B0%A1.jpg?x=1", "/wubis/%B0%A1.jpg"},
      {"http://127.0.0.1", "/"},
      {"http://127.0.0.1/nothing", "/nothing"},
  };
  for (const Case& c : cases) {
    const auto absolute = Fetch(port(), c.absolute);
    const auto origin = Fetch(port(), c.origin);
    ASSERT_NE(origin.status, 0) << c.origin;
    EXPECT_EQ(absolute.status, origin.status) << c.absolute;
    EXPECT_EQ(absolute.body, origin.body) << c.absolute;
  }
}

TEST_F(LookupServerTest, RepeatsAreServedFromCachesByEntityTag) {
  Connection c(port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.Send(Get("/wubis/%CE%E5.jpg")));
  const auto first = c.Read();
  ASSERT_EQ(first.status, 200);
  const std::string tag = first.Header("ETag");
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(first.Header("Cache-Control"), "public, max-age=86400");
  auto conditional = [&](const std::string& target, const std::string& ifNoneMatch,
                         const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + ifNoneMatch +
           "\r\n\r\n";
  };
  // Pipelined: a 304 has no body, so the answer after it starts right after
  // its head.
  ASSERT_TRUE(c.Send(conditional("/wubis/%CE%E5.jpg", tag) +
                     conditional("/wubis/%CE%E5.jpg", "\"stale\"") +
                     conditional("/wubis/%CE%E5.jpg", "W/" + tag, "HEAD") +
                     conditional("/wubi/%CE%E5.htm", tag)));
  const auto same = c.Read(/*headOnly=*/true);
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.Header("ETag"), tag);
  EXPECT_EQ(same.Header("Cache-Control"), "public, max-age=86400");
  EXPECT_EQ(same.Header("Content-Length"), "");
  const auto stale = c.Read();
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body, first.body);
  EXPECT_EQ(c.Read(/*headOnly=*/true).status, 304) << "HEAD, weak comparison";
  const auto page = c.Read();
  EXPECT_EQ(page.status, 200) << "the picture's tag is not the page's";
  EXPECT_NE(page.Header("ETag"), tag);
  EXPECT_EQ(Fetch(port(), "/").Header("Cache-Control"), "no-cache") << "every probe reaches the server";
}

TEST_F(LookupServerTest, StalledClientsDoNotHoldUpOthers) {
  // Clients that send half a request and then nothing, and clients that wait
  // for their answer and then keep the connection open; more of each than
  // there are workers.
  const auto start = Clock::now();
  std::vector<std::unique_ptr<Connection>> stalled;
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 80; ++i) {
    stalled.push_back(std::make_unique<Connection>(port()));
    ASSERT_TRUE(stalled.back()->Send("GET /wubi/%CE"));
  }
  for (int i = 0; i < 80; ++i) {
    idle.push_back(std::make_unique<Connection>(port()));
    ASSERT_TRUE(idle.back()->Send(Get("/")));
  }
  // Stalled and idle connections are kept for 30 s: an answer well within
  // that shows that the server did not wait for those clients.
  const auto r = Fetch(port(), "/wubi/%B0%A1.htm");
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  int answered = 0;
  for (auto& c : idle) answered += c->Read().status == 200;
  EXPECT_EQ(answered, 80) << "every patient client is answered";
}

TEST_F(LookupServerTest, HostileClientsGetTheirDueAndOthersAreServed) {
  // Each kind of hostile client on its own: what it gets, and that a client
  // arriving after it is answered at once.
  const std::string page = Fetch(port(), "/wubi/%CE%E5.htm").body;
  ASSERT_FALSE(page.empty());
  struct Case {
    const char* name;
    std::function<void(Connection&)> act;
  };
  std::vector<std::unique_ptr<Connection>> kept;  // floods stay open to the end
  const std::vector<Case> cases = {
      {"a head one byte at a time is answered",
       [&](Connection& c) {
         for (const char b : Get("/wubi/%CE%E5.htm")) {
           ASSERT_TRUE(c.Send(std::string(1, b)));
           std::this_thread::sleep_for(std::chrono::milliseconds(1));
         }
         EXPECT_EQ(c.Read().body, page);
       }},
      {"requests then a half-close are answered whole, then closed",
       [&](Connection& c) {
         ASSERT_TRUE(c.Send(Get("/wubi/%CE%E5.htm") + Get("/", "HEAD")));
         c.ShutdownSending();
         EXPECT_EQ(c.Read().body, page);
         EXPECT_EQ(c.Read(/*headOnly=*/true).status, 200);
         EXPECT_EQ(c.RestUntilClosed(), "");
       }},
      {"a half-close within a head closes without an answer",
       [&](Connection& c) {
         ASSERT_TRUE(c.Send("GET /wubi/%CE"));
         c.ShutdownSending();
         EXPECT_EQ(c.RestUntilClosed(), "");
       }},
      {"a half-close before any byte closes",
       [&](Connection& c) {
         c.ShutdownSending();
         EXPECT_EQ(c.RestUntilClosed(), "");
       }},
      {"a reset in the middle of an answer",
       [&](Connection& c) {
         std::string burst;
         for (int i = 0; i < 20; ++i) burst += Get("/wubis/%CE%E5.jpg");
         ASSERT_TRUE(c.Send(burst));
         EXPECT_EQ(c.Read(/*headOnly=*/true).status, 200);
         c.Reset();
       }},
  };
  for (const Case& k : cases) {
    Connection c(port());
    ASSERT_TRUE(c.connected()) << "case: " << k.name;
    k.act(c);
    const auto start = Clock::now();
    EXPECT_EQ(Fetch(port(), "/wubi/%CE%E5.htm").body, page) << "after: " << k.name;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "after: " << k.name;
  }
  // Pipelined floods whose answers are never read, more of them than there
  // are serving threads, kept open while another client asks.
  for (int i = 0; i < 8; ++i) {
    kept.push_back(std::make_unique<Connection>(port(), /*receiveBuffer=*/4096));
    ASSERT_TRUE(kept.back()->connected());
    EXPECT_GT(kept.back()->SendWhileTaken(Get("/wubis/%B0%A1.jpg") + Get("/wubi/%D6%D0.htm"),
                                          4 << 20),
              0u);
  }
  const auto start = Clock::now();
  EXPECT_EQ(Fetch(port(), "/wubi/%CE%E5.htm").body, page) << "beside unread floods";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "beside unread floods";
}

TEST_F(LookupServerTest, ConcurrentClientsGetConsistentAnswers) {
  const std::vector<std::string> targets = {"/wubi/%CE%E5.htm", "/wubis/%CE%E5.jpg", "/wubi/%B0%A1.htm",
                                            "/wubis/%D6%D0.jpg", "/wubi/%D0%D0.htm", "/wubis/%D0%D0.jpg"};
  std::vector<std::string> expected;
  for (const auto& t : targets) expected.push_back(Fetch(port(), t).body);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      Connection c(port());
      for (int i = 0; i < 30; ++i) {
        const size_t k = static_cast<size_t>(t + i) % targets.size();
        if (!c.Send(Get(targets[k])) || c.Read().body != expected[k]) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(LookupServerTest, ExportedFilesHoldWhatTheServerServes) {
  const zivorna::testing::TempDir folder;
  const auto dir = folder.path() / "export";
  int exported = 0;
  std::string error;
  // "a" has no page and U+20000 no GBK form: both are skipped.
  ASSERT_TRUE(ExportStaticFiles(Hermetic(), U"五a\U00020000啊", dir.string(), &exported, &error))
      << error;
  EXPECT_EQ(exported, 2);
  using zivorna::testing::ReadFile;
  EXPECT_EQ(ReadFile(dir / "wubi" / "\xCE\xE5.htm"), Fetch(port(), "/wubi/%CE%E5.htm").body);
  EXPECT_EQ(ReadFile(dir / "wubis" / "\xB0\xA1.jpg"), Fetch(port(), "/wubis/%B0%A1.jpg").body);
  // Each again under its UTF-8 name, which the program asks pages by.
  EXPECT_EQ(ReadFile(dir / "wubi" / "五.htm"), Fetch(port(), "/wubi/%E4%BA%94.htm").body);
  EXPECT_EQ(ReadFile(dir / "wubis" / "啊.jpg"), Fetch(port(), "/wubis/%E5%95%8A.jpg").body);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "wubi"), {}), 4);
}

TEST(LookupServerStart, ReportsWhyItCannotStart) {
  struct Case {
    const char* name;
    ServerOptions options;
    std::string errorMentions;
  };
  ServerOptions badData = Hermetic();
  badData.dataPath = "/nonexistent/wubi_data.tsv";
  ServerOptions notData = Hermetic();
  notData.dataPath = TempFile("not_data.tsv", "五\tgghg\n").string();
  ServerOptions missing98 = Hermetic();
  missing98.wubi98Path = "/nonexistent/wubi98.dict.yaml";
  ServerOptions empty98 = Hermetic();
  empty98.wubi98Path = TempFile("empty98.dict.yaml", "---\nname: wubi98\n...\n").string();
  ServerOptions badFont = Hermetic();
  badFont.fontPath = "/nonexistent/font.ttc";
  ServerOptions badHost = Hermetic();
  badHost.host = "256.0.0.1";
  const std::vector<Case> cases = {
      {"missing data file", badData, "/nonexistent/wubi_data.tsv"},
      {"file that is not character data", notData, "header"},
      {"missing Wubi 98 table", missing98, "/nonexistent/wubi98.dict.yaml"},
      {"Wubi 98 table without characters", empty98, "no character"},
      {"missing font", badFont, "font"},
      {"address that cannot be bound", badHost, "256.0.0.1"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LookupServer::Start(c.options, &error), nullptr) << "case: " << c.name;
    EXPECT_NE(error.find(c.errorMentions), std::string::npos) << "case: " << c.name << ": " << error;
  }
}

TEST(LookupServerStart, PortInUseIsAnError) {
  std::string error;
  auto first = LookupServer::Start(Hermetic(), &error);
  ASSERT_NE(first, nullptr) << error;
  ServerOptions same = Hermetic();
  same.port = first->Port();
  EXPECT_EQ(LookupServer::Start(same, &error), nullptr);
  EXPECT_NE(error.find(std::to_string(first->Port())), std::string::npos) << error;
}

// A user's table wins over the data's own Wubi 98 codes (the packaged
// table's, when it was installed at build time): for the characters, and for
// the words, without mixing the two.
TEST(LookupServerStart, Wubi98TableGivenByPathFillsField5) {
  const auto table = TempFile("wubi98.dict.yaml",
                              "# test table\n---\nname: wubi98\nversion: \"1\"\n...\n"
                              "五\tgg\t100\n五\tgghg\t50\n啊\tkbsk\t10\n第五\ttxga\t9\n");
  ServerOptions options = Hermetic();
  options.wubi98Path = table.string();
  std::string error;
  auto server = LookupServer::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;
  EXPECT_EQ(server->Wubi98Table(), table.string());
  const std::vector<std::string> wu = FieldsAsUtf8(Fetch(server->Port(), "/wubi/%CE%E5.htm").body);
  ASSERT_EQ(wu.size(), 6u);
  EXPECT_EQ(wu[4], "gghg 简gg");
  EXPECT_NE(wu[5].find("98版编码：gghg（全码）、gg（二级简码）<br>"), std::string::npos) << wu[5];
  EXPECT_NE(wu[5].find("第五 txgg/txga"), std::string::npos) << wu[5];
  EXPECT_NE(wu[5].find("十五 fggg/—"), std::string::npos) << wu[5];
  const std::vector<std::string> xing = FieldsAsUtf8(Fetch(server->Port(), "/wubi/%D0%D0.htm").body);
  ASSERT_EQ(xing.size(), 6u);
  EXPECT_EQ(xing[4], "98版码表未收此字");
}

TEST(LookupServerStop, StopsPromptlyWithAClientMidRequestAndIsIdempotent) {
  std::string error;
  auto server = LookupServer::Start(Hermetic(), &error);
  ASSERT_NE(server, nullptr) << error;
  const int port = server->Port();
  Connection stalled(port);
  ASSERT_TRUE(stalled.Send("GET /wubi/%CE"));
  Connection idle(port);
  ASSERT_TRUE(idle.Send(Get("/")));
  ASSERT_EQ(idle.Read().status, 200);

  const auto start = Clock::now();
  server->Stop();
  // Neither the 30 s request deadline nor the keep-alive time was waited out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  server->Stop();
  EXPECT_TRUE(stalled.ClosedByServer(std::chrono::seconds(1)));
  EXPECT_TRUE(idle.ClosedByServer(std::chrono::seconds(1)));
  Connection after(port);
  EXPECT_FALSE(after.connected() && after.Send(Get("/")) && after.Read().status == 200);
}

TEST(LookupServerStop, FinishesTheAnswerBeingWritten) {
  std::string error;
  auto server = LookupServer::Start(Hermetic(), &error);
  ASSERT_NE(server, nullptr) << error;
  const std::string picture = Fetch(server->Port(), "/wubis/%CE%E5.jpg").body;
  ASSERT_FALSE(picture.empty());
  // Far more answers than the socket buffers hold, none read yet: the
  // server is in the middle of writing one when it is told to stop.
  Connection c(server->Port());
  std::string burst;
  for (int i = 0; i < 3000; ++i) burst += Get("/wubis/%CE%E5.jpg");
  ASSERT_TRUE(c.Send(burst));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread stopper([&] { server->Stop(); });
  int whole = 0;
  for (;;) {
    const auto r = c.Read(false, std::chrono::seconds(2));
    if (r.status == 0) break;
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.body, picture) << "answer " << whole;
    ++whole;
  }
  stopper.join();
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, 3000);
  EXPECT_EQ(c.RestUntilClosed(std::chrono::seconds(1)), "") << "no piece of an answer after the last whole one";
}

// The standalone server as a process, its stdout and stderr captured.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extraArgs) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> args = {ZV_SERVER_EXE, "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, ZV_SERVER_EXE, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // The first line of stdout names the address, or the process ends.
    std::string printed;
    while (pid_ > 0 && printed.find('\n') == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) break;
      char b[256];
      const ssize_t n = ::read(out_, b, sizeof b);
      if (n <= 0) break;
      printed.append(b, static_cast<size_t>(n));
    }
    const size_t at = printed.find("http://127.0.0.1:");
    port_ = at == std::string::npos ? 0 : std::atoi(printed.c_str() + at + 17);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Sends `sig` and waits for the exit; the wait status, and how long the
  // process took to end.
  int Signal(int sig, Clock::duration* took) {
    const auto start = Clock::now();
    ::kill(pid_, sig);
    int status = -1;
    if (::waitpid(pid_, &status, 0) != pid_) status = -1;
    *took = Clock::now() - start;
    pid_ = 0;
    return status;
  }
  // Waits for the exit of a process that ends by itself.
  int Wait() {
    int status = -1;
    if (::waitpid(pid_, &status, 0) != pid_) status = -1;
    pid_ = 0;
    return status;
  }
  // Everything written to stderr; call after the process has ended.
  std::string Stderr() {
    std::string text;
    char b[4096];
    ssize_t n;
    while ((n = ::read(err_, b, sizeof b)) > 0) text.append(b, static_cast<size_t>(n));
    return text;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  int out_ = -1;
  int err_ = -1;
};

// On SIGTERM and SIGINT the server answers the request it holds, drops idle
// and half-sent requests, and exits 0 within a second.
TEST(StandaloneServer, StopSignalsEndItWithinASecond) {
  for (int sig : {SIGTERM, SIGINT}) {
    ServerProcess server({"--threads", "2"});
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(Fetch(server.port(), "/wubi/%CE%E5.htm").status, 200);
    Connection idle(server.port());
    ASSERT_TRUE(idle.Send(Get("/")));
    ASSERT_EQ(idle.Read().status, 200);
    Connection halfSent(server.port());
    ASSERT_TRUE(halfSent.Send("GET /wubi/%CE"));
    Connection busy(server.port());
    std::string burst;
    for (int i = 0; i < 3000; ++i) burst += Get("/wubis/%CE%E5.jpg");
    ASSERT_TRUE(busy.Send(burst));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    Clock::duration took{};
    const int status = server.Signal(sig, &took);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig << ", status " << status;
    EXPECT_LT(took, std::chrono::seconds(1)) << "signal " << sig;
    EXPECT_TRUE(idle.ClosedByServer(std::chrono::seconds(1)));
    EXPECT_TRUE(halfSent.ClosedByServer(std::chrono::seconds(1)));
    Connection after(server.port());
    EXPECT_FALSE(after.connected()) << "signal " << sig << ": no longer accepting";
  }
}

TEST(StandaloneServer, AccessLogHasOneLinePerRequestOnlyWhenAsked) {
  for (const bool logging : {true, false}) {
    ServerProcess server(logging ? std::vector<std::string>{"--access-log", "--threads", "1"}
                                 : std::vector<std::string>{});
    ASSERT_GT(server.port(), 0);
    Connection c(server.port());
    ASSERT_TRUE(c.Send(Get("/wubi/%CE%E5.htm") + Get("/wubis/%CE%E5.jpg", "HEAD") + Get("/x", "PUT")));
    const auto page = c.Read();
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(c.Read(true).status, 200);
    ASSERT_EQ(c.Read().status, 405);
    Connection bad(server.port());
    ASSERT_TRUE(bad.Send("GARBAGE\r\n\r\n"));
    ASSERT_EQ(bad.Read().status, 400);
    Clock::duration took{};
    server.Signal(SIGTERM, &took);

    std::vector<std::string> lines;
    std::istringstream err(server.Stderr());
    for (std::string line; std::getline(err, line);) {
      if (line.rfind("127.0.0.1 - - [", 0) == 0) lines.push_back(line);
    }
    if (!logging) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> ends = {
        "\"GET /wubi/%CE%E5.htm HTTP/1.1\" 200 " + std::to_string(page.body.size()),
        "\"HEAD /wubis/%CE%E5.jpg HTTP/1.1\" 200 0", "\"PUT /x HTTP/1.1\" 405 ",
        "\"-\" 400 "};
    for (size_t i = 0; i < ends.size(); ++i) {
      EXPECT_NE(lines[i].find(ends[i]), std::string::npos) << lines[i];
    }
  }
}

TEST(StandaloneServer, KeepsServingAtItsDescriptorLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need descriptors (UBSan reads memory it
  // checks through a pipe): out of them, they report errors that are not
  // the server's, and the sanitizer build stops on every report.
  GTEST_SKIP() << "runs in builds without the sanitizers";
#endif
  ServerProcess server({});
  ASSERT_GT(server.port(), 0);
  // A limit far below the connections held: accepting fails for want of
  // descriptors, and the connections beyond wait in the listen backlog.
  const rlimit low{64, 64};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &low, nullptr), 0);
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(std::make_unique<Connection>(server.port()));
    ASSERT_TRUE(held.back()->connected());
    ASSERT_TRUE(held.back()->Send("GET /wubi/%CE"));
  }
  Connection late(server.port());
  ASSERT_TRUE(late.connected());
  ASSERT_TRUE(late.Send(Get("/")));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The held connections go; their descriptors come free, and the client
  // that waited is served.
  held.clear();
  EXPECT_EQ(late.Read(false, std::chrono::seconds(10)).status, 200);
  EXPECT_EQ(Fetch(server.port(), "/").status, 200);
}

TEST(StandaloneServer, RefusesABadThreadCount) {
  for (const char* value : {"0", "-1", "two", "", "100000"}) {
    ServerProcess server({"--threads", value});
    EXPECT_EQ(server.port(), 0) << value;
    const int status = server.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << value;
    EXPECT_NE(server.Stderr().find("--threads"), std::string::npos) << value;
  }
}

}  // namespace
}  // namespace zivorna::server
