// Recording fakes of the two platform layers. Each records the calls it
// receives, in order, as short readable lines, and plays back a scripted
// response, so tests can compare whole call sequences.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/internet.h"
#include "platform/request_object.h"
#include "text/text.h"

namespace zivorna::testing {

// An absent text shows as null and a present one is quoted, so an empty string ('') stays distinct
// from no string in the logged line.
inline std::string Show(const std::optional<Text>& text) { return text ? "'" + *text + "'" : "null"; }
// Raw bytes, embedded zeros included, so byte bodies compare exactly in the log.
inline std::string Show(const ByteSet& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The connection layer. Handles: internet 1, connection 2, request 3.
class FakeInternet : public platform::Internet {
 public:
  // --- script ---
  bool failOpen = false, failConnect = false, failRequest = false;
  // SendRequest returns this as is; the headers and body it was given are recorded either way.
  bool sendResult = true;
  ByteSet body;                             // handed out by ReadFile
  // The default leaves the caller's buffer size as the only cap; set it lower to force several
  // short reads.
  std::uint32_t maxPerRead = 0xFFFFFFFFu;   // a read delivers at most this many
  std::optional<std::size_t> failReadAfter; // reads fail once this many bytes went out
  Text responseHeaders;                     // delivered by QueryInfo
  bool failQuery = false;

  // --- record ---
  std::vector<std::string> calls;
  Text agent;
  int accessType = 0;
  std::optional<Text> proxyList, proxyBypass;
  // Starts at 99, not 0, so a recorded flags value of 0 differs from the untouched field.
  std::uint32_t openFlags = 99;
  Text host;
  int port = 0;
  Text verb, path, version;
  std::uint32_t requestFlags = 0;
  Text sentHeaders;
  ByteSet sentBody;
  std::vector<std::uint32_t> readSizes;
  std::uint32_t queryBufferSize = 0;

  // Returns handle 1, or 0 when failOpen is set; 0 is the failure result of each handle-making
  // method here.
  platform::InetHandle OpenInternet(const Text& a, int type, const std::optional<Text>& list,
                                    const std::optional<Text>& bypass, std::uint32_t flags) override {
    agent = a;
    accessType = type;
    proxyList = list;
    proxyBypass = bypass;
    openFlags = flags;
    calls.push_back("OpenInternet(type=" + std::to_string(type) + " proxy=" + Show(list) +
                    " bypass=" + Show(bypass) + " flags=" + std::to_string(flags) + ")");
    return failOpen ? 0 : 1;
  }
  // Logs the handle it was given, so the log shows whether the caller chains 1, then 2, then 3
  // through the calls.
  platform::InetHandle Connect(platform::InetHandle internet, const Text& h, int p,
                               const std::optional<Text>& user, const std::optional<Text>& password,
                               int service, std::uint32_t flags, std::uintptr_t context) override {
    host = h;
    port = p;
    calls.push_back("Connect(" + std::to_string(internet) + " " + h + ":" + std::to_string(p) +
                    " user=" + Show(user) + " password=" + Show(password) + " service=" +
                    std::to_string(service) + " flags=" + std::to_string(flags) + " context=" +
                    std::to_string(context) + ")");
    return failConnect ? 0 : 2;
  }
  platform::InetHandle OpenRequest(platform::InetHandle connection, const Text& v, const Text& p,
                                   const Text& ver, const std::optional<Text>& referrer,
                                   std::uint32_t flags, std::uintptr_t context) override {
    verb = v;
    path = p;
    version = ver;
    requestFlags = flags;
    calls.push_back("OpenRequest(" + std::to_string(connection) + " " + v + " " + p + " " + ver +
                    " referrer=" + Show(referrer) + " context=" + std::to_string(context) + ")");
    return failRequest ? 0 : 3;
  }
  bool SendRequest(platform::InetHandle request, const Text& headers, const ByteSet& b) override {
    sentHeaders = headers;
    sentBody = b;
    calls.push_back("SendRequest(" + std::to_string(request) + ")");
    return sendResult;
  }
  // Hands out body in order from delivered_. Each read gives min(toRead, maxPerRead, bytes left
  // below the limit). A 10-byte body with maxPerRead 4 and a 4096 buffer gives 4, 4, 2, then 0,
  // which returns false. With failReadAfter 6 the reads give 4, 2, then false.
  bool ReadFile(platform::InetHandle request, std::uint8_t* buffer, std::uint32_t toRead,
                std::uint32_t* read) override {
    readSizes.push_back(toRead);
    // Compared with the last logged call, so consecutive reads on one handle log once. readSizes
    // still records every requested size.
    if (calls.empty() || calls.back() != "ReadFile(" + std::to_string(request) + ")") {
      calls.push_back("ReadFile(" + std::to_string(request) + ")");  // a run of reads logs once
    }
    std::size_t limit = body.size();
    if (failReadAfter) limit = std::min(limit, *failReadAfter);
    const std::size_t n = std::min<std::size_t>({toRead, maxPerRead, limit - delivered_});
    if (n > 0) std::memcpy(buffer, body.data() + delivered_, n);
    delivered_ += n;
    *read = static_cast<std::uint32_t>(n);
    return n > 0;
  }
  // Acts like a sized-buffer query. It fails when the text plus its NUL exceeds *length; otherwise
  // it copies, terminates and sets *length to the length without the NUL. A 5-byte text needs a
  // *length of at least 6, and queryBufferSize keeps the size the caller offered.
  bool QueryInfo(platform::InetHandle request, std::uint32_t infoLevel, char* buffer,
                 std::uint32_t* length, std::uint32_t* index) override {
    queryBufferSize = *length;
    calls.push_back("QueryInfo(" + std::to_string(request) + " level=" + std::to_string(infoLevel) +
                    " index=" + (index ? "set" : "null") + ")");
    if (failQuery || responseHeaders.size() + 1 > *length) return false;
    std::memcpy(buffer, responseHeaders.data(), responseHeaders.size());
    buffer[responseHeaders.size()] = '\0';
    *length = static_cast<std::uint32_t>(responseHeaders.size());
    return true;
  }
  // Always succeeds, and logs each handle so the order of closes is visible.
  bool CloseHandle(platform::InetHandle handle) override {
    calls.push_back("Close(" + std::to_string(handle) + ")");
    return true;
  }

 private:
  // Bytes of body handed out so far. It is never reset, so one fake serves a single pass through
  // its body.
  std::size_t delivered_ = 0;
};

// The request-object layer. Objects and the factory share one log; texts
// crossing the seam are logged in GBK (converted back from UTF-16).
class FakeRequestObject : public platform::RequestObject {
 public:
  // Keeps a reference to the factory's log, so that log must outlive every object. The destructor
  // logs Release when the last shared owner lets go.
  explicit FakeRequestObject(std::vector<std::string>& log) : log_(log) {}
  ~FakeRequestObject() override { log_.push_back("Release"); }

  // --- script ---
  std::optional<ByteSet> responseBody = ByteSet();
  // Both default to empty values rather than nullopt, so Send succeeds and the reads return empty.
  // A nullopt responseBody makes both Send overloads fail.
  std::optional<std::u16string> responseHeaders = std::u16string();

  // --- record ---
  std::function<void(const std::u16string& url)> onOpen;  // sees the raw UTF-16

  bool SetTimeouts(int a, int b, int c, int d) override {
    log_.push_back("SetTimeouts(" + std::to_string(a) + "," + std::to_string(b) + "," +
                   std::to_string(c) + "," + std::to_string(d) + ")");
    return true;
  }
  bool SetProxy(int setting, const std::u16string& server) override {
    log_.push_back("SetProxy(" + std::to_string(setting) + "," + Gbk(server) + ")");
    return true;
  }
  bool SetCredentials(const std::u16string& user, const std::u16string& password,
                      int flags) override {
    log_.push_back("SetCredentials(" + Gbk(user) + "," + Gbk(password) + "," +
                   std::to_string(flags) + ")");
    return true;
  }
  // onOpen runs before anything is logged and sees the URL before any conversion back to GBK.
  bool Open(const std::u16string& verb, const std::u16string& url, bool async) override {
    if (onOpen) onOpen(url);
    log_.push_back("Open(" + Gbk(verb) + "," + Gbk(url) + "," + (async ? "true" : "false") + ")");
    return true;
  }
  bool SetOption(int option, int value) override {
    log_.push_back("SetOption(" + std::to_string(option) + "," + std::to_string(value) + ")");
    return true;
  }
  // Logs the call even when it fails. An empty name, as a header line without a colon produces,
  // returns false.
  bool SetRequestHeader(const std::u16string& name, const std::u16string& value) override {
    log_.push_back("SetRequestHeader(" + Gbk(name) + "," + Gbk(value) + ")");
    return !name.empty();
  }
  // The result follows responseBody, so with nullopt the call fails after logging its body.
  bool Send(const std::u16string& body) override {
    log_.push_back("Send(text:" + Gbk(body) + ")");
    return responseBody.has_value();
  }
  bool Send(const ByteSet& body) override {
    log_.push_back("Send(bytes:" + Show(body) + ")");
    return responseBody.has_value();
  }
  std::optional<ByteSet> ResponseBody() override {
    log_.push_back("ResponseBody");
    return responseBody;
  }
  std::optional<std::u16string> GetAllResponseHeaders() override {
    log_.push_back("GetAllResponseHeaders");
    return responseHeaders;
  }

 private:
  // Converts to GBK so logged lines compare against the narrow Text the caller passed in.
  static std::string Gbk(const std::u16string& s) { return platform::Utf16ToGbk(s); }
  std::vector<std::string>& log_;
};

class FakeRequestObjects : public platform::RequestObjects {
 public:
  // --- script ---
  bool beginResult = true;
  // Create still logs its call, then returns null.
  bool failCreate = false;
  // Called on each object made, before it is handed out.
  std::function<void(FakeRequestObject&)> prepare;

  // --- record ---
  std::vector<std::string> log;
  // Weak, so it does not keep the object alive; it expires once the code under test drops its last
  // reference.
  std::weak_ptr<FakeRequestObject> last;

  bool Begin() override {
    log.push_back("Begin");
    return beginResult;
  }
  void End() override { log.push_back("End"); }
  // Logs the prog id, then builds an object sharing this log and runs prepare, so scripted
  // responses are in place before the caller uses the object.
  std::shared_ptr<platform::RequestObject> Create(const std::u16string& progId) override {
    log.push_back("Create(" + platform::Utf16ToGbk(progId) + ")");
    if (failCreate) return nullptr;
    auto object = std::make_shared<FakeRequestObject>(log);
    if (prepare) prepare(*object);
    last = object;
    return object;
  }
};

}  // namespace zivorna::testing
