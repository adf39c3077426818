// Lua functions of the "pb" module. One state object per Lua state, held as every function's upvalue.

#include "engine/lua/pb/pb.h"

#include "engine/lua/pb/codec.h"
#include "engine/lua/pb/schema.h"

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace fh::pb {
namespace {

namespace gp = google::protobuf;

// Exposes schema loading, message encoding and decoding, and type queries to Lua as C functions
// sharing one State, which lives in a userdata. luaopen_pb builds the State and binds it to the
// functions. A successful load, or a clear, changes the schema and then has to renew both registry
// caches before the next message lookup. Encode and decode resolve the type name through
// CheckMessage, then run a short-lived Codec on the stack. Work that may throw C++ exceptions
// mostly goes through Guarded, which turns them into Lua errors.
struct State {
  Schema schema;
  CodecOptions options;
  Buffer scratch;             // reused by every encode; nothing in an encode calls back into Lua
  int types_ref = LUA_NOREF;  // Lua table: type name as given -> MessageTable (light userdata)
  int keys_ref = LUA_NOREF;   // Lua table: table id -> list of member names
};

// Works only in closures whose first upvalue is the state userdata, as luaopen_pb makes them.
// ListIterator keeps its list in that slot, so it must not call this.
State& GetState(lua_State* L) { return *static_cast<State*>(lua_touserdata(L, lua_upvalueindex(1))); }

// The caches point into the schema's tables, so they are dropped with them.
void ResetCaches(lua_State* L, State& s) {
  // On the first call, from luaopen_pb, both refs are still LUA_NOREF, which luaL_unref ignores.
  luaL_unref(L, LUA_REGISTRYINDEX, s.types_ref);
  luaL_unref(L, LUA_REGISTRYINDEX, s.keys_ref);
  lua_newtable(L);
  s.types_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  s.keys_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// The userdata's memory belongs to Lua, so only the destructor runs here; deleting the object
// would free memory that the collector frees too.
int StateGc(lua_State* L) {
  static_cast<State*>(lua_touserdata(L, 1))->~State();
  return 0;
}

// Runs `body` and turns a host exception into a Lua error raised outside the catch block.
template <typename F>
int Guarded(lua_State* L, F&& body) {
  // Declared outside the try so the text outlives the exception object, whose what() pointer ends
  // with the catch block. The value returned by the body is the count of Lua results. Exceptions
  // not derived from std::exception pass through untouched.
  std::string failure;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  lua_pushlstring(L, failure.data(), failure.size());
  return lua_error(L);
}

// Resolves the type name at `arg` to its field table, or raises an error prefixed with `op`. The
// cache is keyed by the name exactly as given, so "a.B" and ".a.B" take separate entries. The
// reference holds only until the schema next changes. The stack is left as it was found.
const MessageTable& CheckMessage(lua_State* L, State& s, int arg, const char* op) {
  luaL_checktype(L, arg, LUA_TSTRING);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.types_ref);
  lua_pushvalue(L, arg);
  lua_rawget(L, -2);
  const auto* cached = static_cast<const MessageTable*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (cached == nullptr) {
    size_t n;
    const char* name = lua_tolstring(L, arg, &n);
    // The lookup can throw, so its text is carried out of the catch block and raised from there.
    std::string failure;
    try {
      cached = s.schema.FindMessage(std::string_view(name, n));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) luaL_error(L, "%s: %s", op, failure.c_str());
    if (cached == nullptr) {
      lua_pop(L, 1);
      luaL_error(L, "%s: unknown message type \"%s\"", op, name);
    }
    // Only names that were found reach this point, so the cache never holds an entry for an
    // unknown type. The cache table is still on the stack, at -3 once key and value are pushed.
    lua_pushvalue(L, arg);
    lua_pushlightuserdata(L, const_cast<MessageTable*>(cached));
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  return *cached;
}

int Load(lua_State* L, State& s, std::string_view bytes, const char* op) {
  std::string error;
  // A refused load reports false and the text as ordinary results rather than raising, and keeps
  // the caches, since the schema they point into has not changed.
  if (!s.schema.Load(bytes, error)) {
    lua_pushboolean(L, 0);
    lua_pushfstring(L, "%s: %s", op, error.c_str());
    return 2;
  }
  ResetCaches(L, s);
  lua_pushboolean(L, 1);
  return 1;
}

int PbLoad(lua_State* L) {
  State& s = GetState(L);
  size_t n;
  const char* data = luaL_checklstring(L, 1, &n);
  // The view points into the Lua string, which stays alive because the argument remains at stack
  // index 1 throughout the load.
  return Guarded(L, [&] { return Load(L, s, std::string_view(data, n), "pb.load"); });
}

int PbLoadFile(lua_State* L) {
  State& s = GetState(L);
  const char* path = luaL_checkstring(L, 1);
  return Guarded(L, [&] {
    // Binary mode keeps the platform from translating line-end bytes inside the serialized data.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
      lua_pushboolean(L, 0);
      lua_pushfstring(L, "pb.loadfile: cannot open \"%s\"", path);
      return 2;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      lua_pushboolean(L, 0);
      lua_pushfstring(L, "pb.loadfile: cannot read \"%s\"", path);
      return 2;
    }
    return Load(L, s, bytes, "pb.loadfile");
  });
}

int PbEncode(lua_State* L) {
  State& s = GetState(L);
  const MessageTable& m = CheckMessage(L, s, 1, "pb.encode");
  luaL_checktype(L, 2, LUA_TTABLE);
  // Drops surplus arguments, so the table to encode is at 2 and the key cache lands at 3. Codec
  // needs that index to be absolute because it pushes further values while it works.
  lua_settop(L, 2);
  return Guarded(L, [&] {
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.keys_ref);
    Codec codec(L, s.schema, lua_gettop(L), s.options);
    Buffer& out = s.scratch;
    // Encode appends, and a previous encode that ended in an error may have left part of a message
    // behind, so the shared buffer has to be emptied first.
    out.Reset();
    codec.Encode(m, 2, out);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
  });
}

// Shared by pb.decode and pb.defaults. Decode pushes the result table first, so the nil or list of
// missing paths pushed after it becomes the second result. Without `with_missing` the collected
// paths are dropped and the table is returned alone.
int DecodeTo(lua_State* L, State& s, const MessageTable& m, const char* data, size_t n, bool with_missing) {
  return Guarded(L, [&] {
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.keys_ref);
    Codec codec(L, s.schema, lua_gettop(L), s.options);
    std::vector<std::string> missing;
    codec.Decode(m, data, n, missing);
    if (!with_missing) return 1;
    if (missing.empty()) {
      lua_pushnil(L);
    } else {
      lua_createtable(L, static_cast<int>(missing.size()), 0);
      for (size_t i = 0; i < missing.size(); ++i) {
        lua_pushlstring(L, missing[i].data(), missing[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
    }
    return 2;
  });
}

int PbDecode(lua_State* L) {
  State& s = GetState(L);
  const MessageTable& m = CheckMessage(L, s, 1, "pb.decode");
  size_t n = 0;
  // Absent or nil bytes become an empty payload with n left at 0. Otherwise `data` points into the
  // string at index 2, which the settop below keeps on the stack.
  const char* data = lua_isnoneornil(L, 2) ? "" : luaL_checklstring(L, 2, &n);
  lua_settop(L, 2);
  return DecodeTo(L, s, m, data, n, true);
}

int PbDefaults(lua_State* L) {
  State& s = GetState(L);
  const MessageTable& m = CheckMessage(L, s, 1, "pb.defaults");
  lua_settop(L, 1);
  return DecodeTo(L, s, m, "", 0, false);
}

void PushName(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

// Exactly one of `d` and `e` must be non-null. The returned 3 serves both as a Lua result count
// and as the step by which the list builders advance.
int PushType(lua_State* L, const gp::Descriptor* d, const gp::EnumDescriptor* e) {
  if (d != nullptr) {
    PushName(L, d->full_name());
    PushName(L, d->name());
    lua_pushliteral(L, "message");
  } else {
    PushName(L, e->full_name());
    PushName(L, e->name());
    lua_pushliteral(L, "enum");
  }
  return 3;
}

// Takes off one leading dot at most, as the descriptor pool looks names up without it. The result
// is a view into the argument, so callers copy it into a string.
std::string_view StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

int PbType(lua_State* L) {
  State& s = GetState(L);
  const std::string name(StripDot(luaL_checkstring(L, 1)));
  return Guarded(L, [&] {
    if (const auto* d = s.schema.pool().FindMessageTypeByName(name)) return PushType(L, d, nullptr);
    if (const auto* e = s.schema.pool().FindEnumTypeByName(name)) return PushType(L, nullptr, e);
    lua_pushnil(L);
    return 1;
  });
}

// Iterator over a prepared list of result triples or quintuples: upvalues list, width, position.
int ListIterator(lua_State* L) {
  const int width = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  const int pos = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
  // The first value of a group is a name and never nil, so a nil here means the list has ended,
  // and returning it stops a generic for. Later slots may be nil, such as the default of a
  // repeated member, and are not tested.
  lua_rawgeti(L, lua_upvalueindex(1), pos + 1);
  if (lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  for (int i = 1; i <= width; ++i) lua_rawgeti(L, lua_upvalueindex(1), pos + i);
  // Stores where the next call resumes. With width 5, the second call starts at 5, returns slots 6
  // to 10 and saves 10. lua_replace pops the number, leaving just the results on top.
  lua_pushinteger(L, pos + width);
  lua_replace(L, lua_upvalueindex(3));
  return width;
}

// The closure holds the finished list and its own position, so an iterator runs through once, and
// loading or clearing types inside the loop does not disturb it.
void PushIterator(lua_State* L, int list_index, int width) {
  lua_pushvalue(L, list_index);
  lua_pushinteger(L, width);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, ListIterator, 3);
}

// Adds a message, then its nested messages recursively, then its nested enums. `n` is the number
// of slots filled so far and is shared by reference across the recursion.
void AppendTypes(lua_State* L, int list, int& n, const gp::Descriptor* d) {
  n += PushType(L, d, nullptr);
  // The last value pushed is on top, so slots are filled backwards. When `n` has just become 6,
  // the kind goes to slot 6, the short name to 5 and the full name to 4.
  for (int k = 3; k >= 1; --k) lua_rawseti(L, list, n - 3 + k);
  for (int i = 0; i < d->nested_type_count(); ++i) AppendTypes(L, list, n, d->nested_type(i));
  for (int i = 0; i < d->enum_type_count(); ++i) {
    n += PushType(L, nullptr, d->enum_type(i));
    for (int k = 3; k >= 1; --k) lua_rawseti(L, list, n - 3 + k);
  }
}

int PbTypes(lua_State* L) {
  State& s = GetState(L);
  return Guarded(L, [&] {
    lua_newtable(L);
    const int list = lua_gettop(L);
    int n = 0;
    for (const auto& [name, proto] : s.schema.files()) {
      const gp::FileDescriptor* file = s.schema.pool().FindFileByName(name);
      if (file == nullptr) continue;
      // Only top-level messages are walked here; AppendTypes descends into the nested ones.
      for (int i = 0; i < file->message_type_count(); ++i) AppendTypes(L, list, n, file->message_type(i));
      for (int i = 0; i < file->enum_type_count(); ++i) {
        n += PushType(L, nullptr, file->enum_type(i));
        for (int k = 3; k >= 1; --k) lua_rawseti(L, list, n - 3 + k);
      }
    }
    PushIterator(L, list, 3);
    return 1;
  });
}

// Pushes exactly five values on every path, a count that pb.field returns and pb.fields uses as
// its list width.
int PushField(lua_State* L, const FieldTable& f) {
  PushName(L, f.name);
  lua_pushinteger(L, static_cast<lua_Integer>(f.tag));
  if (f.message_type != nullptr) {
    PushName(L, f.message_type->full_name());
  } else if (f.enum_type != nullptr) {
    PushName(L, f.enum_type->full_name());
  } else {
    lua_pushstring(L, KindName(f.kind));
  }
  if (f.repeated || f.kind == Kind::kMessage || f.kind == Kind::kGroup) {
    // Lists and records have no scalar default; the nil still has to be pushed to keep the other
    // values in their places.
    lua_pushnil(L);
  } else {
    switch (f.kind) {
      case Kind::kString: case Kind::kBytes: PushName(L, f.def_string); break;
      case Kind::kBool: lua_pushboolean(L, f.def_bool); break;
      case Kind::kFloat: lua_pushnumber(L, static_cast<lua_Number>(f.def_float)); break;
      case Kind::kDouble: lua_pushnumber(L, f.def_double); break;
      case Kind::kUInt32: case Kind::kFixed32: case Kind::kUInt64: case Kind::kFixed64: PushUInt64(L, f.def_uint); break;
      // Kinds without a case of their own take their default from def_int. Values beyond 2^53 come
      // out as strings, 9007199254740993 as "#9007199254740993".
      default: PushInt64(L, f.def_int); break;
    }
  }
  lua_pushstring(L, f.repeated ? "repeated" : f.required ? "required" : "optional");
  return 5;
}

int PbField(lua_State* L) {
  State& s = GetState(L);
  luaL_checktype(L, 1, LUA_TSTRING);
  return Guarded(L, [&] {
    // An unknown message gives nil here, whereas pb.fields raises an error through CheckMessage.
    const MessageTable* m = s.schema.FindMessage(lua_tostring(L, 1));
    if (m != nullptr) {
      for (const FieldTable& f : m->fields) {
        // The argument's real type decides: the number 3 is compared with tags, the string "3"
        // with names. Comparing as Lua numbers means 3.5 matches nothing instead of being cut to
        // 3.
        const bool match = lua_type(L, 2) == LUA_TNUMBER ? lua_tonumber(L, 2) == static_cast<lua_Number>(f.tag)
                           : lua_type(L, 2) == LUA_TSTRING ? f.name == lua_tostring(L, 2)
                                                           : false;
        if (match) return PushField(L, f);
      }
    }
    lua_pushnil(L);
    return 1;
  });
}

int PbFields(lua_State* L) {
  State& s = GetState(L);
  const MessageTable& m = CheckMessage(L, s, 1, "pb.fields");
  return Guarded(L, [&] {
    lua_newtable(L);
    const int list = lua_gettop(L);
    int n = 0;
    for (const FieldTable& f : m.fields) {
      n += PushField(L, f);
      for (int k = 5; k >= 1; --k) lua_rawseti(L, list, n - 5 + k);
    }
    PushIterator(L, list, 5);
    return 1;
  });
}

int PbEnum(lua_State* L) {
  State& s = GetState(L);
  luaL_checktype(L, 1, LUA_TSTRING);
  return Guarded(L, [&] {
    const gp::EnumDescriptor* e = s.schema.FindEnum(lua_tostring(L, 1));
    if (e != nullptr && lua_type(L, 2) == LUA_TSTRING) {
      if (const auto* v = e->FindValueByName(lua_tostring(L, 2))) {
        lua_pushinteger(L, v->number());
        return 1;
      }
    } else if (e != nullptr && lua_type(L, 2) == LUA_TNUMBER) {
      const lua_Number x = lua_tonumber(L, 2);
      // The range is tested before the cast because converting an out-of-range double to int is
      // undefined; NaN fails these comparisons as well. The last test rejects fractions: 1.5 casts
      // to 1, which differs, so the result is nil.
      if (x >= INT32_MIN && x <= INT32_MAX && x == static_cast<lua_Number>(static_cast<int>(x))) {
        if (const auto* v = e->FindValueByNumber(static_cast<int>(x))) {
          PushName(L, v->name());
          return 1;
        }
      }
    }
    lua_pushnil(L);
    return 1;
  });
}

// The setting lasts for this Lua state and takes effect from the next call that builds a Codec, as
// each Codec copies the options.
int PbOption(lua_State* L) {
  State& s = GetState(L);
  const std::string name = luaL_checkstring(L, 1);
  if (name == "enum_as_name") {
    s.options.enum_as_name = true;
  } else if (name == "enum_as_value") {
    s.options.enum_as_name = false;
  } else {
    return luaL_error(L, "pb.option: unknown option \"%s\"", name.c_str());
  }
  return 0;
}

int PbClear(lua_State* L) {
  State& s = GetState(L);
  if (lua_isnoneornil(L, 1)) {
    s.schema.Clear();
    // Must follow the change to the schema, as cached pointers would otherwise refer to tables
    // that are gone.
    ResetCaches(L, s);
    return 0;
  }
  const std::string name(StripDot(luaL_checkstring(L, 1)));
  return Guarded(L, [&] {
    s.schema.Remove(name);
    ResetCaches(L, s);
    return 0;
  });
}

int PbToHex(lua_State* L) {
  size_t n;
  // Unsigned bytes keep both digit indexes within 0 to 15. For 0xAC the shift gives 10, "A", and
  // the mask gives 12, "C". Empty input yields an empty string.
  const auto* p = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &n));
  static const char kDigits[] = "0123456789ABCDEF";
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) luaL_addchar(&b, ' ');
    luaL_addchar(&b, kDigits[p[i] >> 4]);
    luaL_addchar(&b, kDigits[p[i] & 15]);
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"load", PbLoad},     {"loadfile", PbLoadFile}, {"encode", PbEncode}, {"decode", PbDecode},
    {"defaults", PbDefaults}, {"type", PbType},     {"types", PbTypes},   {"field", PbField},
    {"fields", PbFields}, {"enum", PbEnum},         {"option", PbOption}, {"clear", PbClear},
    {"tohex", PbToHex},   {nullptr, nullptr}};

}  // namespace
}  // namespace fh::pb

int luaopen_pb(lua_State* L) {
  using fh::pb::State;
  void* mem = lua_newuserdata(L, sizeof(State));
  // Constructed before the metatable is attached, so the collector can never run StateGc on raw
  // memory.
  auto* s = new (mem) State();
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, fh::pb::StateGc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  fh::pb::ResetCaches(L, *s);
  const int state = lua_gettop(L);

  lua_createtable(L, 0, static_cast<int>(std::size(fh::pb::kFunctions)));
  for (const luaL_Reg* r = fh::pb::kFunctions; r->name != nullptr; ++r) {
    // Each closure gets the same userdata as upvalue 1, where GetState looks. These references
    // also keep the State alive for as long as any of the functions is reachable.
    lua_pushvalue(L, state);
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, -2, r->name);
  }
  // Reachable through require("pb") and the global of the same name.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "pb");
  // The registry's "_LOADED" table is what require consults, so the entry makes require("pb") work
  // even when the host calls luaopen_pb directly. If it is not a table, this step is skipped and
  // the value is popped all the same.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "pb");
  }
  lua_pop(L, 1);
  // Takes the userdata from beneath the module table, leaving that table as the single result.
  lua_remove(L, state);
  return 1;
}
