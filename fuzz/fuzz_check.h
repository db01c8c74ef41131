// The fuzz targets' assertion: a property that fails stops the run with the
// failed condition named, so libFuzzer keeps the input that broke it (an
// abort, unlike an exception, is a crash to the fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace zivorna::fuzzing {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// For targets that drive several readers: the first input byte picks one
// (modulo their count; the committed seeds start with the byte of theirs),
// and the rest of the input is what it reads.
inline void ByFirstByte(const std::uint8_t* data, std::size_t size,
                        std::initializer_list<void (*)(std::string_view)> readers) {
  if (size == 0) return;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  readers.begin()[data[0] % readers.size()](text);
}

}  // namespace zivorna::fuzzing

#define CHECK(cond) ::zivorna::fuzzing::Check((cond), #cond)
