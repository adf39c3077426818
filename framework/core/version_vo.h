#pragma once
// Reader of the built-in version resource: an XML text whose node "version" carries the
// attributes "currentVersion" and "resVersion".

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_document;
}

namespace framework {

class VersionVo {
 public:
  // Throws std::runtime_error on malformed XML, a missing node or a non-numeric attribute.
  explicit VersionVo(const std::string& xml);
  ~VersionVo();
  VersionVo(VersionVo&&) noexcept;

  int32_t CurrentVersion() const { return currentVersion; }
  int32_t ResVersion() const { return resVersion; }
  // Also writes the number back into the held document.
  void CurrentVersion(int32_t v);
  void ResVersion(int32_t v);

  // The held document as text (it is not saved anywhere).
  std::string DocumentText() const;

 private:
  std::unique_ptr<pugi::xml_document> xdoc;
  int32_t currentVersion = 0;
  int32_t resVersion = 0;
};

}  // namespace framework
