/*
 * Turns key=value text into map entries. The LineReader constructor cuts the whole text into
 * lines, ReadLine decodes one line per call, and parseLine splits the decoded line. Escapes are
 * decoded before the split, so an "=" is found in the decoded text.
 */
#include "framework/helpers/properties.h"

#include <stdexcept>

namespace framework {

LineReader::LineReader(const std::optional<std::string>& txt) {
  if (!txt) throw std::invalid_argument("the txt must not be null");
  std::string cur;
  for (char c : *txt) {
    if (c == '\r' || c == '\n') {
      // A CR LF pair stores the line at the CR and finds cur empty at the LF, so it adds no blank
      // line.
      if (!cur.empty()) lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
}

std::optional<std::string> LineReader::ReadLine() {
  if (index >= lines.size()) return std::nullopt;
  const std::string& line = lines[index];
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (i + 1 == line.size()) throw std::invalid_argument("the line ends in an unfinished escape");
    switch (const char e = line[++i]) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '"': case '/': case '\\': out += e; break;
      default: break;  // an unknown escape drops both characters
    }
  }
  ++index;
  return out;
}

void Properties::Read(const std::optional<std::string>& txt) {
  if (!txt) return;
  LineReader reader(txt);
  while (auto line = reader.ReadLine()) parseLine(*line);
}

void Properties::parseLine(const std::string& line) {
  const size_t i = line.find('=');
  if (i == std::string::npos) return;
  // "a=b=c" gives key "a" and value "b=c", and spaces around the "=" stay. An entry from an
  // earlier Read also wins over a new one.
  emplace(line.substr(0, i), line.substr(i + 1));  // keeps the first occurrence
}

}  // namespace framework
