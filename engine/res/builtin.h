#pragma once
// Built-in resources shipped with the program ("versionInfo", "loadingBgm", the built-in fish
// lines, the first scene): one plain bundle file, looked up by path without extension.

#include <memory>
#include <string>
#include <string_view>

#include "engine/res/bundle.h"

namespace engine::res {

class BuiltinResources {
 public:
  // Opens the plain bundle file; false (with one error line) when it is missing or not a bundle.
  bool Open(const std::string& path);
  bool IsOpen() const { return bundle_ != nullptr; }

  // The built-in asset at path ("versionInfo", "sounds/loadingBgm.wav": the last file name, its
  // extension dropped) that is-a T; null when there is none.
  Asset* Load(std::string_view path, AssetTypeTest isA);
  template <class T>
  T* Load(std::string_view path) {
    return static_cast<T*>(Load(path, &IsA<T>));
  }

  ResourceBundle* bundle() const { return bundle_.get(); }

  // The program's own set while its owner (the host) runs; null before and after.
  static BuiltinResources* Current() { return current_; }
  static void SetCurrent(BuiltinResources* b) { current_ = b; }

 private:
  std::unique_ptr<ResourceBundle> bundle_;
  static inline BuiltinResources* current_ = nullptr;
};

}  // namespace engine::res
