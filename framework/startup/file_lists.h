#pragma once
// The packaged file lists: "files.txt" lines "path|field2|field3" naming files relative to the
// list's own folder, and the check that keeps every copy inside its folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// The folder of a list file: its path without the last 9 characters ("files.txt").
std::string_view ListFolder(std::string_view listPath);

// Text without surrounding white space.
std::string_view TrimBlanks(std::string_view s);

// The relative paths (list folder + trimmed field 1) of every entry of a list text. Lines that
// do not split into exactly three fields are ignored. `listPath` is the list's path relative to
// the content folder (its folder is the path without its last 9 characters, "files.txt").
std::vector<std::string> ReadFileList(std::string_view listPath, std::string_view text);

// A relative path made safe to join under a folder: "." segments and empty segments dropped;
// nothing when the path is absolute, carries a drive letter or a backslash, or climbs out with
// "..".
std::optional<std::string> SafeRelativePath(std::string_view path);

}  // namespace framework
