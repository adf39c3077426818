/*
 * Builds zip archives with libzip and extracts them, either at once or as a queued job with
 * progress. Building opens a Writer, adds entries and ends with Close; an exception before that
 * discards the archive. Extract checks the sizes in the archive's directory before it writes the
 * first file through ExtractFile. For the queued form, AddUnzip comes first, then DoUnzip starts a
 * job that appends events to zipEvents under mZiplock. Update takes those events a few at a time,
 * calls the progress function and disposes of the component once the announced total is reached.
 */
#include "framework/zip/zip_helper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "framework/helpers/ctask.h"
#include "framework/util/util.h"

namespace framework {

namespace fs = std::filesystem;

namespace {

std::string ZipError(zip_t* z) { return z ? zip_strerror(z) : "unknown archive failure"; }

// The text of a zip_open failure code.
std::string OpenError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string msg = zip_error_strerror(&e);
  zip_error_fini(&e);
  return msg;
}

// Owns an archive that is being built. libzip reads the sources and writes the target in Close, so
// a Writer destroyed without it, as when an exception unwinds, drops the pending entries and
// leaves an existing target as it was.
struct Writer {
  zip_t* z = nullptr;
  std::string path;
  Writer(const std::string& target, bool create_folder) : path(target) {
    const fs::path p = Util::MapPath(target);
    if (create_folder && p.has_parent_path()) fs::create_directories(p.parent_path());
    int err = 0;
    z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
      throw std::runtime_error("cannot create " + target + ": " + OpenError(err));
    }
  }
  ~Writer() {
    if (z) zip_discard(z);
  }
  void Close() {
    if (zip_close(z) != 0) {
      // A failed zip_close leaves the archive open, so it is discarded here. The message is copied
      // first because its text belongs to the archive, and clearing z keeps the destructor from
      // discarding it again.
      std::string msg = ZipError(z);
      zip_discard(z);
      z = nullptr;
      throw std::runtime_error("cannot write " + path + ": " + msg);
    }
    z = nullptr;
  }
};

// Level 0 stores; libzip would read a deflate level of 0 as its default.
void SetLevel(zip_t* z, zip_int64_t idx, int level) {
  // Levels above 9 are clamped, so 12 deflates at 9; negative levels store like 0.
  const int rc = level <= 0 ? zip_set_file_compression(z, idx, ZIP_CM_STORE, 0)
                            : zip_set_file_compression(z, idx, ZIP_CM_DEFLATE, std::min(level, 9));
  if (rc != 0) throw std::runtime_error(ZipError(z));
}

int64_t WriteTime(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) throw std::runtime_error("cannot read " + p.string());
  return st.st_mtime;
}

// Adds a file entry whose data libzip reads from `file` when the archive is closed.
zip_int64_t AddFile(zip_t* z, const std::string& name, const fs::path& file, int level, std::optional<int64_t> mtime,
                    const std::string& password = "") {
  zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
  if (!src) throw std::runtime_error("cannot read " + file.string() + ": " + ZipError(z));
  // On success the archive takes over src; on failure it still belongs to the caller and must be
  // freed. ZIP_FL_OVERWRITE makes a second entry of one name replace the first instead of failing.
  const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(src);
    throw std::runtime_error("cannot add " + name + ": " + ZipError(z));
  }
  SetLevel(z, idx, level);
  const time_t when = mtime ? static_cast<time_t>(*mtime) : ::time(nullptr);
  if (zip_file_set_mtime(z, idx, when, 0) != 0) throw std::runtime_error(ZipError(z));
  if (!password.empty() && zip_file_set_encryption(z, idx, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0)
    throw std::runtime_error("cannot protect " + name + ": " + ZipError(z));
  return idx;
}

// The test is case-sensitive and looks at the last extension: "a.zip" stays, "a.tar" becomes
// "a.tar.zip".
std::string WithZipExtension(const std::string& target) {
  return fs::path(target).extension() == ".zip" ? target : target + ".zip";
}

// Keeps the trailing separator, so FolderPart plus FileName gives back the path: "a/b.txt" splits
// into "a/" and "b.txt". A bare name has an empty folder part.
std::string FolderPart(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? "" : path.substr(0, p + 1);
}

std::string FileName(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string JoinEntry(const std::string& parent, const std::string& name) {
  if (parent.empty()) return name;
  return parent.back() == '/' ? parent + name : parent + "/" + name;
}

// The entry's path below `root`, or nullopt when it would leave it.
std::optional<fs::path> Inside(const fs::path& root, std::string name) {
  // Converting backslashes first lets the tests below treat "..\x" and "../x" alike.
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.empty() || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return std::nullopt;
  // Steps that cancel out are folded before the test: "a/../b" becomes "b" and is accepted, while
  // "a/../../b" becomes "../b" and is refused.
  const fs::path rel = fs::path(name).lexically_normal();
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  return root / rel;
}

// Reads an entry into `target` through a temporary file beside it.
void ExtractFile(zip_t* z, zip_uint64_t i, const std::string& name, uint64_t size, const fs::path& target) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(z, i, 0), &zip_fclose);
  if (!f) throw std::runtime_error("cannot read entry " + name + ": " + ZipError(z));
  fs::create_directories(target.parent_path());
  // The temporary file sits in the target's own folder so that the rename stays within one file
  // system and replaces the target in one step.
  const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".part");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
  char buf[64 * 1024];
  uint64_t got = 0;
  // Errors in the loop are collected here instead of thrown, so that the descriptor is closed and
  // the temporary file removed in one place.
  std::string failure;
  while (failure.empty()) {
    const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
    if (n < 0) {
      failure = "entry " + name + " is damaged: " + zip_file_strerror(f.get());
      break;
    }
    if (n == 0) break;
    got += static_cast<uint64_t>(n);
    // Extract applied its limits to the declared size, so an entry that yields more would get past
    // them. The test comes before the write, which keeps the excess chunk off the disk.
    if (got > size) failure = "entry " + name + " is larger than it declares";
    // write may take fewer bytes than asked, so the loop goes on from off until the chunk is out.
    for (zip_int64_t off = 0; failure.empty() && off < n;) {
      const ssize_t w = ::write(fd, buf + off, static_cast<size_t>(n - off));
      if (w < 0) failure = "cannot write " + target.string() + ": " + std::strerror(errno);
      else off += w;
    }
  }
  if (::close(fd) != 0 && failure.empty()) failure = "cannot write " + target.string();
  std::error_code ec;
  if (!failure.empty()) {
    fs::remove(tmp, ec);
    throw std::runtime_error(failure);
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot write " + target.string() + ": " + ec.message());
  }
}

std::vector<fs::directory_entry> Listing(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e);
  // directory_iterator promises no order; sorting makes the order of the entries repeatable.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return out;
}

}  // namespace

ZipLimits& ZipLimits::Current() {
  // One instance for the whole process, returned by reference, so a change made through it reaches
  // later extractions.
  static ZipLimits limits;
  return limits;
}

// The component gets a scene object of its own and is remembered in uZip, through which OnDispose
// finds the object to destroy.
ZipHelper* ZipHelper::Create() {
  auto* o = engine::SceneObject::Create("ZipObject");
  auto* z = o->AddComponent<ZipHelper>();
  uZip = engine::Ref<ZipHelper>(z);
  return z;
}

// Takes the files of the folder itself, then lets GetAllDirsFiles descend into its subfolders. The
// keys are absolute paths, so the table is ordered by full path.
ZipHelper::FileTable ZipHelper::GetAllFies(const std::string& folder) {
  const fs::path p = Util::MapPath(folder);
  std::error_code ec;
  if (!fs::is_directory(p, ec)) throw std::runtime_error("目录:" + fs::absolute(p).string() + "没有找到!");
  FileTable table;
  GetAllDirFiles(folder, table);
  std::vector<std::string> subs;
  for (const auto& e : Listing(p))
    if (e.is_directory()) subs.push_back(e.path().string());
  GetAllDirsFiles(subs, table);
  return table;
}

void ZipHelper::GetAllDirFiles(const std::string& folder, FileTable& table) {
  for (const auto& e : Listing(Util::MapPath(folder)))
    if (e.is_regular_file()) table[fs::absolute(e.path()).string()] = WriteTime(e.path());
}

// Walks depth first: a folder's own files, then its subfolders by recursion, which ends where the
// list of subfolders is empty.
void ZipHelper::GetAllDirsFiles(const std::vector<std::string>& folders, FileTable& table) {
  for (const std::string& f : folders) {
    GetAllDirFiles(f, table);
    std::vector<std::string> subs;
    for (const auto& e : Listing(Util::MapPath(f)))
      if (e.is_directory()) subs.push_back(e.path().string());
    GetAllDirsFiles(subs, table);
  }
}

void ZipHelper::ZipDir(const std::string& folder, const std::string& target, int level) {
  Writer w(WithZipExtension(target), false);
  const FileTable files = GetAllFies(folder);
  // Files of one name in different folders become entries of the same name: a flat archive.
  for (const auto& [path, mtime] : files) {
    zip_source_t* src = zip_source_file(w.z, path.c_str(), 0, -1);
    if (!src) throw std::runtime_error("cannot read " + path + ": " + ZipError(w.z));
    // The format allows one entry per name: a later file of the same name replaces the earlier.
    if (zip_name_locate(w.z, FileName(path).c_str(), 0) >= 0)
      engine::Log::Warning("ZipDir: " + path + " replaces an entry of the same name");
    // The table is ordered by full path, so with "/r/a/x.txt" and "/r/b/x.txt" the single entry
    // "x.txt" holds the file from b.
    const zip_int64_t idx = zip_file_add(w.z, FileName(path).c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      zip_source_free(src);
      throw std::runtime_error("cannot add " + path + ": " + ZipError(w.z));
    }
    SetLevel(w.z, idx, level);
    zip_file_set_mtime(w.z, idx, static_cast<time_t>(mtime), 0);
  }
  w.Close();
}

// The target comes first here, unlike in the overloads below. Entry names are paths relative to
// sourceFolder, and the target is used as given, with no extension added and no folder created.
void ZipHelper::ZipFile(const std::string& target, const std::string& sourceFolder,
                        const std::optional<std::string>& fileTypes) {
  const fs::path root = Util::MapPath(sourceFolder);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) throw std::runtime_error("目录:" + fs::absolute(root).string() + "没有找到!");
  std::optional<std::regex> filter;
  // The types are regex text: "txt|lua" takes "a.lua" but not "a.LUA". An invalid pattern throws
  // before the archive is opened.
  if (fileTypes) filter.emplace(".*\\.(" + *fileTypes + ")$");
  Writer w(target, false);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      // A folder with content is implied by the names of its files, so an empty one needs its own
      // entry. The test looks at the disk, not at the filter: a folder whose files are all
      // filtered out gets no entry.
      if (fs::is_empty(it->path()) && zip_dir_add(w.z, rel.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        throw std::runtime_error(ZipError(w.z));
    } else if (it->is_regular_file() && (!filter || std::regex_match(it->path().filename().string(), *filter))) {
      AddFile(w.z, rel, it->path(), 6, WriteTime(it->path()));
    }
  }
  w.Close();
}

// Compresses at the fixed level 5 and takes the target literally, while the overload with a level
// adds ".zip", creates the target's folder and accepts an empty target.
void ZipHelper::ZipFile(const std::string& source, const std::string& target) {
  const fs::path src = Util::MapPath(source);
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) throw std::runtime_error("指定要压缩的文件: " + source + " 不存在!");
  Writer w(target, false);
  AddFile(w.z, FileName(source), src, 5, std::nullopt);
  w.Close();
}

void ZipHelper::ZipFile(const std::string& source, const std::string& target, int level) {
  const fs::path src = Util::MapPath(source);
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) throw std::runtime_error("文件：" + source + "没有找到！");
  std::string t = target;
  // An empty target puts the archive beside the source: "a/b.txt" gives "a/b.zip", and
  // "a/b.tar.gz" gives "a/b.tar.zip".
  if (t.empty()) t = FolderPart(source) + fs::path(FileName(source)).stem().string() + ".zip";
  Writer w(WithZipExtension(t), true);
  AddFile(w.z, FileName(source), src, level, std::nullopt);
  w.Close();
}

void ZipHelper::ZipDirTree(const std::string& folder, const std::string& target, const std::string& split,
                           int level) {
  Writer w(WithZipExtension(target), true);
  Compress(folder, w.z, split, level);
  w.Close();
}

// Adds the files below the folder by recursion; folders get no entries of their own, so empty ones
// are left out. The caller keeps ownership of writer and closes it.
void ZipHelper::Compress(const std::string& folder, zip_t* writer, const std::string& split, int level) {
  // An empty text would be found at position 0 both times and give an empty entry name.
  if (split.empty()) throw std::invalid_argument("the split text must not be empty");
  for (const auto& e : Listing(Util::MapPath(folder))) {
    if (e.is_directory()) {
      Compress(e.path().string(), writer, split, level);
      continue;
    }
    const std::string path = e.path().generic_string();
    const size_t first = path.find(split);
    if (first == std::string::npos) throw std::runtime_error("the path " + path + " does not contain " + split);
    // The name runs from behind the first split to the next one, or to the end. With split "res/",
    // "/d/res/ui/a.png" has first at 3 and from at 7, giving "ui/a.png". A split of "/res" would
    // give "/ui/a.png", and Inside refuses a leading "/".
    const size_t from = first + split.size();
    const size_t next = path.find(split, from);
    const std::string name = path.substr(from, next == std::string::npos ? std::string::npos : next - from);
    AddFile(writer, name, e.path(), level, std::nullopt);
  }
}

// A file that cannot be added and a failed Close are logged and turn the result false. A path that
// is neither file nor folder throws, and the Writer then drops what was added so far.
bool ZipHelper::ZipManyFilesOrDictorys(const std::vector<std::string>& paths, const std::string& target,
                                       const std::string& password) {
  Writer w(target, false);
  bool all = true;
  for (const std::string& p : paths) {
    std::error_code ec;
    const fs::path mapped = Util::MapPath(p);
    if (fs::is_directory(mapped, ec)) {
      // The call stands before && so that an earlier failure does not skip this folder.
      all = ZipFileDictory(p, w.z, "", password) && all;
      continue;
    }
    if (!fs::is_regular_file(mapped, ec)) throw std::runtime_error("指定要压缩的文件: " + p + " 不存在!");
    try {
      AddFile(w.z, FileName(p), mapped, 9, std::nullopt, password);
    } catch (const std::exception& e) {
      engine::Log::Warning(std::string("ZipManyFilesOrDictorys: ") + e.what());
      all = false;
    }
  }
  // File data is read at this point, so a file that was added without error can still fail here,
  // and the whole archive with it.
  try {
    w.Close();
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("ZipManyFilesOrDictorys: ") + e.what());
    return false;
  }
  return all;
}

// Adds the folder's own entry, its files, then its subfolders with the joined name as their
// parent: folder "d/b" with an empty parent gives "b/", and its subfolder c gives "b/c/".
bool ZipHelper::ZipFileDictory(const std::string& folder, zip_t* writer, const std::string& parent,
                               const std::string& password) {
  const fs::path dir = Util::MapPath(folder);
  // A path ending in a separator has an empty filename, so "a/b/" takes "b" from its parent path.
  const std::string name = dir.filename().empty() ? dir.parent_path().filename().string() : dir.filename().string();
  bool result = true;
  try {
    if (zip_dir_add(writer, JoinEntry(parent, name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error(ZipError(writer));
    for (const auto& e : Listing(dir))
      if (e.is_regular_file())
        AddFile(writer, JoinEntry(parent, name + "/" + e.path().filename().string()), e.path(), 9, std::nullopt,
                password);
  } catch (const std::exception& e) {
    // The failure ends the file loop of this folder, but its subfolders are still visited below.
    engine::Log::Warning(std::string("ZipFileDictory: ") + e.what());
    result = false;
  }
  for (const auto& e : Listing(dir))
    if (e.is_directory() && !ZipFileDictory(e.path().string(), writer, JoinEntry(parent, name), password))
      return false;
  return result;
}

void ZipHelper::Extract(const std::string& archive, const std::string& destination, bool logEntries,
                        const std::function<void(const std::string&)>& onFile) {
  int err = 0;
  const fs::path arc = Util::MapPath(archive);
  // zip_discard suits an archive opened for reading: it releases it without writing. ZIP_CHECKCONS
  // makes the open fail when the archive's own records disagree.
  std::unique_ptr<zip_t, decltype(&zip_discard)> z(zip_open(arc.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err),
                                                  &zip_discard);
  if (!z) {
    throw std::runtime_error("压缩文件无法读取: " + archive + ": " + OpenError(err));
  }
  const ZipLimits& limits = ZipLimits::Current();
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  if (n < 0 || static_cast<uint64_t>(n) > limits.maxEntries)
    throw std::runtime_error("压缩文件无法读取: " + archive + ": too many entries");
  // Bounds first, from the directory, so nothing is written for an archive that breaks them.
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), i, 0, &st) != 0) throw std::runtime_error("压缩文件无法读取: " + archive);
    total += st.size;
    if (total > limits.maxTotalBytes)
      throw std::runtime_error("压缩文件无法读取: " + archive + ": the contents exceed the size limit");
    // With the default limits, 2 MiB stored in 2048 bytes is a ratio of 1024 and refused; in 4096
    // bytes it is 512 and passes. Entries up to 1 MiB are exempt, and max prevents a division by
    // zero.
    if (st.size > limits.ratioFloorBytes && st.size / std::max<uint64_t>(st.comp_size, 1) > limits.maxRatio)
      throw std::runtime_error("压缩文件无法读取: " + archive + ": entry " + st.name + " expands too far");
  }
  const fs::path root = Util::MapPath(destination);
  fs::create_directories(root);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z.get(), i, 0, &st);
    const std::string name = st.name;
    if (logEntries) engine::Log::Error("文件名：" + name + " | 长度：" + std::to_string(st.size));
    auto target = Inside(root, name);
    if (!target) {
      engine::Log::Warning("zip: entry " + name + " lies outside " + destination + "; skipped");
      continue;
    }
    // Inside has refused an empty name by now, so back() is defined. The raw name may still end in
    // a backslash.
    if (name.back() == '/' || name.back() == '\\') {
      fs::create_directories(*target);
      continue;
    }
    ExtractFile(z.get(), i, name, st.size, *target);
    // Runs once the file has its final name, and not for folders or skipped entries, so counts
    // given to AddUnzip should cover extracted files alone.
    if (onFile) onFile(name);
  }
}

void ZipHelper::UnZip(const std::string& archive, const std::string& destination) {
  const auto t0 = std::chrono::steady_clock::now();
  if (archive.empty()) throw std::runtime_error("压缩文件不能为空！");
  std::error_code ec;
  if (!fs::is_regular_file(Util::MapPath(archive), ec)) throw std::runtime_error("压缩文件不存在！");
  std::string dest = destination;
  // An empty destination means a folder beside the archive, named after it: "a/b.zip" goes to
  // "a/b/".
  if (dest.empty()) dest = FolderPart(archive) + fs::path(FileName(archive)).stem().string();
  if (dest.back() != '/') dest += '/';
  Extract(archive, dest, true, nullptr);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  engine::Log::Error("用时：" + std::to_string(ms.count()));
}

// Queues the archive without opening it. The caller supplies fileCount, which DoUnzip adds to the
// total that ends the progress.
void ZipHelper::AddUnzip(const std::string& zipfile, const std::string& outPath, uint32_t fileCount) {
  mZips.push_back({zipfile, outPath, fileCount});
}

// Adds up the announced counts, restarts the shared index and queues the job. The queue is not
// cleared here, so a second call without OnDispose extracts the same archives again.
void ZipHelper::DoUnzip(std::function<void(float, float)> onProgress) {
  mProgress = std::move(onProgress);
  zipFileCount = 0;
  for (const UnZipInfo& z : mZips) zipFileCount += z.fileCount;
  {
    std::lock_guard lock(mZiplock);
    zipFileIndex = 0;
  }
  // The job works on its own copy: the queue belongs to the main thread.
  CTask::Queue([zips = mZips] {
    // The job captures no this and uses static members, so it does not depend on the component
    // staying alive.
    for (const UnZipInfo& info : zips) {
      std::string out = info.outPath;
      if (out.empty() || out.back() != '/') out += '/';
      try {
        Extract(info.zipfile, out, false, [](const std::string& name) {
          // Counting and appending under one lock keeps the values in queue order. The count runs
          // on across archives: after one with 3 files, the next archive starts at 4.
          std::lock_guard lock(mZiplock);
          zipEvents.emplace_back(name, ++zipFileIndex);
        });
      } catch (const std::exception& e) {
        // The remaining archives are not extracted; the scripts see the progress stop.
        engine::Log::Error(std::string("zip: background extraction ended: ") + e.what());
        return;
      }
    }
  });
}

// Clears this component's queue and destroys the object remembered in uZip. A job already running
// goes on with its own copy of the queue.
void ZipHelper::OnDispose() {
  mZips.clear();
  if (ZipHelper* z = uZip.get()) engine::Object::Destroy(z->sceneObject());
  uZip = engine::Ref<ZipHelper>();
}

void ZipHelper::Update() {
  // Lua is called outside the lock, so a progress function may queue more work.
  std::vector<UnzipEvent> batch;
  {
    std::lock_guard lock(mZiplock);
    // Twelve waiting events take three calls: 5, 5 and 2.
    const size_t n = std::min(kBatch, zipEvents.size());
    batch.assign(std::make_move_iterator(zipEvents.begin()), std::make_move_iterator(zipEvents.begin() + n));
    zipEvents.erase(zipEvents.begin(), zipEvents.begin() + n);
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    if (mProgress) mProgress(static_cast<float>(batch[i].currValue), static_cast<float>(zipFileCount));
    // Reaching the announced total ends the component. After OnDispose the code uses just the
    // local batch and static members, and the leftovers go to the front to stay ahead of events
    // added since.
    if (batch[i].currValue >= zipFileCount) {
      OnDispose();
      // Events after the last one stay queued for whichever component runs next.
      std::lock_guard lock(mZiplock);
      zipEvents.insert(zipEvents.begin(), std::make_move_iterator(batch.begin() + i + 1),
                       std::make_move_iterator(batch.end()));
      return;
    }
  }
}

}  // namespace framework
