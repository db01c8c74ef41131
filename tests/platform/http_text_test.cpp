// The byte and text helpers under both HTTP layers.
#include "platform/http_text.h"

#include <gtest/gtest.h>

namespace zivorna::platform::internal {
namespace {

// Each pair is an input and its expected output. Bytes of 0x80 and above, the space, tab and DEL
// become %XX with upper-case hex. "%" and reserved characters pass through, so the already-encoded
// "%20" in the third case is not encoded a second time.
TEST(PercentEncodeUnsafe, EncodesHighBytesSpacesAndControlsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"/wubi/\xCE\xE5.htm", "/wubi/%CE%E5.htm"},
      {"/a b\t\x7F", "/a%20b%09%7F"},
      {"/ok%20?x=1&y=~", "/ok%20?x=1&y=~"},  // "%" and reserved characters pass
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PercentEncodeUnsafe(in), want) << in;
}

// A surrogate pair becomes one four-byte sequence rather than two three-byte ones. A high
// surrogate with no low one after it, or a low surrogate standing alone, becomes U+FFFD (EF BF
// BD).
TEST(Utf16ToUtf8, EncodesEveryPlaneAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u4e94"), "a\xC3\xA9\xE4\xBA\x94");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // The lone high surrogate is replaced on its own: the "y" after it is still encoded, not
  // swallowed as its partner.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xEF\xBF\xBDy");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
}

// The choice is made once for the whole text. A single invalid sequence sends every byte through
// Latin-1, so a text is never half UTF-8 and half Latin-1. Overlong forms, encoded surrogates and
// cut-short sequences all count as invalid, so "\xC0\xAF" gives U+00C0 U+00AF and not "/".
TEST(Utf8OrLatin1ToUtf16, DecodesValidUtf8ElseEveryByteAsLatin1) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xE4\xBA\x94 \xF0\x9F\x98\x80", u"\u4e94 \U0001F600"},
      {"caf\xE9", u"caf\u00e9"},              // not UTF-8
      {"\xC0\xAF", u"\u00c0\u00af"},          // overlong form
      {"\xED\xA0\x80", u"\u00ed\u00a0\u0080"},  // encoded surrogate
      {"\xE4\xBA", u"\u00e4\u00ba"},          // cut short
      {"", u""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Utf8OrLatin1ToUtf16(in), want) << in;
}

// Lines may end in CRLF, a bare LF or a bare CR, and the last line needs no ending. A blank line
// is skipped rather than ending the block. Space before the colon and around the value is trimmed,
// but a name with a space inside it, an empty name or a line with no colon is dropped.
TEST(SplitHeaderBlock, KeepsWellFormedLinesOnly) {
  const auto lines = SplitHeaderBlock(
      "Accept: */*\r\n\r\nX-Trim :  v w  \r\n: no name\r\nno colon\r\nBad Name: x\nX-Empty:\rX-Last:1");
  // Of the seven non-blank lines, ": no name", "no colon" and "Bad Name: x" are dropped, which
  // leaves four.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].name, "Accept");
  EXPECT_EQ(lines[0].value, "*/*");
  EXPECT_EQ(lines[1].name, "X-Trim");
  EXPECT_EQ(lines[1].value, "v w");
  EXPECT_EQ(lines[2].name, "X-Empty");
  EXPECT_EQ(lines[2].value, "");
  EXPECT_EQ(lines[3].name, "X-Last");
  EXPECT_EQ(lines[3].value, "1");
}

TEST(ParseProxyList, SchemeEntriesAndPlainServers) {
  struct Case {
    std::string list;
    ProxyRoute http;
    ProxyRoute https;
  };
  const Case cases[] = {
      {"http=10.0.0.9:3128", {true, "10.0.0.9:3128"}, {false, ""}},
      {"http=", {true, ""}, {false, ""}},
      {"proxy:8080", {true, "proxy:8080"}, {true, "proxy:8080"}},
      {"https=s:1;http=http://h:2/", {true, "h:2"}, {true, "s:1"}},
      {"ftp=f:21", {false, ""}, {false, ""}},
      {"", {false, ""}, {false, ""}},
  };
  for (const Case& c : cases) {
    const ProxyRules rules = ParseProxyList(c.list);
    EXPECT_EQ(rules.http.set, c.http.set) << c.list;
    EXPECT_EQ(rules.http.server, c.http.server) << c.list;
    EXPECT_EQ(rules.https.set, c.https.set) << c.list;
    EXPECT_EQ(rules.https.server, c.https.server) << c.list;
  }
}

// A scheme with no route goes direct, but a route whose server is empty gives kUnusable rather
// than falling back to direct.
TEST(ChooseProxy, DirectUnlessTheSchemeHasARouteAndUnusableWhenItsServerIsEmpty) {
  using Kind = ProxyChoice::Kind;
  struct Case {
    std::string list;
    std::string scheme;
    Kind kind;
    std::string server;
  };
  const Case cases[] = {
      {"http=h:1", "http", Kind::kProxy, "h:1"},
      {"http=h:1", "https", Kind::kDirect, ""},
      {"https=s:2;http=h:1", "https", Kind::kProxy, "s:2"},
      {"http=", "http", Kind::kUnusable, ""},
      {"p:3", "https", Kind::kProxy, "p:3"},
      {"", "http", Kind::kDirect, ""},
  };
  for (const Case& c : cases) {
    const ProxyChoice choice = ChooseProxy(ParseProxyList(c.list), c.scheme);
    EXPECT_EQ(choice.kind, c.kind) << c.list << " for " << c.scheme;
    EXPECT_EQ(choice.server, c.server) << c.list << " for " << c.scheme;
  }
}

// An empty list bypasses nothing. "<local>" matches only hosts with no dot. "*." entries match by
// suffix without regard to case. Entries may be split by ';' or ',' with spaces around them.
TEST(HostBypassesProxy, ExactSuffixAndLocalEntries) {
  EXPECT_FALSE(HostBypassesProxy("127.0.0.1", ""));
  EXPECT_TRUE(HostBypassesProxy("Intranet", "<local>"));
  EXPECT_FALSE(HostBypassesProxy("a.example", "<local>"));
  EXPECT_TRUE(HostBypassesProxy("www.Example.org", "x; *.example.org"));
  EXPECT_TRUE(HostBypassesProxy("127.0.0.1", "localhost,127.0.0.1"));
}

}  // namespace
}  // namespace zivorna::platform::internal
