#pragma once
// Util: where the host's files live (data, update and package content folders, computed anew on
// every read from the platform facts) and the plain file, folder and log helpers that host code
// and scripts share. Folder paths end with "/" and are joined to file names by concatenation.
// Paths with a drive ("C:/...") reach the file system through the drive map (see SetPathMapper).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::Util {

// Folders.
std::string DataPath();
std::string UpdateDataPath();
std::string AppContentPath();
std::string GetRelativePath();

// Files. Failures other than "missing" raise std::runtime_error.
bool HasFile(const std::string& path);
std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path);
std::vector<uint8_t> GetFileBytes(const std::string& path);
std::string ReadFile(const std::string& path);
std::string GetFileText(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& content);
void WriteFileStream(const std::string& path, const std::vector<uint8_t>& stream);
void RemoveFile(const std::string& path);
bool RenameFile(const std::string& path, const std::string& newpath);
int64_t FileLength(const std::string& path);
std::string GetFileNameFormPath(const std::string& path);
std::string GetFileMD5(const std::string& file);
using FilesMap = std::map<std::string, std::pair<std::string, std::string>>;
FilesMap LoadFilesMap(const std::vector<std::string>& files);

// Folders operations.
void CreateDirectory(const std::string& path);
bool HasDirectory(const std::string& path);
void DeleteDirectory(const std::string& path);
void ClearDirectory(const std::string& path);
uint64_t GetDirectoryLength(const std::string& path);
std::string GetDirectorySize(const std::string& path);
void CopyFiles(const std::string& sourcePath, const std::string& targetPath);
int CheckRuntimeFile();

// Text decoding used by ReadFile: a UTF-8, UTF-16 or UTF-32 byte-order mark is honoured (and
// dropped); without one the bytes are taken as UTF-8.
std::string DecodeText(const std::vector<uint8_t>& bytes);

// The built-in version resource, as "currentVersion_resVersion".
std::string GetZipVersionNum();
// Source of built-in text resources by name (installed by the resource layer); nullopt: absent.
void SetBuiltinTextSource(std::function<std::optional<std::string>(const std::string&)> source);

// Maps a path as the scripts write it onto the file system. The default maps "X:/rest" onto
// <drive root>/X/rest and leaves other paths unchanged; the host installs its file layer's map.
std::filesystem::path MapPath(const std::string& path);
void SetPathMapper(std::function<std::filesystem::path(const std::string&)> mapper);
void SetDriveRoot(const std::string& root);
// Paths under the folder `from` are read and written under `to` instead (the host keeps a data
// folder that would lie outside its root inside it). An empty `from` ends the mapping.
void MapFolder(const std::string& from, const std::string& to);

}  // namespace framework::Util
