#include "engine/io/redact.h"

#include <algorithm>
#include <cctype>

namespace engine::io {

namespace {

constexpr std::string_view kMask = "\"***\"";

// End of the string literal that starts at text[i] == '"' (one past the closing quote).
size_t SkipString(std::string_view text, size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return text.size();
}

// End of the JSON value that starts at text[i]: a string, a balanced object or list, or a bare
// word (number, true, false, null).
size_t SkipValue(std::string_view text, size_t i) {
  if (i >= text.size()) return i;
  if (text[i] == '"') return SkipString(text, i);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = SkipString(text, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++i;
      if (depth == 0) break;
    }
    return i;
  }
  while (i < text.size() && std::string_view(",}] \t\r\n").find(text[i]) == std::string_view::npos)
    ++i;
  return i;
}

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Member by member, keeping the text's own order and spacing; also masks a text that is cut
// short or otherwise not quite JSON.
std::string MaskJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t end = SkipString(text, i);
    const std::string_view name = text.substr(i + 1, end > i + 1 ? end - i - 2 : 0);
    out.append(text.substr(i, end - i));
    i = end;
    const size_t colon = SkipSpace(text, i);
    if (colon >= text.size() || text[colon] != ':' || !IsSecretName(name)) continue;
    const size_t value = SkipSpace(text, colon + 1);
    out.append(text.substr(i, value - i));
    out.append(kMask);
    i = SkipValue(text, value);
  }
  return out;
}

std::string MaskForm(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view pair = text.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && IsSecretName(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(pair);
    }
    if (end == text.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

}  // namespace

bool IsSecretName(std::string_view name) {
  static constexpr std::string_view kWords[] = {"token", "password", "sign", "key", "secret", "ticket", "code"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view w : kWords)
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

std::string MaskSecrets(std::string_view text) {
  const size_t first = SkipSpace(text, 0);
  if (first < text.size() && (text[first] == '{' || text[first] == '[')) return MaskJsonText(text);
  if (text.find('=') != std::string_view::npos) return MaskForm(text);
  return std::string(text);
}

}  // namespace engine::io
