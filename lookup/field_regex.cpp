#include "lookup/field_regex.h"

#include <string>

#include "lookup/fields.h"

namespace zivorna {

const boost::regex& FieldRegex() {
  // Perl syntax: "." matches every byte, line breaks included.
  static const boost::regex pattern(std::string(kFieldPattern), boost::regex::perl);
  return pattern;
}

}  // namespace zivorna
