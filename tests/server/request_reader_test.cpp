// The request reader on bytes handed to it in reads of every size: what a
// head comes to (a request, a refusal and its status) must not depend on
// how its bytes arrive, and the head limit holds a head's bytes together,
// however many reads they took.
#include "server/request_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "server/http_answer.h"

namespace zivorna::server {
namespace {

// What each head in `bytes` came to: "request GET /x" or "refuse 431".
std::vector<std::string> ReadHeads(const std::string& bytes, size_t chunk) {
  RequestReader reader;
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    reader.Next();
    HeadStep step;
    while ((step = reader.Read()) == HeadStep::kNeedMore && at < bytes.size()) {
      const std::span<char> room = reader.Room(chunk);
      const size_t n = std::min({room.size(), chunk, bytes.size() - at});
      std::memcpy(room.data(), bytes.data() + at, n);
      reader.Commit(n);
      at += n;
    }
    if (step == HeadStep::kRequest) {
      out.push_back("request " + std::string(reader.Head().method) + " " +
                    std::string(reader.Head().target));
      continue;
    }
    if (step == HeadStep::kRefuse)
      out.push_back("refuse " + std::to_string(reader.RefusalStatus()));
    return out;
  }
}

// A GET of `target` whose head is padded with one field to exactly `size`
// bytes.
std::string HeadOfSize(const std::string& target, size_t size) {
  const std::string start = "GET " + target + " HTTP/1.1\r\nHost: x\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(size - start.size() - end.size(), 'p') + end;
}

TEST(RequestReader, HeadsComeToTheSameWhateverTheSizeOfTheReads) {
  const std::string atLimit = HeadOfSize("/a", kMaxRequestHeadBytes);
  const std::string overLimit = HeadOfSize("/b", kMaxRequestHeadBytes + 1);
  std::string manyFields = "GET /c HTTP/1.1\r\nHost: x\r\n";
  while (manyFields.size() < kMaxRequestHeadBytes + 100) manyFields += "X-F: 0123456789\r\n";
  manyFields += "\r\n";
  const std::string longLine =
      "GET /" + std::string(kMaxRequestHeadBytes, 'a') + " HTTP/1.1\r\n\r\n";
  const std::string small = "GET /s HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> heads;
  };
  const Case cases[] = {
      {"a head of exactly the limit", atLimit, {"request GET /a"}},
      {"one byte over, in one field", overLimit, {"refuse 431"}},
      {"over the limit in many short fields", manyFields, {"refuse 431"}},
      {"a request line longer than the limit", longLine, {"refuse 414"}},
      // The limit is each head's own: pipelined heads together may pass it.
      {"two heads at the limit, pipelined",
       atLimit + atLimit,
       {"request GET /a", "request GET /a"}},
      {"a small head, then one over the limit",
       small + overLimit,
       {"request GET /s", "refuse 431"}},
  };
  for (const Case& c : cases) {
    for (const size_t chunk :
         {size_t{1}, size_t{7}, size_t{1000}, kMaxRequestHeadBytes, size_t{64 * 1024}}) {
      // One-byte reads of the long cases take long under the sanitizers
      // and cut nothing that seven-byte reads do not.
      if (chunk == 1 && c.bytes.size() > 2 * kMaxRequestHeadBytes) continue;
      EXPECT_EQ(ReadHeads(c.bytes, chunk), c.heads) << c.name << ", reads of " << chunk << " bytes";
    }
  }
}

}  // namespace
}  // namespace zivorna::server
