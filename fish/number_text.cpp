/*
 * Reads integers and floats from text and returns nullopt for anything outside the accepted
 * grammar or range. Both parsers trim white space, take off one sign, check the characters that
 * are left and apply the sign at the end. Nothing is skipped or half read: trailing characters
 * refuse the whole text.
 */
#include "fish/number_text.h"

#include <charconv>
#include <cmath>

namespace fish {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off a leading sign; from_chars takes '-' but not '+'.
bool TakeSign(std::string_view& s) {
  if (s.empty()) return false;
  if (s.front() == '+' || s.front() == '-') {
    bool neg = s.front() == '-';
    s.remove_prefix(1);
    return neg;
  }
  return false;
}

}  // namespace

std::optional<int32_t> ParseInt32(std::string_view text) {
  std::string_view s = Trim(text);
  bool neg = TakeSign(s);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!IsDigit(c)) return std::nullopt;
  // Read the magnitude in 64 bits so that -2147483648 is accepted.
  uint64_t v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit stops v long before 64 bits could overflow, however many digits
    // follow.
    if (v > 2147483648ull) return std::nullopt;
  }
  // The magnitude 2147483648 fits only with a minus sign.
  if (!neg && v > 2147483647ull) return std::nullopt;
  int64_t r = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return static_cast<int32_t>(r);
}

std::optional<float> ParseFloat(std::string_view text) {
  std::string_view s = Trim(text);
  // Only one sign is taken, so "+-5" fails at the digit check below.
  bool neg = TakeSign(s);
  // Grammar check first: digits [. digits] | . digits, then an optional e/E, sign, digits.
  size_t i = 0, n = s.size();
  size_t intDigits = 0, fracDigits = 0;
  while (i < n && IsDigit(s[i])) ++i, ++intDigits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && IsDigit(s[i])) ++i, ++fracDigits;
  }
  // One digit on either side of the dot is enough: "5." and ".5" pass, "." does not.
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  float v = 0;
  auto res = std::from_chars(s.data(), s.data() + n, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != s.data() + n) {
    // Underflow to zero is a value; only overflow is refused.
    if (res.ec == std::errc::result_out_of_range) {
      double d = 0;
      // Reading again as a double tells the two range errors apart: 1e-50 is a tiny double and
      // becomes zero with its sign kept, while 1e50 is not below 1 and is refused.
      auto rd = std::from_chars(s.data(), s.data() + n, d, std::chars_format::general);
      if (rd.ec == std::errc() && std::fabs(d) < 1.0) return neg ? -0.0f : 0.0f;
    }
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return neg ? -v : v;
}

}  // namespace fish
