// The field pattern compiled as a regex: the reference that the literal scan
// of lookup/fields.h is checked and measured against. Only tests and
// benchmarks link it; the program finds fields without a regex engine.
#pragma once

#include <boost/regex.hpp>

namespace zivorna {

// kFieldPattern compiled in Perl syntax, case-sensitive, "." matching every
// byte, line breaks included.
[[nodiscard]] const boost::regex& FieldRegex();

}  // namespace zivorna
