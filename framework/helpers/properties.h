#pragma once
// A key=value text parser: lines split at CR and LF (empty lines dropped), backslash escapes
// decoded, the first "=" splits key from value, and the first occurrence of a key wins.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace framework {

class LineReader {
 public:
  // A null text throws std::invalid_argument("the txt must not be null").
  explicit LineReader(const std::optional<std::string>& txt);
  // nullopt when every line was read. A line ending in a lone backslash throws
  // std::invalid_argument and the line is not consumed.
  std::optional<std::string> ReadLine();
  void Reset() { index = 0; }

  std::vector<std::string> lines;
  size_t index = 0;
};

class Properties : public std::map<std::string, std::string> {
 public:
  void Read(const std::optional<std::string>& txt);
  void parseLine(const std::string& line);
};

}  // namespace framework
