// The one-line form of a split in the server's data file.
#include <gtest/gtest.h>

#include "wubi/split.h"

namespace zivorna::wubi {
namespace {

TEST(SplitForm, RoundTripsAndRefusesMalformedLines) {
  // Each accepted line is a rule, then an identifier or "-", then roots as form:key:strokes:groups
  // with an optional label; "-" alone and a final "?" mark are also accepted.
  for (const char* line : {"-", "with-id i 囗:l:szh:0.1.7 王:g:hhsh:2.3.4.5 丶:y:n:6",
                           "root-char - 五:g:hszh:", "four-plus - 龶:g:hhsh:0.1.2.3:青头 月:e:pzhh:4.5.6.7",
                           "four-plus - 大:d:hpn:0.9.10 乂:q:pn:1.2 乂:q:pn:3.4 乂:q:pn:5.6 乂:q:pn:7.8 ?"}) {
    const std::optional<CharSplit> split = ParseSplit(line);
    ASSERT_TRUE(split.has_value()) << line;
    // Formatting must give back the exact input, so parsing loses nothing and adds no default: the
    // empty group list after "五:g:hszh:" stays empty.
    EXPECT_EQ(FormatSplit(*split), line);
  }
  struct Bad {
    const char* line;
    const char* why;
  };
  for (const Bad& b : std::vector<Bad>{
           {"", "empty"},
           {"with-id - 女:v:zph:0.1.2 子:b:zsh:3.4.5", "with-id needs its identifier"},
           {"four-plus i 女:v:zph:0.1.2", "only with-id has an identifier"},
           {"bogus - 女:v:zph:0.1.2", "unknown rule"},
           {"with-id g 女:z:zph:0.1.2", "z is no root key"},
           {"with-id g 女:v:zpx:0.1.2", "bad stroke kind"},
           {"with-id g 女:v:zph:0.1", "group size differs from the stroke count"},
           {"with-id g 女:v:zph:0.-1.2", "negative index"},
           {"with-id g 女:v:zph:0.1.2:", "empty label"},
           {"with-id d ?", "undecided groups but no roots"},
           {"with-id d 西:s:hszpzh:0.1.2.3.4.6 ? 一:g:h:5", "the undecided mark is not last"},
       }) {
    // A malformed line yields no split at all. The reason is printed so that a failure names the
    // broken rule, e.g. group "0.1" against the three strokes zph.
    EXPECT_FALSE(ParseSplit(b.line).has_value()) << b.why;
  }
}

}  // namespace
}  // namespace zivorna::wubi
