/*
 * Tests text with patterns: three searches reject stray characters, a second dot or a second
 * minus, then the whole text must match one of two forms.
 */
#include "fish/num_util.h"

#include <regex>
#include <string>

namespace fish::NumUtil {

bool IsNumber(std::string_view strNumber) {
  static const std::regex badChar("[^0-9.-]");
  static const std::regex twoDots("[0-9]*[.][0-9]*[.][0-9]*");
  static const std::regex twoMinus("[0-9]*[-][0-9]*[-][0-9]*");
  // Needs at least two characters, so a single digit passes through the integer form instead.
  static const std::regex number("^([-]|[.]|[-.]|[0-9])[0-9]*[.]*[0-9]+$");
  static const std::regex integer("^([-]|[0-9])[0-9]*$");
  const std::string s(strNumber);
  if (std::regex_search(s, badChar) || std::regex_search(s, twoDots) || std::regex_search(s, twoMinus))
    return false;
  return std::regex_match(s, number) || std::regex_match(s, integer);
}

}  // namespace fish::NumUtil
