#pragma once
// The checked-in reference table of the catalogue (net/proto/catalogue.tsv), read for tests.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fishproto::testing {

struct TableMember {
  std::string name;
  int tag = 0;
  std::string label;  // required, optional, repeated
  std::string type;   // int32, int64, float, bool, string or a message name
  std::string value;  // the default of an optional member ("0", "\"\"", "none"), else "-"
};

struct TableMessage {
  std::string family;
  std::string name;
  std::vector<TableMember> members;
};

inline std::string SourcePath(const std::string& rel) {
  const char* root = std::getenv("FH_SOURCE_DIR");
  return std::string(root ? root : ".") + "/" + rel;
}

inline std::vector<TableMessage> LoadCatalogueTable() {
  std::ifstream in(SourcePath("net/proto/catalogue.tsv"));
  if (!in) throw std::runtime_error("cannot open net/proto/catalogue.tsv");
  std::vector<TableMessage> out;
  std::map<std::string, size_t> index;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    cols.resize(8);
    auto [it, fresh] = index.emplace(cols[1], out.size());
    if (fresh) out.push_back({cols[0], cols[1], {}});
    if (cols[2] != "0") out[it->second].members.push_back({cols[3], std::stoi(cols[4]), cols[5], cols[6], cols[7]});
  }
  return out;
}

}  // namespace fishproto::testing
