/*
 * Parses the version XML and holds its two numbers both as integers and as attributes of the kept
 * document. The constructor throws unless the node and both attributes are usable, so the setters
 * address them without checking again. Each setter changes both forms, which keeps DocumentText in
 * step with the getters.
 */
#include "framework/core/version_vo.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace framework {

namespace {
int32_t ParseInt(const pugi::xml_node& node, const char* attr) {
  pugi::xml_attribute a = node.attribute(attr);
  if (!a) throw std::runtime_error(std::string("versionInfo: attribute \"") + attr + "\" missing");
  std::string text = a.value();
  // Leading and trailing blanks are allowed around the number, as an integer parse allows.
  size_t b = text.find_first_not_of(" \t\r\n"), e = text.find_last_not_of(" \t\r\n");
  // Must come before the view is built, since the length computed there needs real positions.
  if (b == std::string::npos) throw std::runtime_error(std::string("versionInfo: \"") + attr + "\" is not a number");
  std::string_view s(text.data() + b, e - b + 1);
  // from_chars accepts a minus sign but no plus, so " +12 " parses as 12 only after this step.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole trimmed text must be used: "12a" stops early and "2147483648" is out of range, so
  // both throw.
  if (ec != std::errc() || p != s.data() + s.size())
    throw std::runtime_error(std::string("versionInfo: \"") + attr + "\" is not a 32-bit number");
  return v;
}
}  // namespace

VersionVo::VersionVo(const std::string& xml) : xdoc(std::make_unique<pugi::xml_document>()) {
  pugi::xml_parse_result r = xdoc->load_buffer(xml.data(), xml.size());
  if (!r) throw std::runtime_error(std::string("versionInfo: ") + r.description());
  pugi::xml_node node = xdoc->child("version");
  if (!node) throw std::runtime_error("versionInfo: node \"version\" missing");
  currentVersion = ParseInt(node, "currentVersion");
  resVersion = ParseInt(node, "resVersion");
}

// Defined here because the header only forward-declares xml_document, and unique_ptr needs the
// complete type to delete it.
VersionVo::~VersionVo() = default;
VersionVo::VersionVo(VersionVo&&) noexcept = default;

void VersionVo::CurrentVersion(int32_t v) {
  currentVersion = v;
  xdoc->child("version").attribute("currentVersion").set_value(std::to_string(v).c_str());
}

void VersionVo::ResVersion(int32_t v) {
  resVersion = v;
  xdoc->child("version").attribute("resVersion").set_value(std::to_string(v).c_str());
}

std::string VersionVo::DocumentText() const {
  std::ostringstream out;
  xdoc->save(out, "", pugi::format_raw);
  return out.str();
}

}  // namespace framework
