#include "platform/curl_transfer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/curl_global.h"
#include "platform/http_settings.h"
#include "platform/transfers.h"
#include "platform/url_parts.h"

namespace zivorna::platform::internal {

// Sets options on one easy handle and remembers whether every one was taken,
// so that a hop's set-up reads as a list of options with one check at its
// end.
class EasyOptions {
 public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}
  template <typename T>
  void Set(CURLoption option, T value) {
    ok_ = ok_ && curl_easy_setopt(easy_, option, value) == CURLE_OK;
  }
  void Fail() { ok_ = false; }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  CURL* easy_;
  bool ok_ = true;
};

namespace {

// libcurl's receive buffer per transfer; larger than its 16 KiB default so a
// big body takes fewer callbacks.
constexpr long kReceiveBufferBytes = 64 * 1024;
// Unread body bytes at which the transfer pauses until the reader catches up;
// together with TCP flow control this bounds the memory of a slow reader.
constexpr size_t kPauseAboveBytes = 2 * 1024 * 1024;
// A response header block larger than this ends the transfer as failed; it
// protects against a peer that streams header lines forever.
constexpr size_t kMaxHeaderBlockBytes = 1024 * 1024;
// Longest single wait in the poll loop. AbortAllTransfers() wakes the wait at
// once; the bound only caps how stale the idle-time check can get.
constexpr int kPollMs = 100;

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The Content-Length of a raw header block, when it has a well-formed one.
std::optional<std::uint64_t> AnnouncedLength(std::string_view block) {
  size_t pos = 0;
  while ((pos = block.find("\r\n", pos)) != std::string_view::npos) {
    pos += 2;
    const size_t end = block.find("\r\n", pos);
    const std::string_view line = block.substr(pos, end == std::string_view::npos ? end : end - pos);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !EqualsIgnoreCase(TrimSpacesAndTabs(line.substr(0, colon)), "Content-Length")) {
      continue;
    }
    const std::string_view digits = TrimSpacesAndTabs(line.substr(colon + 1));
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
  }
  return std::nullopt;
}

}  // namespace

Transfer::Transfer() { EnsureCurlReady(); }

Transfer::~Transfer() {
  ReleaseEasy();
  lease_.reset();
}

void Transfer::ReleaseEasy() {
  DetachFromMulti();
  easy_.reset();
}

bool Transfer::Start(TransferRequest request) {
  if (started_) return false;
  started_ = true;
  request_ = std::move(request);
  const std::optional<UrlParts> parts = ParseUrl(request_.url);
  if (!parts || TransfersAborted()) {
    Finish(true);
    return false;
  }
  origin_ = parts->origin;
  target_ = {request_.url, request_.verb, request_.sendBody, true};
  lease_.emplace();
  if (lease_->get() == nullptr || !StartHop()) {
    Finish(true);
    return false;
  }
  Pump([this] { return headersReady_; });
  return headersReady_;
}

bool Transfer::StartHop() {
  hop_ = HopProgress{};
  MarkActivity();
  if (!ConfigureHop()) return false;
  if (curl_multi_add_handle(lease_->get(), easy_.get()) != CURLM_OK) return false;
  attached_ = true;
  return true;
}

bool Transfer::ConfigureHop() {
  const std::optional<UrlParts> parts = ParseUrl(target_.url);
  if (!parts) return false;
  ProxyChoice proxy;
  if (request_.proxyFor) proxy = request_.proxyFor(parts->scheme, parts->host);
  if (proxy.kind == ProxyChoice::Kind::kUnusable) return false;

  ReleaseEasy();
  easy_.reset(curl_easy_init());
  if (!easy_) return false;
  EasyOptions options(easy_.get());
  SetConnection(options);
  SetCallbacks(options);
  SetVerbAndBody(options);
  SetHeaderLines(options, proxy.kind == ProxyChoice::Kind::kProxy);
  SetProxy(options, proxy);
  SetServerCredentials(options);
  SetTls(options);
  SetCookies(options);
  return options.ok();
}

void Transfer::SetConnection(EasyOptions& options) {
  options.Set(CURLOPT_URL, target_.url.c_str());
  options.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.Set(CURLOPT_PATH_AS_IS, 1L);
  options.Set(CURLOPT_NOSIGNAL, 1L);
  options.Set(CURLOPT_HTTP_VERSION, request_.http10 ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                                                    : static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Redirects are followed hop by hop here, not by libcurl.
  options.Set(CURLOPT_FOLLOWLOCATION, 0L);
  options.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  options.Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  options.Set(CURLOPT_CONNECTTIMEOUT_MS, request_.timeouts.connectMs);
  options.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void Transfer::SetCallbacks(EasyOptions& options) {
  options.Set(CURLOPT_HEADERFUNCTION, &Transfer::HeaderThunk);
  options.Set(CURLOPT_HEADERDATA, this);
  options.Set(CURLOPT_WRITEFUNCTION, &Transfer::WriteThunk);
  options.Set(CURLOPT_WRITEDATA, this);
  options.Set(CURLOPT_NOPROGRESS, 0L);
  options.Set(CURLOPT_XFERINFOFUNCTION, &Transfer::ProgressThunk);
  options.Set(CURLOPT_XFERINFODATA, this);
  options.Set(CURLOPT_PREREQFUNCTION, &Transfer::PrereqThunk);
  options.Set(CURLOPT_PREREQDATA, this);
}

void Transfer::SetVerbAndBody(EasyOptions& options) {
  // A body goes out with its length whatever the verb, so a "GET" with a
  // body is sent as GET with Content-Length and the bytes.
  static const char kNoBytes[] = "";
  const std::string& verb = target_.verb;
  if (verb == "HEAD" && !target_.sendsBody) {
    options.Set(CURLOPT_NOBODY, 1L);
  } else if (target_.sendsBody) {
    options.Set(CURLOPT_POST, 1L);
    options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    options.Set(CURLOPT_POSTFIELDS, request_.body.empty()
                                        ? kNoBytes
                                        : reinterpret_cast<const char*>(request_.body.data()));
    if (verb != "POST") options.Set(CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else {
    options.Set(CURLOPT_HTTPGET, 1L);
    if (verb != "GET") options.Set(CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
}

void Transfer::SetHeaderLines(EasyOptions& options, bool viaProxy) {
  // The caller's lines, each replacing libcurl's line of that name, and
  // removals of the lines libcurl would add on its own, so only Host,
  // Content-Length, the User-Agent and automatic cookies go out unasked.
  // Credentials and cookies written by the caller stay with the first origin.
  headerList_.reset();
  auto has = [&](std::string_view name) {
    return std::any_of(request_.headers.begin(), request_.headers.end(),
                       [&](const HeaderLine& h) { return EqualsIgnoreCase(h.name, name); });
  };
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headerList_.get(), line.c_str());
    if (next == nullptr) {
      options.Fail();  // the list so far stays owned
    } else {
      (void)headerList_.release();
      headerList_.reset(next);
    }
  };
  for (const HeaderLine& h : request_.headers) {
    if (!target_.sameOrigin &&
        (EqualsIgnoreCase(h.name, "Authorization") || EqualsIgnoreCase(h.name, "Cookie"))) {
      continue;
    }
    // "Name;" is libcurl's way to send a header with an empty value ("Name:"
    // would remove it).
    append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  if (!has("Accept")) append("Accept:");
  if (!has("Expect")) append("Expect:");
  if (target_.sendsBody && !has("Content-Type")) append("Content-Type:");
  if (viaProxy && !has("Proxy-Connection")) append("Proxy-Connection:");
  options.Set(CURLOPT_HTTPHEADER, headerList_.get());
  if (!request_.userAgent.empty()) options.Set(CURLOPT_USERAGENT, request_.userAgent.c_str());
}

void Transfer::SetProxy(EasyOptions& options, const ProxyChoice& proxy) {
  // An explicit empty proxy also keeps libcurl from reading proxy variables
  // from the environment.
  if (proxy.kind != ProxyChoice::Kind::kProxy) {
    options.Set(CURLOPT_PROXY, "");
    return;
  }
  const std::string server = "http://" + proxy.server;
  options.Set(CURLOPT_PROXY, server.c_str());
  if (const std::optional<Credentials>& credentials = request_.proxyCredentials) {
    options.Set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    options.Set(CURLOPT_PROXYUSERNAME, credentials->user.c_str());
    options.Set(CURLOPT_PROXYPASSWORD, credentials->password.c_str());
  }
}

void Transfer::SetServerCredentials(EasyOptions& options) {
  const std::optional<Credentials>& credentials = request_.serverCredentials;
  if (!credentials || !target_.sameOrigin) return;
  options.Set(CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
  options.Set(CURLOPT_USERNAME, credentials->user.c_str());
  options.Set(CURLOPT_PASSWORD, credentials->password.c_str());
}

void Transfer::SetTls(EasyOptions& options) {
  options.Set(CURLOPT_SSL_VERIFYPEER, request_.verifyPeer ? 1L : 0L);
  options.Set(CURLOPT_SSL_VERIFYHOST, request_.verifyHost ? 2L : 0L);
  if (const std::shared_ptr<const std::string> bundle = TrustedCaBundle()) {
    curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_COPY};
    options.Set(CURLOPT_CAINFO_BLOB, &blob);
  }
}

void Transfer::SetCookies(EasyOptions& options) {
  if (request_.cookieStore == nullptr) return;
  options.Set(CURLOPT_SHARE, request_.cookieStore);
  options.Set(CURLOPT_COOKIEFILE, "");  // the cookie engine on, with no file to read
}

void Transfer::DetachFromMulti() {
  if (attached_ && lease_) curl_multi_remove_handle(lease_->get(), easy_.get());
  attached_ = false;
}

void Transfer::Finish(bool failed) {
  done_ = true;
  failed_ = failed;
  paused_ = false;
  ReleaseEasy();
  // Hand the multi handle (and the connection it now caches) back at once.
  lease_.reset();
}

void Transfer::Resume() {
  if (!paused_ || !attached_) return;
  paused_ = false;
  if (curl_easy_pause(easy_.get(), CURLPAUSE_CONT) != CURLE_OK) Finish(true);
}

void Transfer::Pump(const std::function<bool()>& satisfied) {
  MarkActivity();
  while (!done_ && !satisfied()) {
    if (TransfersAborted()) {
      Finish(true);
      return;
    }
    int running = 0;
    if (curl_multi_perform(lease_->get(), &running) != CURLM_OK) {
      Finish(true);
      return;
    }
    HandleMessages();
    if (done_ || satisfied()) return;
    if (IdleTooLong()) {
      Finish(true);
      return;
    }
    if (curl_multi_poll(lease_->get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      Finish(true);
      return;
    }
  }
}

void Transfer::HandleMessages() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(lease_->get(), &left)) {
    if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_.get()) continue;
    const CURLcode result = msg->data.result;
    DetachFromMulti();
    if (result == CURLE_OK && hop_.isRedirect) {
      FollowRedirect();
      return;
    }
    Finish(result != CURLE_OK || !headersReady_);
    return;
  }
}

void Transfer::FollowRedirect() {
  ++hopCount_;
  const int status = hop_.status;
  // 303 turns every verb but HEAD into GET; 301 and 302 turn POST into GET
  // as browsers do; 307 and 308 repeat the request as it was.
  if ((status == 303 && target_.verb != "HEAD") ||
      ((status == 301 || status == 302) && target_.verb == "POST")) {
    target_.verb = "GET";
    target_.sendsBody = false;
  }
  const std::optional<UrlParts> next = ParseUrl(hop_.nextUrl);
  target_.sameOrigin = target_.sameOrigin && next && next->origin == origin_;
  target_.url = hop_.nextUrl;
  if (!StartHop()) Finish(true);
}

bool Transfer::IdleTooLong() const {
  // Until the connection stands, libcurl's connect time-out applies.
  if (!hop_.connected) return false;
  const bool sending = target_.sendsBody && !hop_.inHeaderBlock && !hop_.headersDone &&
                       hop_.lastUp < static_cast<curl_off_t>(request_.body.size());
  const long limitMs = sending ? request_.timeouts.sendMs : request_.timeouts.receiveMs;
  return std::chrono::steady_clock::now() - lastActivity_ > std::chrono::milliseconds(limitMs);
}

size_t Transfer::Read(std::uint8_t* out, size_t size) {
  if (size == 0 || !started_) return 0;
  if (bufferPos_ == buffer_.size()) {
    buffer_.clear();
    bufferPos_ = 0;
    if (done_) return 0;
    Resume();
    Pump([this] { return bufferPos_ < buffer_.size(); });
    if (bufferPos_ == buffer_.size()) return 0;
  }
  const size_t n = std::min(size, buffer_.size() - bufferPos_);
  std::memcpy(out, buffer_.data() + bufferPos_, n);
  bufferPos_ += n;
  return n;
}

bool Transfer::ReadAll(ByteSet& out) {
  if (!started_) return false;
  // Room for the announced length up front spares the copies of repeated
  // growth; the cap keeps a false announcement from reserving without bound.
  constexpr std::uint64_t kMaxReserveBytes = 128u << 20;
  if (const std::optional<std::uint64_t> announced = AnnouncedLength(finalHeaders_)) {
    out.reserve(out.size() + static_cast<size_t>(std::min(*announced, kMaxReserveBytes)));
  }
  for (;;) {
    out.insert(out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(bufferPos_), buffer_.end());
    buffer_.clear();
    bufferPos_ = 0;
    if (done_) return !failed_;
    Resume();
    Pump([this] { return !buffer_.empty(); });
  }
}

size_t Transfer::HeaderThunk(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->OnHeader(std::string_view(data, size * count));
}

size_t Transfer::WriteThunk(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->OnWrite(data, size * count);
}

int Transfer::ProgressThunk(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  auto* t = static_cast<Transfer*>(self);
  if (TransfersAborted()) return 1;
  if (dlNow != t->hop_.lastDown || ulNow != t->hop_.lastUp) {
    t->hop_.lastDown = dlNow;
    t->hop_.lastUp = ulNow;
    t->MarkActivity();
  }
  return 0;
}

int Transfer::PrereqThunk(void* self, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(self);
  t->hop_.connected = true;
  t->MarkActivity();
  return CURL_PREREQFUNC_OK;
}

size_t Transfer::OnHeader(std::string_view line) {
  MarkActivity();
  // Trailers and anything after the final header block are not part of it.
  if (headersReady_ || hop_.headersDone) return line.size();
  std::string_view content = line;
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.remove_suffix(1);
  }
  if (content.size() >= 5 && content.substr(0, 5) == "HTTP/") {
    // A status line starts a new block (after a 1xx block, for one).
    hop_.headers.assign(content);
    hop_.headers += "\r\n";
    hop_.inHeaderBlock = true;
    hop_.location.reset();
    hop_.status = 0;
    const size_t space = content.find(' ');
    if (space != std::string_view::npos) {
      for (size_t i = space + 1; i < content.size() && i < space + 4; ++i) {
        if (content[i] < '0' || content[i] > '9') break;
        hop_.status = hop_.status * 10 + (content[i] - '0');
      }
    }
    return line.size();
  }
  if (!hop_.inHeaderBlock) return line.size();
  if (content.empty()) {
    hop_.headers += "\r\n";
    hop_.inHeaderBlock = false;
    if (hop_.status >= 100 && hop_.status < 200) return line.size();  // interim; the real one follows
    OnHeadersComplete();
    return line.size();
  }
  if (hop_.headers.size() + content.size() > kMaxHeaderBlockBytes) return 0;  // fails the transfer
  hop_.headers.append(content);
  hop_.headers += "\r\n";
  const size_t colon = content.find(':');
  if (colon != std::string_view::npos &&
      EqualsIgnoreCase(TrimSpacesAndTabs(content.substr(0, colon)), "Location")) {
    hop_.location = std::string(TrimSpacesAndTabs(content.substr(colon + 1)));
  }
  return line.size();
}

void Transfer::OnHeadersComplete() {
  hop_.headersDone = true;
  if (request_.followRedirects && IsRedirectStatus(hop_.status) && hop_.location &&
      hopCount_ < request_.maxRedirects) {
    const std::optional<UrlParts> from = ParseUrl(target_.url);
    const std::optional<std::string> targetUrl = ResolveLocation(target_.url, *hop_.location);
    const std::optional<UrlParts> to = targetUrl ? ParseUrl(*targetUrl) : std::nullopt;
    if (from && to) {
      const bool allowed =
          from->scheme == to->scheme ||
          (from->scheme == "http" && to->scheme == "https" && request_.allowHttpToHttps) ||
          (from->scheme == "https" && to->scheme == "http" && request_.allowHttpsToHttp);
      if (allowed) {
        hop_.isRedirect = true;
        hop_.nextUrl = *targetUrl;
        return;
      }
    }
  }
  // Not followed (or not a redirect): this is the final response.
  finalHeaders_ = hop_.headers;
  headersReady_ = true;
}

size_t Transfer::OnWrite(const char* data, size_t size) {
  MarkActivity();
  if (hop_.isRedirect) return size;  // the body of a redirect being followed
  if (buffer_.size() - bufferPos_ >= kPauseAboveBytes) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  buffer_.insert(buffer_.end(), data, data + size);
  return size;
}

}  // namespace zivorna::platform::internal
