// The server's HTTP decisions without sockets: which answer a request head
// gets, the response head written for it, entity tags and If-None-Match,
// absolute-form targets, over-long heads, and the access log line.
#include "server/http_answer.h"

#include <gtest/gtest.h>

#include "content/wubi_data.h"
#include "pictures/glyph_picture.h"
#include "pictures/outline_data.h"

namespace zivorna::server {

// The server's tests reach into the layers it serves from.
using namespace zivorna::content;   // NOLINT
using namespace zivorna::pictures;  // NOLINT
using namespace zivorna::wubi;      // NOLINT
namespace {

// The content is loaded from the default data and font paths on first use and reused by every test
// in the process. It is never deleted, so the reference stays valid for the whole run. A failed
// load throws runtime_error carrying the loader's message, which fails whichever test asks first.
LookupContent& Content() {
  static LookupContent* content = [] {
    std::string error;
    auto data = WubiData::Load(DefaultDataPath(), &error);
    auto painter = GlyphPainter::Create(DefaultFontPath(), &error);
    if (!data || !painter) throw std::runtime_error(error);
    return new LookupContent(std::move(data), nullptr, std::move(painter));
  }();
  return *content;
}

// Only the method and target are set. The cases below change one other field at a time, so they
// take RequestHead's defaults to be an HTTP/1.1 keep-alive request with one Host line and no body.
RequestHead Request(std::string_view method, std::string_view target) {
  RequestHead r;
  r.method = method;
  r.target = target;
  return r;
}

// The columns are the status, whether the body is sent, whether the connection closes, and whether
// Allow is sent. HEAD never sends a body, not even for a refusal. Malformed targets, Host errors
// and 414 close the connection. Any request carrying a body closes it, whatever the status.
// Methods are matched case-sensitively, so "get" gets 405.
TEST(HttpAnswer, RequestHeadsGetTheirAnswers) {
  struct Case {
    const char* name;
    RequestHead request;
    int status;
    bool sendBody;
    bool close;
    bool allow;
  };
  // The head is taken by value and the changed copy is returned, so each case can alter one
  // default inside the initializer list.
  auto with = [](RequestHead r, auto change) {
    change(r);
    return r;
  };
  // "/wubi/" and ".htm" add 10 bytes, so this target is 10 bytes over kMaxRequestTargetBytes.
  const std::string longTarget = "/wubi/" + std::string(kMaxRequestTargetBytes, 'a') + ".htm";
  const std::vector<Case> cases = {
      {"page", Request("GET", "/wubi/%CE%E5.htm"), 200, true, false, false},
      {"picture", Request("GET", "/wubis/%CE%E5.jpg"), 200, true, false, false},
      {"probe", Request("GET", "/"), 200, true, false, false},
      {"HEAD of a page", Request("HEAD", "/wubi/%CE%E5.htm"), 200, false, false, false},
      {"HEAD of a missing page", Request("HEAD", "/wubi/%A1%A2.htm"), 404, false, false, false},
      {"unknown path", Request("GET", "/index.html"), 404, true, false, false},
      {"absolute form", Request("GET", "http://127.0.0.1:8786/wubi/%CE%E5.htm"), 200, true, false, false},
      {"absolute form, no path", Request("GET", "http://127.0.0.1:8786"), 200, true, false, false},
      {"asterisk form", Request("GET", "*"), 400, true, true, false},
      {"relative path", Request("GET", "wubi/%CE%E5.htm"), 400, true, true, false},
      {"authority only", Request("GET", "http:///wubi/%CE%E5.htm"), 400, true, true, false},
      {"target over the limit", Request("GET", longTarget), 414, true, true, false},
      {"POST without body", Request("POST", "/"), 405, true, false, true},
      {"lower-case get", Request("get", "/"), 405, true, false, true},
      {"PUT with a body",
       with(Request("PUT", "/wubi/%CE%E5.htm"), [](RequestHead& r) { r.hasBody = true; }), 405, true,
       true, true},
      {"GET with a body",
       with(Request("GET", "/wubi/%CE%E5.htm"), [](RequestHead& r) { r.hasBody = true; }), 200, true,
       true, false},
      {"Connection: close",
       with(Request("GET", "/"), [](RequestHead& r) { r.keepAlive = false; }), 200, true, true, false},
      {"HTTP/1.1 without Host",
       with(Request("GET", "/"), [](RequestHead& r) { r.hostFields = 0; }), 400, true, true, false},
      {"two Host lines",
       with(Request("GET", "/"), [](RequestHead& r) { r.hostFields = 2; }), 400, true, true, false},
      // A refusal of HEAD has no body either: the client would read it as
      // the next answer.
      {"HEAD without Host",
       with(Request("HEAD", "/"), [](RequestHead& r) { r.hostFields = 0; }), 400, false, true, false},
      {"HEAD in asterisk form", Request("HEAD", "*"), 400, false, true, false},
      {"HEAD of a target over the limit", Request("HEAD", longTarget), 414, false, true, false},
      {"HTTP/1.0 without Host",
       with(Request("GET", "/"), [](RequestHead& r) { r.version = 10; r.hostFields = 0; }), 200, true,
       false, false},
      {"HTTP/1.0 without keep-alive",
       with(Request("GET", "/"), [](RequestHead& r) { r.version = 10; r.keepAlive = false; }), 200, true,
       true, false},
  };
  // One EntityTags object is shared by every case, so tags computed in earlier cases are still
  // held when later ones run.
  EntityTags tags;
  for (const Case& c : cases) {
    const Answer a = AnswerRequest(c.request, Content(), tags);
    // Keep-alive is announced only to an HTTP/1.0 client whose connection stays open. HTTP/1.1
    // keeps the connection by default, so nothing is announced there.
    EXPECT_EQ(a.announceKeepAlive, c.request.version == 10 && !c.close) << "case: " << c.name;
    EXPECT_EQ(a.status, c.status) << "case: " << c.name;
    EXPECT_EQ(a.sendBody, c.sendBody) << "case: " << c.name;
    EXPECT_EQ(a.close, c.close) << "case: " << c.name;
    EXPECT_EQ(a.allow, c.allow) << "case: " << c.name;
    // The body is filled in even when it is not sent, so Content-Length can be written for HEAD
    // and for refusals.
    EXPECT_FALSE(a.body.empty()) << "case: " << c.name << ": even HEAD knows its content's length";
    // An entity tag is present exactly when the status is 200. 404s and refusals carry none.
    EXPECT_EQ(a.etag.empty(), a.status != 200) << "case: " << c.name;
  }
}

// The date is fixed to "D", so any difference between the two heads comes from the method alone.
// "/nothing" brings a 404 into the comparison as well.
TEST(HttpAnswer, HeadAndGetAgreeOnEveryField) {
  EntityTags tags;
  for (const char* target : {"/wubi/%CE%E5.htm", "/wubis/%CE%E5.jpg", "/", "/nothing"}) {
    std::string get;
    std::string head;
    AppendResponseHead(AnswerRequest(Request("GET", target), Content(), tags), "D", &get);
    AppendResponseHead(AnswerRequest(Request("HEAD", target), Content(), tags), "D", &head);
    EXPECT_EQ(head, get) << target;
  }
}

TEST(HttpAnswer, ConditionalRequestsGet304OnlyForTheSameContent) {
  EntityTags tags;
  const Answer page = AnswerRequest(Request("GET", "/wubi/%CE%E5.htm"), Content(), tags);
  const std::string tag(page.etag);
  // 18 is sixteen hex digits plus the two quotes, the shape the empty-text tag in
  // EntityTagsFollowTheAnswerObject shows.
  ASSERT_EQ(tag.size(), 18u);
  // Content answers may be cached for a day (86400 s). The probe at "/" gets no-cache, so a cache
  // revalidates it each time.
  EXPECT_EQ(page.cacheControl, "public, max-age=86400");
  const Answer picture = AnswerRequest(Request("GET", "/wubis/%CE%E5.jpg"), Content(), tags);
  EXPECT_NE(picture.etag, tag);
  EXPECT_EQ(AnswerRequest(Request("GET", "/"), Content(), tags).cacheControl, "no-cache");

  struct Case {
    std::string method;
    std::string ifNoneMatch;
    int status;
  };
  // Weak tags, lists and "*" all hit. Another resource's tag, or the tag with its opening quote
  // cut off, does not.
  const std::vector<Case> cases = {
      {"GET", tag, 304},
      {"HEAD", tag, 304},
      {"GET", "W/" + tag, 304},
      {"GET", "\"other\", " + tag, 304},
      {"GET", "*", 304},
      {"GET", "\"other\"", 200},
      {"GET", std::string(picture.etag), 200},
      {"GET", tag.substr(1), 200},  // malformed: matches nothing
  };
  for (const Case& c : cases) {
    RequestHead r = Request(c.method, "/wubi/%CE%E5.htm");
    r.ifNoneMatch = c.ifNoneMatch;
    const Answer a = AnswerRequest(r, Content(), tags);
    EXPECT_EQ(a.status, c.status) << c.method << " If-None-Match: " << c.ifNoneMatch;
    // A 304 still carries the page's tag, so the client's cached copy keeps the same validator.
    EXPECT_EQ(a.etag, tag) << c.ifNoneMatch;
    // A body goes out only for a GET that missed. A 304 never carries one.
    EXPECT_EQ(a.sendBody, c.method == "GET" && c.status == 200) << c.ifNoneMatch;
  }
  RequestHead missing = Request("GET", "/wubi/%A1%A2.htm");
  missing.ifNoneMatch = "*";
  // "*" matches only existing content, so a missing page stays 404 instead of becoming 304.
  EXPECT_EQ(AnswerRequest(missing, Content(), tags).status, 404) << "only content can be unchanged";
}

// The "W/" prefix is ignored, on the field's side here and on the stored tag's side at the end,
// but only with an upper-case W. List items are split by commas, with optional whitespace and
// empty items allowed, and items split by a space alone don't count. "*" hits only when it stands
// alone. An empty field hits nothing.
TEST(HttpAnswer, IfNoneMatchListsAreComparedWeakly) {
  struct Case {
    const char* field;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"\"abc\"", true},           {"W/\"abc\"", true},       {" \"x\" ,\t\"abc\" ", true},
      {"\"x\",,\"abc\"", true},    {"*", true},               {" * ", true},
      {"\"abcd\"", false},         {"abc", false},            {"\"abc", false},
      {"\"x\" \"abc\"", false},    {"*, \"abc\"", false},     {"", false},
      {"w/\"abc\"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IfNoneMatchHits(c.field, "\"abc\""), c.hit) << "field: " << c.field;
  }
  EXPECT_TRUE(IfNoneMatchHits("\"abc\"", "W/\"abc\""));
}

TEST(HttpAnswer, EntityTagsFollowTheAnswerObject) {
  // A tag is its text's hash in hex between quotes, so equal texts always share a tag.
  EXPECT_EQ(EntityTagOf(""), "\"cbf29ce484222325\"");
  EXPECT_NE(EntityTagOf("a"), EntityTagOf("b"));
  EntityTags tags;
  auto first = std::make_shared<const std::string>("one");
  EXPECT_EQ(tags.Of(1, first), EntityTagOf("one"));
  // A new answer object under the same key (the old one evicted from the
  // content's cache) gets its own tag, even at the same address.
  first.reset();
  auto second = std::make_shared<const std::string>("two");
  EXPECT_EQ(tags.Of(1, second), EntityTagOf("two"));
  // The same object under another key gets the same tag, because the tag follows the content and
  // not the key.
  EXPECT_EQ(tags.Of(2, second), EntityTagOf("two"));
}

// Origin-form targets pass unchanged. Absolute http and https targets, with the scheme in any
// case, are cut down to path and query, with the port and user part skipped and "/" used when the
// path is missing. Every other form gives nullopt, which AnswerRequest turns into a 400 in the
// earlier cases.
TEST(HttpAnswer, OriginFormPaths) {
  struct Case {
    const char* target;
    std::optional<std::string_view> path;
  };
  const std::vector<Case> cases = {
      {"/wubi/%CE%E5.htm", "/wubi/%CE%E5.htm"},
      {"http://h/wubi/%CE%E5.htm?x=1", "/wubi/%CE%E5.htm?x=1"},
      {"HTTPS://h:443/wubis/a.jpg", "/wubis/a.jpg"},
      {"http://user@h", "/"},
      {"http://h?q", "/"},
      {"http://", std::nullopt},
      {"ftp://h/wubi/a.htm", std::nullopt},
      {"*", std::nullopt},
      {"h:80", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(OriginFormPath(c.target), c.path) << "target: " << c.target;
}

// The first argument is the target already parsed (empty while the request line is unfinished),
// and the second is the bytes received. An unfinished request line, or a finished one whose target
// is over the limit, gives 414. Otherwise the fields are to blame and the answer is 431.
TEST(HttpAnswer, OverlongHeadsAre414WhenTheRequestLineIsTheCause) {
  struct Case {
    const char* name;
    std::string target;
    std::string received;
    int status;
  };
  // This target is kMaxRequestTargetBytes + 101 bytes, counting its leading '/'.
  const std::string longTarget = "/" + std::string(kMaxRequestTargetBytes + 100, 'a');
  const std::vector<Case> cases = {
      {"request line not ended", "", "GET " + longTarget, 414},
      {"long request line ended", "", "GET " + longTarget + " HTTP/1.1\r\nX: y", 414},
      {"request line within the limit", "", "GET /" + std::string(kMaxRequestTargetBytes - 1, 'a') +
                                                " HTTP/1.1\r\nX: y", 431},
      {"fields after a short request line", "/", "X-Big: " + std::string(kMaxRequestHeadBytes, 'b'), 431},
      {"fields after a long target", longTarget, "X: y", 414},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusForOverlongHead(c.target, c.received), c.status) << "case: " << c.name;
  }
}

// The status line always says HTTP/1.1, even to an HTTP/1.0 client. A 304 has no Content-Type or
// Content-Length. A closing answer adds "Connection: close", announceKeepAlive adds "Connection:
// keep-alive", and allow adds the method list.
TEST(HttpAnswer, ResponseHeadsCarryExactlyTheirFields) {
  Answer notModified;
  notModified.status = 304;
  notModified.etag = "\"t\"";
  notModified.cacheControl = "no-cache";
  notModified.sendBody = false;
  Answer refused = RefusalAnswer(431);
  // A refusal closes by default, so this one is switched back to a kept connection to test the
  // HTTP/1.0 announcement.
  Answer keptForHttp10 = RefusalAnswer(400);
  keptForHttp10.close = false;
  keptForHttp10.announceKeepAlive = true;
  Answer notAllowed;
  notAllowed.status = 405;
  notAllowed.contentType = "text/html";
  notAllowed.body = "no";
  notAllowed.allow = true;
  struct Case {
    const char* name;
    // A reference is enough, because the answers declared above outlive the vector.
    const Answer& answer;
    std::string head;
  };
  const std::vector<Case> cases = {
      {"304 without content fields", notModified,
       "HTTP/1.1 304 Not Modified\r\nDate: D\r\nETag: \"t\"\r\nCache-Control: no-cache\r\n\r\n"},
      {"405 keeps the connection, names the methods", notAllowed,
       "HTTP/1.1 405 Method Not Allowed\r\nDate: D\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
       "Allow: GET, HEAD\r\n\r\n"},
      {"HTTP/1.0 is told the connection stays", keptForHttp10,
       "HTTP/1.1 400 Bad Request\r\nDate: D\r\nContent-Type: text/html; charset=us-ascii\r\n"
       "Content-Length: " + std::to_string(keptForHttp10.body.size()) +
           "\r\nConnection: keep-alive\r\n\r\n"},
      {"431 closes", refused,
       "HTTP/1.1 431 Request Header Fields Too Large\r\nDate: D\r\nContent-Type: text/html; "
       "charset=us-ascii\r\nContent-Length: " + std::to_string(refused.body.size()) +
           "\r\nConnection: close\r\n\r\n"},
  };
  for (const Case& c : cases) {
    std::string head;
    AppendResponseHead(c.answer, "D", &head);
    EXPECT_EQ(head, c.head) << "case: " << c.name;
  }
  EXPECT_EQ(RefusalAnswer(414).status, 414);
  EXPECT_EQ(RefusalAnswer(400).status, 400);
  // RefusalAnswer keeps the status it is given and marks the answer to close.
  EXPECT_TRUE(RefusalAnswer(400).close);
}

TEST(HttpAnswer, DatesAreImfFixdatesInAnyLocale) {
  // 784111777 seconds after the epoch gives the expected fixdate, and 0 checks the epoch itself.
  // Both use English names and GMT.
  EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(HttpAnswer, AccessLogLinesCannotBeForged) {
  // Each line holds the peer, two dashes, the bracketed time in +0000, the quoted request line,
  // the status and the byte count. An empty request line is logged as "-".
  EXPECT_EQ(AccessLogLine("127.0.0.1", 784111777, "GET /wubi/%CE%E5.htm HTTP/1.1", 200, 636),
            "127.0.0.1 - - [06/Nov/1994:08:49:37 +0000] \"GET /wubi/%CE%E5.htm HTTP/1.1\" 200 636\n");
  EXPECT_EQ(AccessLogLine("::1", 0, "", 400, 52),
            "::1 - - [01/Jan/1970:00:00:00 +0000] \"-\" 400 52\n");
  const std::string hostile = AccessLogLine("h", 0, "GET /\xCE\xE5\"\\\n1.2.3.4 - - x", 404, 1);
  EXPECT_EQ(hostile, "h - - [01/Jan/1970:00:00:00 +0000] \"GET /\\xCE\\xE5\\x22\\x5C\\x0A1.2.3.4 - - x\" 404 1\n");
}

}  // namespace
}  // namespace zivorna::server
