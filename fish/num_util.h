#pragma once
// NumUtil.IsNumber: the numeric-text test of the list form of fast move-out. It accepts a lone
// "-" and ".5" but not "5." or "+1"; callers still parse the text and may fail.

#include <string_view>

namespace fish::NumUtil {

bool IsNumber(std::string_view strNumber);

}  // namespace fish::NumUtil
