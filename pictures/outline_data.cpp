/*
 * Packs character stroke outlines into one binary file and serves them back one character at a
 * time. BuildOutlineData formats each outline with FormatOutlineRecord, sorts the records by code
 * point and writes the header, the index and the records. Load reads and checks only the header
 * and index, and keeps the file descriptor open. Find binary-searches that in-memory index through
 * Lookup, reads just the one record with a positioned read, and turns it back into an outline with
 * ParseOutlineRecord.
 */
#include "pictures/outline_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "platform/data_files.h"

#ifndef ZV_OUTLINE_DATA_NAME
#define ZV_OUTLINE_DATA_NAME "outline_data.bin"
#endif

namespace zivorna::pictures {

namespace {

// An index entry is three 32-bit integers: code point, offset and length.
constexpr size_t kEntryBytes = 12;
// No character has records near this size (the largest is a few kilobytes);
// a larger length means a damaged index, not a character to read.
constexpr uint32_t kMaxRecordBytes = 1u << 20;

// Appends v least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  // Walks from the last byte down, so p[0] ends up as the low byte; this is the inverse of PutU32.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

bool ParseNumber(std::string_view s, double* out) {
  if (s.empty()) return false;
  // Only a number that uses up the whole text counts: "1.5" parses, while "1.5x" and "" do not.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Reads exactly `size` bytes at `offset`, retrying short reads.
bool ReadAt(int fd, uint64_t offset, size_t size, char* to) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
    // A read interrupted by a signal is retried; end of file (0) or any other error fails the
    // whole read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FormatOutlineRecord(const wubi::CharOutline& outline) {
  std::string out;
  for (size_t i = 0; i < outline.strokePaths.size(); ++i) {
    out += outline.strokePaths[i];
    out += '\t';
    // A path with no matching median still gets its TAB, followed by an empty point list.
    if (i < outline.medians.size()) {
      bool first = true;
      for (const wubi::Point& p : outline.medians[i]) {
        if (!first) out += ' ';
        first = false;
        char buf[64];
        // to_chars without a precision writes the shortest text that reads back to the same
        // double.
        auto r = std::to_chars(buf, buf + sizeof buf, p.x);
        *r.ptr++ = ',';
        r = std::to_chars(r.ptr, buf + sizeof buf, p.y);
        out.append(buf, r.ptr);
      }
    }
    out += '\n';
  }
  return out;
}

std::optional<wubi::CharOutline> ParseOutlineRecord(std::string_view record) {
  wubi::CharOutline outline;
  size_t pos = 0;
  while (pos < record.size()) {
    size_t end = record.find('\n', pos);
    if (end == std::string_view::npos) end = record.size();
    const std::string_view line = record.substr(pos, end - pos);
    // A last line without a newline ends at the record's end; a trailing newline just ends the
    // loop and adds no empty stroke.
    pos = end + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    wubi::Polyline median;
    std::string_view points = line.substr(tab + 1);
    while (!points.empty()) {
      const size_t space = points.find(' ');
      const std::string_view item = points.substr(0, space);
      // A point list with no further space takes the rest as its last item.
      points = space == std::string_view::npos ? std::string_view() : points.substr(space + 1);
      const size_t comma = item.find(',');
      wubi::Point p;
      if (comma == std::string_view::npos || !ParseNumber(item.substr(0, comma), &p.x) ||
          !ParseNumber(item.substr(comma + 1), &p.y)) {
        return std::nullopt;
      }
      median.push_back(p);
    }
    // Fewer than two points make no median, so a single such stroke rejects the whole record.
    if (median.size() < 2) return std::nullopt;
    outline.strokePaths.emplace_back(line.substr(0, tab));
    outline.medians.push_back(std::move(median));
  }
  // An empty record has no strokes and is rejected as well.
  if (outline.medians.empty()) return std::nullopt;
  return outline;
}

std::string BuildOutlineData(const std::vector<std::pair<char32_t, wubi::CharOutline>>& outlines) {
  // The map sorts the records by code point, which Lookup's binary search needs, and drops later
  // repeats because emplace keeps the first.
  std::map<char32_t, std::string> records;
  for (const auto& [cp, outline] : outlines) records.emplace(cp, FormatOutlineRecord(outline));
  std::string out(kOutlineDataMagic);
  PutU32(static_cast<uint32_t>(records.size()), &out);
  // Records start right after the header and the whole index: with 2 characters that is 8 + 4 + 2
  // * 12 = 36, and the second record starts at 36 plus the first record's length.
  uint64_t offset = out.size() + records.size() * kEntryBytes;
  for (const auto& [cp, record] : records) {
    PutU32(static_cast<uint32_t>(cp), &out);
    PutU32(static_cast<uint32_t>(offset), &out);
    PutU32(static_cast<uint32_t>(record.size()), &out);
    offset += record.size();
  }
  // The records are written in the same map order as the index, so each offset lands on its own
  // record.
  for (const auto& [cp, record] : records) out += record;
  return out;
}

std::unique_ptr<OutlineData> OutlineData::Load(const std::string& path, std::string* error) {
  // Every failure goes through here, which prefixes the path; each call below closes fd first.
  auto fail = [&](const std::string& why) -> std::unique_ptr<OutlineData> {
    if (error != nullptr) *error = "stroke outline data " + path + ": " + why;
    return nullptr;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // A failed fstat leaves the size at 0, which the header check below then rejects.
  const uint64_t fileSize = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  char head[12];
  if (fileSize < sizeof head || !ReadAt(fd, 0, sizeof head, head) ||
      std::string_view(head, kOutlineDataMagic.size()) != kOutlineDataMagic) {
    ::close(fd);
    return fail("not an outline data file (wrong header)");
  }
  // The count follows the 8-byte magic.
  const uint64_t count = GetU32(head + 8);
  // count is 64-bit, so count * 12 cannot wrap before the comparison.
  if (sizeof head + count * kEntryBytes > fileSize) {
    ::close(fd);
    return fail("index runs past the end of the file");
  }
  std::string raw(count * kEntryBytes, '\0');
  if (!ReadAt(fd, sizeof head, raw.size(), raw.data())) {
    ::close(fd);
    return fail("cannot read the index");
  }
  std::vector<Entry> index(count);
  for (size_t i = 0; i < count; ++i) {
    const char* p = raw.data() + i * kEntryBytes;
    index[i] = {GetU32(p), GetU32(p + 4), GetU32(p + 8)};
    // Strictly rising code points keep Lookup's binary search valid and also rule out duplicates.
    const bool ordered = i == 0 || index[i - 1].cp < index[i].cp;
    if (!ordered || index[i].length > kMaxRecordBytes ||
        uint64_t{index[i].offset} + index[i].length > fileSize) {
      ::close(fd);
      return fail("damaged index entry " + std::to_string(i));
    }
  }
  // From here the object owns fd and closes it in its destructor.
  return std::unique_ptr<OutlineData>(new OutlineData(fd, std::move(index)));
}

OutlineData::~OutlineData() { ::close(fd_); }

const OutlineData::Entry* OutlineData::Lookup(char32_t cp) const {
  // lower_bound gives the first entry not below cp; it is the answer only when its code point
  // equals cp.
  const auto it = std::lower_bound(index_.begin(), index_.end(), cp,
                                   [](const Entry& e, char32_t c) { return e.cp < c; });
  return it != index_.end() && it->cp == cp ? &*it : nullptr;
}

bool OutlineData::Contains(char32_t cp) const { return Lookup(cp) != nullptr; }

std::optional<wubi::CharOutline> OutlineData::Find(char32_t cp) const {
  const Entry* entry = Lookup(cp);
  if (entry == nullptr) return std::nullopt;
  std::string record(entry->length, '\0');
  // pread takes its own offset and leaves the file position unchanged, so concurrent Finds do not
  // disturb one another's reads.
  if (!ReadAt(fd_, entry->offset, record.size(), record.data())) return std::nullopt;
  return ParseOutlineRecord(record);
}

std::string DefaultOutlineDataPath() { return platform::DataFilePath(ZV_OUTLINE_DATA_NAME); }

}  // namespace zivorna::pictures
