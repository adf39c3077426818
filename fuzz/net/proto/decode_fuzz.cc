// Decoding any catalogue message from untrusted bytes, through the C++ wire policy and, when the
// module is built, through the scripts' "pb" module. Input: two bytes choosing the message (index
// into the catalogue sorted by name), then the payload.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/proto/wire_policy.h"

#ifdef FISHPROTO_FUZZ_WITH_PB
#include "engine/lua/pb/pb.h"
#endif

namespace pb = google::protobuf;

namespace {

const std::vector<const pb::Descriptor*>& Messages() {
  static const std::vector<const pb::Descriptor*> all = [] {
    auto v = fishproto::AllMessages();
    std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->full_name() < b->full_name(); });
    return v;
  }();
  return all;
}

[[noreturn]] void Fail(const char* what, const pb::Descriptor* d) {
  std::fprintf(stderr, "%s: %s\n", d->full_name().c_str(), what);
  std::abort();
}

#ifdef FISHPROTO_FUZZ_WITH_PB
lua_State* Lua() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    lua_pushcfunction(s, luaopen_pb);
    lua_call(s, 0, 1);
    lua_setglobal(s, "pb");
    std::ifstream in(FISHPROTO_DESCRIPTOR_SET, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string desc = ss.str();
    lua_getglobal(s, "pb");
    lua_getfield(s, -1, "load");
    lua_pushlstring(s, desc.data(), desc.size());
    if (lua_pcall(s, 1, 1, 0) != 0 || !lua_toboolean(s, -1)) {
      std::fprintf(stderr, "cannot load %s\n", FISHPROTO_DESCRIPTOR_SET);
      std::abort();
    }
    lua_settop(s, 0);
    return s;
  }();
  return L;
}

// True when neither the record nor any record inside it kept unknown fields (pb drops those) or
// holds a NaN float (a Lua number cannot promise to keep a NaN's payload bits).
bool Comparable(const pb::Message& m) {
  const pb::Reflection* r = m.GetReflection();
  if (!r->GetUnknownFields(m).empty()) return false;
  std::vector<const pb::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  for (const pb::FieldDescriptor* f : fields) {
    if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_FLOAT && !f->is_repeated() && std::isnan(r->GetFloat(m, f)))
      return false;
    if (f->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!f->is_repeated()) {
      if (!Comparable(r->GetMessage(m, f))) return false;
      continue;
    }
    for (int i = 0, n = r->FieldSize(m, f); i < n; ++i)
      if (!Comparable(r->GetRepeatedMessage(m, f, i))) return false;
  }
  return true;
}

// A payload pb accepts must give a table that pb can encode again, and where the C++ side read
// the same members, the same bytes.
void ThroughPb(const pb::Descriptor* d, const uint8_t* data, size_t size, const std::string* cpp) {
  lua_State* L = Lua();
  lua_getglobal(L, "pb");
  lua_getfield(L, -1, "decode");
  lua_pushstring(L, d->full_name().c_str());
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 2, 1, 0) == 0) {
    lua_getfield(L, 1, "encode");
    lua_pushstring(L, d->full_name().c_str());
    lua_pushvalue(L, -3);
    if (lua_pcall(L, 2, 1, 0) != 0) Fail("pb cannot encode what it decoded", d);
    size_t n = 0;
    const char* out = lua_tolstring(L, -1, &n);
    if (cpp && std::string_view(out, n) != *cpp) Fail("pb and C++ encodings differ", d);
  }
  lua_settop(L, 0);
  lua_gc(L, LUA_GCSTEP, 0);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto& all = Messages();
  const pb::Descriptor* d = all[(size_t(data[0]) << 8 | data[1]) % all.size()];
  data += 2;
  size -= 2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto rec = fishproto::NewRecord(d->full_name());
  auto res = fishproto::Decode(bytes, *rec);
  std::string once;
  bool comparable = false;
  if (res.ok) {
    // Whatever was accepted is written out and read back to the same bytes.
    once = fishproto::Encode(*rec);
    auto again = fishproto::NewRecord(d->full_name());
    if (!fishproto::Decode(once, *again).ok) Fail("cannot decode its own encoding", d);
    if (fishproto::Encode(*again) != once) Fail("encoding is not stable", d);
#ifdef FISHPROTO_FUZZ_WITH_PB
    comparable = Comparable(*rec);
#endif
  } else if (res.error.empty() || res.error.compare(0, d->name().size(), d->name()) != 0) {
    Fail("error does not name the message", d);
  }
#ifdef FISHPROTO_FUZZ_WITH_PB
  ThroughPb(d, data, size, comparable ? &once : nullptr);
#else
  (void)comparable;
#endif
  return 0;
}
