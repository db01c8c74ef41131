/*
 * Turns SVG path data into a QPainterPath in one pass. Scanner walks the text and yields command
 * letters and bounded numbers, while ParseSvgPath keeps the current point and the subpath start
 * and issues the matching QPainterPath calls. Any unexpected input makes the whole parse return
 * nullopt, never a partial path.
 */
#include "pictures/svg_path.h"

#include <charconv>
#include <cmath>

namespace zivorna::pictures {

namespace {

constexpr double kMaxCoordinate = 1e6;
// Caps the work one path can cause; Number counts against it across the whole string.
constexpr size_t kMaxNumbers = 100000;

class Scanner {
 public:
  explicit Scanner(std::string_view d) : d_(d) {}

  void SkipSeparators() {
    while (pos_ < d_.size() && (d_[pos_] == ' ' || d_[pos_] == ',' || d_[pos_] == '\t' ||
                                d_[pos_] == '\n' || d_[pos_] == '\r')) {
      ++pos_;
    }
  }
  [[nodiscard]] bool AtEnd() {
    SkipSeparators();
    return pos_ >= d_.size();
  }
  // The next command letter, or 0 when a number (an implicit repeat) follows.
  [[nodiscard]] char PeekCommand() {
    SkipSeparators();
    if (pos_ >= d_.size()) return 0;
    const char c = d_[pos_];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : 0;
  }
  void Advance() { ++pos_; }
  [[nodiscard]] bool NumberFollows() {
    SkipSeparators();
    if (pos_ >= d_.size()) return false;
    const char c = d_[pos_];
    // A leading '.' or sign counts as a number, so "-.5" is read as a number, not as a command.
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
  }
  bool Number(double* out) {
    if (!NumberFollows() || ++count_ > kMaxNumbers) return false;
    size_t start = pos_;
    if (d_[start] == '+') {  // from_chars takes no plus sign
      ++start;
      // "+-1" and "++1" are rejected here rather than passed on to from_chars.
      if (start >= d_.size() || d_[start] == '-' || d_[start] == '+') return false;
    }
    // from_chars stops at the next sign, which is how "M1-2" yields 1 and then -2; the general
    // format also accepts exponents such as 1e3.
    const auto [end, ec] = std::from_chars(d_.data() + start, d_.data() + d_.size(), *out,
                                           std::chars_format::general);
    // isfinite turns away the "inf" and "nan" spellings that from_chars would accept after a sign.
    if (ec != std::errc() || !std::isfinite(*out) || std::fabs(*out) > kMaxCoordinate) return false;
    pos_ = static_cast<size_t>(end - d_.data());
    return true;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
  size_t count_ = 0;
};

}  // namespace

std::optional<QPainterPath> ParseSvgPath(std::string_view d) {
  Scanner in(d);
  QPainterPath path;
  QPointF current;
  QPointF subpathStart;
  char command = 0;
  bool started = false;
  // Relative points are added to current as it stood when the command began, so a "q" control
  // point and its end point share one origin: from (10,10), "q 5 0 10 10" gives control (15,10)
  // and end (20,20).
  auto point = [&](bool relative, QPointF* p) {
    double x = 0;
    double y = 0;
    if (!in.Number(&x) || !in.Number(&y)) return false;
    *p = relative ? current + QPointF(x, y) : QPointF(x, y);
    return true;
  };
  while (!in.AtEnd()) {
    if (const char next = in.PeekCommand(); next != 0) {
      command = next;
      in.Advance();
    } else if (command == 0 || command == 'Z' || command == 'z') {
      return std::nullopt;  // numbers with no command to repeat
    }
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
    // Every path must open with a moveto; any other command before it is rejected.
    if (!started && upper != 'M') return std::nullopt;
    switch (upper) {
      case 'M': {
        QPointF p;
        // An opening "m" has no earlier point to be relative to, so its first pair is taken as
        // absolute, as SVG specifies.
        if (!point(relative && started, &p)) return std::nullopt;
        path.moveTo(p);
        current = subpathStart = p;
        started = true;
        command = relative ? 'l' : 'L';  // further pairs are lines
        break;
      }
      case 'L': {
        QPointF p;
        if (!point(relative, &p)) return std::nullopt;
        path.lineTo(p);
        current = p;
        break;
      }
      case 'H':
      case 'V': {
        double v = 0;
        if (!in.Number(&v)) return std::nullopt;
        QPointF p = current;
        if (upper == 'H') p.setX(relative ? current.x() + v : v);
        else p.setY(relative ? current.y() + v : v);
        path.lineTo(p);
        current = p;
        break;
      }
      case 'Q': {
        QPointF c;
        QPointF p;
        if (!point(relative, &c) || !point(relative, &p)) return std::nullopt;
        path.quadTo(c, p);
        current = p;
        break;
      }
      case 'C': {
        QPointF c1;
        QPointF c2;
        QPointF p;
        if (!point(relative, &c1) || !point(relative, &c2) || !point(relative, &p)) {
          return std::nullopt;
        }
        path.cubicTo(c1, c2, p);
        current = p;
        break;
      }
      // Closing returns the pen to the subpath's start, so a following relative command measures
      // from there.
      case 'Z':
        path.closeSubpath();
        current = subpathStart;
        break;
      // Other letters, such as A, S or T, are not supported and fail the parse.
      default:
        return std::nullopt;
    }
    // After Z only a command may follow; a number there is an error, caught
    // at the top of the loop.
  }
  // Empty input, or input made only of separators, never sets started and gives nullopt.
  if (!started) return std::nullopt;
  return path;
}

}  // namespace zivorna::pictures
