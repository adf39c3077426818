// Walks what a real state registers (classes, delegate constructors, preloads, in order) and
// compares it with the written list in export_list.txt: names, bases, order and the counts per
// top module.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/test_runtime.h"
#include "engine/lua/vm.h"
#include "engine/lua/vm_impl.h"
#include "engine/meta/type_info.h"
#include "exports/lua_binder.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

using Kind = engine::lua::ExportRecord::Kind;

struct Entry {
  Kind kind = Kind::Class;
  std::string name;  // full dotted name
  std::string base;  // classes: the base's full name, empty for none
  bool optional = false;  // in the "not yet registered" section
  int line = 0;
};

const char* KindText(Kind k) {
  switch (k) {
    case Kind::Class: return "class";
    case Kind::Delegate: return "delegate";
    case Kind::Preload: return "preload";
  }
  return "?";
}

std::string TopModule(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? std::string("(root)") : name.substr(0, dot);
}

struct ListFile {
  std::vector<Entry> listed;  // the fixed surface, in order
  std::vector<Entry> beyond;  // registered by the host on top of it (value types and helpers)
};

// Lines: "class Name : Base", "class Name", "delegate Name", "preload Name"; "[section]" headers;
// "#" comments. A line in the "not yet registered" section names an entry of the list above it.
ListFile ReadList(const std::string& path) {
  ListFile out;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line, section;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    std::istringstream words(line);
    std::string kind, name, colon, base;
    words >> kind >> name >> colon >> base;
    Entry e;
    e.name = name;
    e.base = base;
    e.line = no;
    if (kind == "class") e.kind = Kind::Class;
    else if (kind == "delegate") e.kind = Kind::Delegate;
    else if (kind == "preload") e.kind = Kind::Preload;
    else throw std::runtime_error(path + ":" + std::to_string(no) + ": unknown kind " + kind);
    if (section == "[list]") {
      out.listed.push_back(e);
    } else if (section == "[beyond]") {
      out.beyond.push_back(e);
    } else if (section == "[not yet registered]") {
      bool found = false;
      for (auto& l : out.listed)
        if (l.kind == e.kind && l.name == e.name) found = l.optional = true;
      if (!found) throw std::runtime_error(path + ":" + std::to_string(no) + ": not in the list: " + name);
    } else {
      throw std::runtime_error(path + ":" + std::to_string(no) + ": line outside a section");
    }
  }
  return out;
}

class ExportListTest : public testing::Test {
 protected:
  ExportListTest() {
    exports::Install();
    engine::lua::GetExportHook()(vm);
  }
  // What the registration put where the record says: a class table, a function, a preload.
  std::string Check(const engine::lua::ExportRecord& r) {
    lua_State* L = vm.L();
    const int top = lua_gettop(L);
    std::string problem;
    if (r.kind == Kind::Preload) {
      lua_getglobal(L, "package");
      lua_getfield(L, -1, "preload");
      lua_getfield(L, -1, r.full_name.c_str());
      if (!lua_isfunction(L, -1)) problem = "no preload";
    } else {
      engine::lua::detail::PushDotted(L, r.full_name);
      if (r.kind == Kind::Delegate && !lua_isfunction(L, -1)) problem = "no function at its path";
      if (r.kind == Kind::Class && !lua_istable(L, -1)) problem = "no class table at its path";
    }
    lua_settop(L, top);
    return problem;
  }
  std::string BaseOf(const engine::lua::ExportRecord& r) {
    auto* t = engine::meta::Registry::Get().FindByName(r.full_name);
    return t && t->base ? t->base->name : std::string();
  }

  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
};

TEST_F(ExportListTest, RegisteredTreeMatchesTheWrittenList) {
  const ListFile file = ReadList(FISHHOST_EXPORT_LIST);
  const auto& records = vm.impl().exported;

  if (std::getenv("FISHHOST_DUMP_EXPORTS")) {
    for (auto& r : records) {
      const std::string base = r.kind == Kind::Class ? BaseOf(r) : std::string();
      std::cout << KindText(r.kind) << ' ' << r.full_name << (base.empty() ? "" : " : " + base) << '\n';
    }
  }

  // The list itself carries the fixed counts.
  const std::map<std::string, int> want_classes = {
      {"(root)", 46}, {exports::kEngineModule, 108}, {"VelmarSDK", 2}, {"Skelvarn", 21},
      {exports::kCoreModule, 4}, {"Tween", 11}, {"Tamsyr", 1}, {"WebSocket", 1}, {"Skeleton2D", 9}};
  std::map<std::string, int> classes;
  int delegates = 0, preloads = 0;
  for (auto& e : file.listed) {
    if (e.kind == Kind::Class) ++classes[TopModule(e.name)];
    if (e.kind == Kind::Delegate) ++delegates;
    if (e.kind == Kind::Preload) ++preloads;
  }
  EXPECT_EQ(classes, want_classes);
  EXPECT_EQ(delegates, 105);
  EXPECT_EQ(preloads, 12);

  // Every record is where it says in the Lua tree.
  for (auto& r : records) EXPECT_EQ(Check(r), "") << KindText(r.kind) << ' ' << r.full_name;

  // Names and bases: every listed entry is registered unless it is one still being built; every
  // registration is listed, or one of the host's extras.
  auto key = [](Kind k, const std::string& n) { return std::string(KindText(k)) + ' ' + n; };
  std::map<std::string, const Entry*> listed, beyond;
  for (auto& e : file.listed) listed[key(e.kind, e.name)] = &e;
  for (auto& e : file.beyond) beyond[key(e.kind, e.name)] = &e;
  std::map<std::string, const engine::lua::ExportRecord*> seen;
  for (auto& r : records) {
    const std::string k = key(r.kind, r.full_name);
    EXPECT_TRUE(seen.emplace(k, &r).second) << "registered twice: " << k;
    const Entry* e = listed.count(k) ? listed[k] : beyond.count(k) ? beyond[k] : nullptr;
    if (!e) {
      ADD_FAILURE() << "registered but not in the list: " << k;
      continue;
    }
    if (!e->base.empty()) {
      EXPECT_EQ(BaseOf(r), e->base) << "base of " << k << " (line " << e->line << ")";
    }
  }
  std::vector<std::string> missing;
  for (auto& e : file.listed) {
    const std::string k = key(e.kind, e.name);
    if (seen.count(k)) continue;
    if (e.optional) missing.push_back(k);
    else ADD_FAILURE() << "not registered: " << k << " (line " << e.line << ")";
  }

  // Module order: the top modules in the order their first class or delegate constructor was
  // registered, against the list's order; the preloads come after all of them.
  auto order = [&](const std::vector<std::string>& names) {
    std::vector<std::string> mods;
    for (auto& n : names)
      if (std::find(mods.begin(), mods.end(), TopModule(n)) == mods.end()) mods.push_back(TopModule(n));
    return mods;
  };
  std::vector<std::string> got, want;
  bool preloads_started = false;
  for (auto& r : records) {
    if (r.kind == Kind::Preload) {
      preloads_started = true;
      continue;
    }
    EXPECT_FALSE(preloads_started) << "registered after the preloads: " << r.full_name;
    if (listed.count(key(r.kind, r.full_name))) got.push_back(r.full_name);
  }
  for (auto& e : file.listed)
    if (e.kind != Kind::Preload && seen.count(key(e.kind, e.name))) want.push_back(e.name);
  EXPECT_EQ(order(got), order(want));

  if (!missing.empty()) {
    std::cout << "not yet registered (" << missing.size() << "):\n";
    for (auto& m : missing) std::cout << "  " << m << '\n';
  }
}

}  // namespace
