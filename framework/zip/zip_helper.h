#pragma once
// Zip archives for scripts: building archives from folders and files, extracting on the calling
// thread, and extracting a queue of archives on a pool thread with progress handed to the main
// thread at most five files per frame.
//
// Archives come from outside: an entry that would leave the destination (parent steps, absolute
// names, drive letters) is skipped with one warning; extraction stops with an error at the
// entry-count, total-size and compression-ratio limits; every file is written under a temporary
// name and renamed once whole, so a failure never leaves half a file under its real name.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

typedef struct zip zip_t;

namespace framework {

struct UnZipInfo {
  std::string zipfile;
  std::string outPath;
  uint32_t fileCount = 0;
};

struct UnzipEvent {
  std::string name;
  uint32_t currValue = 0;
  UnzipEvent(std::string n, uint32_t v) : name(std::move(n)), currValue(v) {}
};

// Bounds of one extraction.
struct ZipLimits {
  uint64_t maxEntries = 100000;
  uint64_t maxTotalBytes = 4ull << 30;
  // An entry larger than ratioFloorBytes may expand at most maxRatio times its stored size.
  uint64_t maxRatio = 1000;
  uint64_t ratioFloorBytes = 1 << 20;
  static ZipLimits& Current();
};

class ZipHelper : public engine::Behaviour {
 public:
  using FileTable = std::map<std::string, int64_t>;  // full path -> last write time (s since 1970)

  std::vector<UnZipInfo> mZips;
  uint32_t zipFileCount = 0;
  std::function<void(float, float)> mProgress;

  static inline std::vector<UnzipEvent> zipEvents;
  static inline std::mutex mZiplock;
  static inline uint32_t zipFileIndex = 0;
  static inline engine::Ref<ZipHelper> uZip;

  static ZipHelper* Create();

  static void ZipDir(const std::string& folder, const std::string& target, int level = 0);
  static void ZipFile(const std::string& target, const std::string& sourceFolder,
                      const std::optional<std::string>& fileTypes);
  void ZipFile(const std::string& source, const std::string& target);
  void ZipFile(const std::string& source, const std::string& target, int level);
  static void ZipDirTree(const std::string& folder, const std::string& target, const std::string& split,
                         int level = 0);
  static void Compress(const std::string& folder, zip_t* writer, const std::string& split, int level);
  static FileTable GetAllFies(const std::string& folder);
  static void GetAllDirFiles(const std::string& folder, FileTable& table);
  static void GetAllDirsFiles(const std::vector<std::string>& folders, FileTable& table);
  static void UnZip(const std::string& archive, const std::string& destination);
  // False when any path failed (every path is still tried).
  bool ZipManyFilesOrDictorys(const std::vector<std::string>& paths, const std::string& target,
                              const std::string& password = "");
  bool ZipFileDictory(const std::string& folder, zip_t* writer, const std::string& parent,
                      const std::string& password = "");
  void AddUnzip(const std::string& zipfile, const std::string& outPath, uint32_t fileCount);
  void DoUnzip(std::function<void(float, float)> onProgress);
  void OnDispose();

  // Extracts every entry of `archive` into the folder `destination` (ending in "/"), calling
  // onFile(name) after each file. Throws std::runtime_error for an archive that cannot be read.
  static void Extract(const std::string& archive, const std::string& destination, bool logEntries,
                      const std::function<void(const std::string&)>& onFile);

  void Update() override;

 private:
  static constexpr size_t kBatch = 5;
};

}  // namespace framework
