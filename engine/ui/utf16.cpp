/*
 * Converts text between UTF-8 and UTF-16 and replaces malformed input instead of failing. ToUtf16
 * decodes one sequence at a time, checks it, then writes one unit or a surrogate pair; ToUtf8
 * joins pairs again and leaves the byte layout to Append8.
 */
#include "engine/ui/utf16.h"

namespace engine::ui {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// The first byte carries the length and top bits, later bytes six bits each: U+20AC becomes E2 82
// AC.
void Append8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c = kReplacement;
    int len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b >> 5) == 6) {
      len = 2;
      c = b & 0x1F;
    } else if ((b >> 4) == 14) {
      len = 3;
      c = b & 0x0F;
    } else if ((b >> 3) == 30) {
      len = 4;
      c = b & 0x07;
    } else {
      len = 0;
    }
    // A stray or cut-off byte costs one replacement and one step, so a trailing E2 82 gives two
    // U+FFFD.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cb >> 6) != 2) { ok = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // Longer forms than needed are refused: C0 80 would decode to 0.
    const bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (!ok || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    i += static_cast<size_t>(len);
    if (c >= 0x10000) {
      // U+1F600 leaves F600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      Append8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      // The low half was consumed with the high one.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      Append8(out, kReplacement);
    } else {
      Append8(out, u);
    }
  }
  return out;
}

}  // namespace engine::ui
