// The picture data readers: one character's packed outline record, the
// packed outline file as a whole (its index), and SVG path strings. The
// first byte picks the reader, the rest is its input.
// - A record read back from its own formatting gives the same outline.
// - Outlines packed into a file by BuildOutlineData are found again in it,
//   each as given (the first of a repeated character).
// - Any bytes as an outline file are refused or indexed; every character of
//   the index can be asked for.
// - A path is refused or gives a path with finite coordinates.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/outline_data.h"
#include "pictures/svg_path.h"
#include "fuzz/fuzz_check.h"

namespace pictures = zivorna::pictures;
namespace wubi = zivorna::wubi;

namespace {

// Outlines compared by their record text, so that a NaN that a record may
// carry compares equal to itself.
bool SameOutline(const wubi::CharOutline& a, const wubi::CharOutline& b) {
  return a.strokePaths == b.strokePaths && a.medians.size() == b.medians.size() &&
         pictures::FormatOutlineRecord(a) == pictures::FormatOutlineRecord(b);
}

// An in-memory file that OutlineData::Load can open by name.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("outline_data", 0)) { CHECK(fd_ >= 0); }
  ~MemoryFile() { close(fd_); }
  std::string Hold(std::string_view bytes) {
    CHECK(ftruncate(fd_, 0) == 0);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      CHECK(n > 0);
      done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd_);
  }

 private:
  int fd_;
};

MemoryFile& File() {
  static MemoryFile file;
  return file;
}

void RecordRoundTrip(std::string_view record) {
  const auto outline = pictures::ParseOutlineRecord(record);
  if (!outline) return;
  CHECK(outline->strokePaths.size() == outline->medians.size());
  for (const wubi::Polyline& m : outline->medians) CHECK(m.size() >= 2);
  const std::string formatted = pictures::FormatOutlineRecord(*outline);
  const auto again = pictures::ParseOutlineRecord(formatted);
  CHECK(again.has_value());
  CHECK(SameOutline(*again, *outline));
}

// Records separated by form feeds; the character of each is the byte before
// it, so that characters repeat.
void PackedFile(std::string_view text) {
  std::vector<std::pair<char32_t, wubi::CharOutline>> outlines;
  size_t pos = 0;
  while (pos < text.size() && outlines.size() < 64) {
    const char32_t cp = 0x4E00 + static_cast<unsigned char>(text[pos]);
    ++pos;
    size_t end = text.find('\f', pos);
    if (end == std::string_view::npos) end = text.size();
    if (auto outline = pictures::ParseOutlineRecord(text.substr(pos, end - pos))) {
      outlines.emplace_back(cp, std::move(*outline));
    }
    pos = end + 1;
  }
  const std::string bytes = pictures::BuildOutlineData(outlines);
  std::string error;
  const auto data = pictures::OutlineData::Load(File().Hold(bytes), &error);
  CHECK(data != nullptr);
  std::map<char32_t, const wubi::CharOutline*> first;
  for (const auto& [cp, outline] : outlines) first.emplace(cp, &outline);
  CHECK(data->size() == first.size());
  for (const auto& [cp, outline] : first) {
    const auto found = data->Find(cp);
    CHECK(found.has_value());
    CHECK(SameOutline(*found, *outline));
  }
  CHECK(!data->Contains(0x4E00 + 256));
}

void AnyFile(std::string_view bytes) {
  std::string error;
  const auto data = pictures::OutlineData::Load(File().Hold(bytes), &error);
  if (!data) {
    CHECK(!error.empty());
    return;
  }
  // The index is the 12-byte entries after the 12-byte head; ask for the
  // character of each, and for one between.
  for (size_t i = 0; i < data->size() && i < 256; ++i) {
    const size_t at = 12 + i * 12;
    char32_t cp = 0;
    for (int b = 3; b >= 0; --b) cp = (cp << 8) | static_cast<unsigned char>(bytes[at + b]);
    CHECK(data->Contains(cp));
    (void)data->Find(cp);
    (void)data->Find(cp + 1);
  }
}

void SvgPath(std::string_view d) {
  const auto path = pictures::ParseSvgPath(d);
  if (!path) return;
  CHECK(path->elementCount() > 0);
  for (int i = 0; i < path->elementCount(); ++i) {
    const QPainterPath::Element e = path->elementAt(i);
    CHECK(std::isfinite(e.x) && std::isfinite(e.y));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zivorna::fuzzing::ByFirstByte(data, size, {RecordRoundTrip, PackedFile, AnyFile, SvgPath});
  return 0;
}
