// The one libcurl transfer engine under both HTTP layers: a blocking HTTP
// exchange on the caller's thread, driven through a multi handle so that
// AbortAllTransfers() can wake it at once, with redirects followed here
// (not by libcurl) so that a refused redirect still yields its own response.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/curl_handles.h"
#include "platform/multi_pool.h"
#include "platform/transfer_request.h"
#include "text/text.h"

namespace zivorna::platform::internal {

class EasyOptions;

// One request/response exchange, redirects included. Each hop runs on a new
// easy handle (what outlives a hop lives in the multi handle's connection
// cache and in the cookie store). Not thread-safe: one thread at a time (the
// layers lock around it).
class Transfer {
 public:
  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Sends the request and waits until the final response's header block is
  // in. False when no response arrived (refused, unreachable, timed out,
  // aborted, certificate refused, unusable proxy, bad URL).
  bool Start(TransferRequest request);
  // Up to `size` body bytes, waiting for more when none are buffered; 0 at the
  // end of the body or once the transfer broke (after the bytes received
  // before the break have been delivered).
  size_t Read(std::uint8_t* out, size_t size);
  // Appends the rest of the body to `out`; false when the transfer broke.
  bool ReadAll(ByteSet& out);
  // The final response's header block: status line first, every line ending
  // "\r\n", an empty line last. Empty before a successful Start().
  [[nodiscard]] const std::string& RawHeaders() const { return finalHeaders_; }
  [[nodiscard]] bool Failed() const { return failed_; }
  [[nodiscard]] bool Finished() const { return done_; }

 private:
  // What the next hop sends. Set from the request at the start and changed
  // by each redirect followed.
  struct HopTarget {
    std::string url;
    std::string verb;
    bool sendsBody = false;
    // Still at the first hop's origin: caller-written credentials and
    // cookies go out only while this holds.
    bool sameOrigin = true;
  };
  // What the current hop has received and how far it got; every hop starts
  // from a fresh one.
  struct HopProgress {
    std::string headers;  // the current header block, lines ending "\r\n"
    bool inHeaderBlock = false;
    bool headersDone = false;  // the hop's final (non-1xx) block is complete
    int status = 0;
    std::optional<std::string> location;
    bool isRedirect = false;  // the hop is a redirect that will be followed
    std::string nextUrl;      // where it leads
    bool connected = false;   // the connection stands (send/receive limits apply)
    curl_off_t lastDown = 0;  // byte counts at the last progress call
    curl_off_t lastUp = 0;
  };

  static size_t HeaderThunk(char* data, size_t size, size_t count, void* self);
  static size_t WriteThunk(char* data, size_t size, size_t count, void* self);
  static int ProgressThunk(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                           curl_off_t ulNow);
  static int PrereqThunk(void* self, char* primaryIp, char* localIp, int primaryPort,
                         int localPort);

  size_t OnHeader(std::string_view line);
  size_t OnWrite(const char* data, size_t size);
  void OnHeadersComplete();
  void FollowRedirect();

  // A new easy handle set up for the current hop; false when a step fails
  // or the hop's proxy is unusable.
  bool ConfigureHop();
  void SetConnection(EasyOptions& options);
  void SetCallbacks(EasyOptions& options);
  void SetVerbAndBody(EasyOptions& options);
  void SetHeaderLines(EasyOptions& options, bool viaProxy);
  void SetProxy(EasyOptions& options, const ProxyChoice& proxy);
  void SetServerCredentials(EasyOptions& options);
  void SetTls(EasyOptions& options);
  void SetCookies(EasyOptions& options);

  void ReleaseEasy();
  bool StartHop();
  void Resume();
  void DetachFromMulti();
  void Finish(bool failed);
  void Pump(const std::function<bool()>& satisfied);
  void HandleMessages();
  bool IdleTooLong() const;
  void MarkActivity() { lastActivity_ = std::chrono::steady_clock::now(); }

  EasyHandle easy_;  // the current hop's handle
  HeaderList headerList_;  // the current hop's header lines; outlives easy_'s use of it
  std::optional<MultiLease> lease_;
  bool attached_ = false;

  TransferRequest request_;
  std::string origin_;  // scheme://host:port of the first hop
  int hopCount_ = 0;
  HopTarget target_;
  HopProgress hop_;

  std::string finalHeaders_;
  bool headersReady_ = false;

  std::vector<std::uint8_t> buffer_;
  size_t bufferPos_ = 0;
  bool paused_ = false;

  bool started_ = false;
  bool done_ = false;
  bool failed_ = false;

  std::chrono::steady_clock::time_point lastActivity_;
};

}  // namespace zivorna::platform::internal
