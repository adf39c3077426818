#pragma once
// UTF-8 <-> UTF-16, as texts of the interface count their characters in UTF-16 units. Invalid
// UTF-8 and lone surrogates become U+FFFD, so the UTF-8 written is always valid.

#include <string>
#include <string_view>

namespace engine::ui {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

}  // namespace engine::ui
