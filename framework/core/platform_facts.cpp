/*
 * Derives folder paths and device flags from a profile name, a root and a content folder, and
 * keeps the set in force for the process. ForProfile only builds a value; SetCurrent puts one in
 * force and Current returns a copy, both under one mutex. A caller holding an earlier copy does
 * not see later changes.
 */
#include "framework/core/platform_facts.h"

#include <mutex>

namespace framework {

namespace {
std::mutex g_mutex;

// Keeps at least one character, so "/" and "//" both end as "/" rather than as an empty path.
std::string Trimmed(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
// "./content" and "content" both give ".", while "/content" gives "/".
std::string ParentOf(const std::string& path) {
  std::string p = Trimmed(path);
  size_t i = p.rfind('/');
  if (i == std::string::npos) return ".";
  return i == 0 ? "/" : p.substr(0, i);
}
std::string NameOf(const std::string& path) {
  std::string p = Trimmed(path);
  size_t i = p.rfind('/');
  return i == std::string::npos ? p : p.substr(i + 1);
}
// Callers hold g_mutex while they use the returned reference. The dereference is valid because
// "android" is a profile ForProfile knows.
PlatformFacts& Stored() {
  static PlatformFacts facts = *PlatformFacts::ForProfile("android", "./run", "./content");
  return facts;
}
}  // namespace

std::string PlatformFacts::PlatformTag() const {
  switch (kind) {
    case Kind::Android: return "ANDROID";
    case Kind::IPhone: return "IOS";
    case Kind::OSXEditor: return "OSX";
    case Kind::WindowsPlayer: return "WIN32";
    case Kind::Other: break;
  }
  return "UNKNOWN";
}

std::optional<PlatformFacts> PlatformFacts::ForProfile(std::string_view profile,
                                                       const std::string& root,
                                                       const std::string& content) {
  PlatformFacts f;
  f.currentDirectory = root;
  if (profile == "android") {
    f.kind = Kind::Android;
    f.persistentDataPath = root + "/files";
    // The package file's contents are the package content folder.
    f.dataPath = content;
    f.packageContentPath = "jar:file://" + content + "!/assets";
  } else if (profile == "ios") {
    f.kind = Kind::IPhone;
    f.persistentDataPath = root + "/Documents";
    f.dataPath = ParentOf(content);  // content is dataPath + "/Raw"
    f.packageContentPath = content;
  } else if (profile == "osx" || profile == "windows" || profile == "unknown") {
    f.kind = profile == "osx"       ? Kind::OSXEditor
             : profile == "windows" ? Kind::WindowsPlayer
                                    : Kind::Other;
    // Only the desktop profiles clear this flag; the phone profiles rely on the default of true.
    f.isMobile = false;
    f.isEditor = profile == "osx";
    f.persistentDataPath = root + "/persistent";
    // The content folder sits inside the application data, under its own name.
    f.dataPath = ParentOf(content);
    // For "./content" the name is "content" and dataPath is ".", so joining the two leads back to
    // the content folder.
    f.contentFolderName = NameOf(content);
    f.packageContentPath = content;
  } else {
    return std::nullopt;
  }
  return f;
}

PlatformFacts PlatformFacts::Current() {
  std::lock_guard lock(g_mutex);
  return Stored();
}

void PlatformFacts::SetCurrent(PlatformFacts facts) {
  std::lock_guard lock(g_mutex);
  Stored() = std::move(facts);
}

}  // namespace framework
