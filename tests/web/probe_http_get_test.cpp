// HttpGetBytes and ProbeNetwork against a recording connection layer.
#include <gtest/gtest.h>

#include "tests/support/bytes.h"
#include "tests/web/fake_layers.h"
#include "web/http_get.h"
#include "web/inet_fetch.h"
#include "web/probe.h"

namespace zivorna {
namespace {

using testing::Bytes;
using testing::FakeInternet;

// Each case uses a fresh FakeInternet, so its recorded calls start empty. The expected list shows
// handle 1 from OpenInternet feeding Connect, handle 2 feeding OpenRequest, and handle 3 being the
// request. The three handles are closed newest first, after a single ReadFile.
TEST(HttpGetBytesTest, CallSequenceAndArguments) {
  struct Case {
    const char* name;
    Text url;
    Text hostPort;
    Text path;
    std::uint32_t flags;
  };
  // Every plain GET is expected to carry reload and no-cache-write; only the https case adds the
  // secure flag.
  const std::uint32_t base = platform::kFlagReload | platform::kFlagNoCacheWrite;
  // The cases trace URL splitting: Pics.Example:8080 becomes pics.example:8080, so the host is
  // lowercased. The HTTPS scheme matches regardless of case and fills in port 443, and a bare host
  // gets port 80 and path "/". The path keeps its query and any non-ASCII bytes unchanged.
  const Case cases[] = {
      {"http", "http://Pics.Example:8080/wubis/\xCE\xE5.jpg", "pics.example:8080", "/wubis/\xCE\xE5.jpg", base},
      {"https default port", "HTTPS://pics.example/a?b=1", "pics.example:443", "/a?b=1",
       base | platform::kFlagSecure},
      {"root", "http://127.0.0.1", "127.0.0.1:80", "/", base},
  };
  for (const Case& c : cases) {
    FakeInternet net;
    net.body = Bytes("JPEG");
    EXPECT_EQ(HttpGetBytes(net, c.url), Bytes("JPEG")) << "case: " << c.name;
    const std::vector<std::string> expected = {
        "OpenInternet(type=1 proxy=null bypass=null flags=0)",
        "Connect(1 " + c.hostPort + " user=null password=null service=3 flags=0 context=0)",
        "OpenRequest(2 GET " + c.path + " HTTP/1.0 referrer=null context=0)",
        "SendRequest(3)",
        "ReadFile(3)",
        "Close(3)",
        "Close(2)",
        "Close(1)",
    };
    EXPECT_EQ(net.calls, expected) << "case: " << c.name;
    // The agent string is fixed; it does not depend on the URL.
    EXPECT_EQ(net.agent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)") << "case: " << c.name;
    EXPECT_EQ(net.requestFlags, c.flags) << "case: " << c.name;
    // Only an Accept header is sent, ended by the blank CRLF line, and a GET sends no body.
    EXPECT_EQ(net.sentHeaders, "Accept: */*\r\n\r\n") << "case: " << c.name;
    EXPECT_TRUE(net.sentBody.empty()) << "case: " << c.name;
  }
}

// Each of these URLs must be refused before OpenInternet, so net.calls stays empty. Ports are
// accepted only from 1 to 65535, so 0 and 65536 fail, and "8o" fails because it has a letter.
TEST(HttpGetBytesTest, UrlsThatCannotBeRequestedMakeNoCall) {
  struct Case {
    const char* url;
    const char* reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"pics.example/a.jpg", "no scheme"},
      {"ftp://pics.example/a.jpg", "another scheme"},
      {"http:///a.jpg", "empty host"},
      {"http://pics.example:/a.jpg", "empty port"},
      {"http://pics.example:0/a.jpg", "port 0"},
      {"http://pics.example:65536/a.jpg", "port too large"},
      {"http://pics.example:8o/a.jpg", "port not a number"},
      {"http://pics.example?q=1", "query straight after the host"},
      {"http://user@pics.example/", "user information"},
  };
  for (const Case& c : cases) {
    FakeInternet net;
    EXPECT_TRUE(HttpGetBytes(net, c.url).empty()) << "case: " << c.reason;
    EXPECT_TRUE(net.calls.empty()) << "case: " << c.reason;
  }
}

// Failing at step N must close exactly the handles opened before it, newest first. A failing open
// closes nothing, while a failing send closes 3, then 2, then 1.
TEST(HttpGetBytesTest, FailuresCloseWhatWasOpened) {
  struct Case {
    const char* name;
    bool failOpen, failConnect, failRequest, failSend;
    std::vector<std::string> closes;
  };
  const Case cases[] = {
      {"open", true, false, false, false, {}},
      {"connect", false, true, false, false, {"Close(1)"}},
      {"request", false, false, true, false, {"Close(2)", "Close(1)"}},
      {"send", false, false, false, true, {"Close(3)", "Close(2)", "Close(1)"}},
  };
  for (const Case& c : cases) {
    FakeInternet net;
    net.failOpen = c.failOpen;
    net.failConnect = c.failConnect;
    net.failRequest = c.failRequest;
    // sendResult is what the fake's SendRequest reports, so a failing send is its negation.
    net.sendResult = !c.failSend;
    // A body is present, so an empty result shows that nothing was read after the failure.
    net.body = Bytes("must not be read");
    EXPECT_TRUE(HttpGetBytes(net, "http://pics.example/a.jpg").empty()) << "case: " << c.name;
    std::vector<std::string> closes;
    // Only the Close calls are compared, so the check holds whatever else was recorded.
    for (const std::string& call : net.calls) {
      if (call.starts_with("Close")) closes.push_back(call);
    }
    EXPECT_EQ(closes, c.closes) << "case: " << c.name;
  }
}

// The fake stops after 3000 of its 5000 bytes. The result is those 3000 bytes, not an empty
// vector, so a read error keeps partial data.
TEST(HttpGetBytesTest, ReadFailureKeepsTheBytesReadSoFar) {
  FakeInternet net;
  net.body = ByteSet(5000, 0xAB);
  net.failReadAfter = 3000;
  EXPECT_EQ(HttpGetBytes(net, "http://pics.example/a.jpg"), ByteSet(3000, 0xAB));
}

// SetProbeUrl changes what later ProbeUrl calls return. That is why the other probe tests set the
// URL themselves instead of relying on the default.
TEST(ProbeTest, DefaultsAndSetting) {
  EXPECT_EQ(ProbeUrl(), "http://www.baidu.com/");
  EXPECT_EQ(ProbeMarker(), Bytes("\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B"));
  SetProbeUrl("http://127.0.0.1:9/");
  EXPECT_EQ(ProbeUrl(), "http://127.0.0.1:9/");
}

// The probe reports reachable only when the marker's exact 12-byte sequence appears somewhere in
// the body. Other bytes meant as the same text, or the marker's first 11 bytes alone, do not
// count.
TEST(ProbeTest, MarkerInTheBody) {
  const std::string marker = "\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B";
  struct Case {
    const char* name;
    std::string body;
    bool reachable;
  };
  const Case cases[] = {
      {"UTF-8 in visible text", "<html><input value=\"" + marker + "\"></html>", true},
      {"inside a script", "<script>var s='" + marker + "';</script>", true},
      {"across a read boundary", std::string(1020, 'x') + marker, true},
      {"only in GBK", "<html>\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2</html>", false},
      {"cut short", marker.substr(0, 11), false},
      {"empty", "", false},
  };
  // The local URL only has to be recorded; the fake answers regardless.
  SetProbeUrl("http://127.0.0.1:9/");
  for (const Case& c : cases) {
    FakeInternet net;
    net.body = Bytes(c.body);
    EXPECT_EQ(ProbeNetwork(net), c.reachable) << "case: " << c.name;
  }
}

// The probe uses different settings from HttpGetBytes. It opens direct with the default agent and
// uses the need-file and ignore-redirect-to-https flags instead of no-cache-write. Its headers add
// a Referer equal to the probe URL and have no trailing blank line.
TEST(ProbeTest, PlainGetOfTheProbeUrlEveryTime) {
  SetProbeUrl("http://127.0.0.1:9/");
  FakeInternet net;
  net.body = Bytes("\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B");
  EXPECT_TRUE(ProbeNetwork(net));
  EXPECT_EQ(net.agent, DefaultUserAgent);
  EXPECT_EQ(net.accessType, platform::kInternetOpenTypeDirect);
  EXPECT_EQ(net.requestFlags,
            platform::kFlagReload | platform::kFlagNeedFile | platform::kFlagIgnoreRedirectToHttps);
  EXPECT_EQ(net.verb, "GET");
  EXPECT_EQ(net.sentHeaders,
            "Referer: http://127.0.0.1:9/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded");
  // A second probe asks again (the fake's body is used up, so it now fails).
  EXPECT_FALSE(ProbeNetwork(net));
  // Two SendRequest calls show that the second probe repeats the request rather than reusing the
  // first answer.
  EXPECT_EQ(std::count(net.calls.begin(), net.calls.end(), "SendRequest(3)"), 2);
}

}  // namespace
}  // namespace zivorna
