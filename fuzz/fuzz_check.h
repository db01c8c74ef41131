// The fuzz targets' assertion: a property that fails stops the run with the
// failed condition named, so libFuzzer keeps the input that broke it (an
// abort, unlike an exception, is a crash to the fuzzer).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zivorna::fuzzing {

inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace zivorna::fuzzing

#define CHECK(cond) ::zivorna::fuzzing::Check((cond), #cond)
