// Messages per second through the Lua "pb" module, beside a loop that builds the same Lua table with
// the plain C API from values already in memory (the anchor: any decoder that hands out Lua tables
// pays for them), beside the protoc-generated C++ parse and serialize of the same messages and beside
// a reflection module (DynamicMessage plus a reflection walk between the record and a Lua table).
// A summary prints the ratios at the end, the verdict against the plain table loop.

#include "engine/lua/pb/pb.h"

#include "AccountMessages.pb.h"
#include "RoomMessages.pb.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace gp = google::protobuf;

// ---------------------------------------------------------------------------------------------
// Sample messages, filled by reflection with plausible values.

int RepeatCount(const gp::FieldDescriptor* f) {
  // Keys are full field names, so a field with the same short name in another message is not
  // affected. A repeated field not listed gets two elements.
  static const std::map<std::string, int> counts = {
      {"protos.fishproto.joinRoomResult.roomFishs", 100},  {"protos.fishproto.fishRoad.points", 6},
      {"protos.fishproto.onRoomFishOut.fishIdList", 2},    {"protos.fishproto.onRoomFishOut.itemInfos", 1},
      {"protos.fishproto.fishLineItemInfo.rewards", 1},    {"protos.fishproto.getPlayerInfoResult.skillDetail", 4},
      {"protos.fishproto.getPlayerInfoResult.guide_rooms", 3}};
  auto it = counts.find(f->full_name());
  return it == counts.end() ? 2 : it->second;
}

// Fills the fields recursively and repeatably: the same type and seed give the same content. Kinds
// the switch does not handle keep their defaults. There is no depth limit, so a message type that
// contains itself must not be passed in.
void Fill(gp::Message& m, int seed) {
  const gp::Descriptor* d = m.GetDescriptor();
  const gp::Reflection* r = m.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    const int n = f->is_repeated() ? RepeatCount(f) : 1;
    for (int k = 0; k < n; ++k) {
      // The value lies between 1 and 5000, so no number is zero. Seed 1, field number 2 and
      // element 0 give 31 + 34 + 0, plus 1, which is 66.
      const int v = (seed * 31 + f->number() * 17 + k * 7) % 5000 + 1;
      using C = gp::FieldDescriptor;
      switch (f->cpp_type()) {
        case C::CPPTYPE_INT32:
          f->is_repeated() ? r->AddInt32(&m, f, v) : r->SetInt32(&m, f, v);
          break;
        case C::CPPTYPE_INT64:
          // The offset pushes the value beyond 32 bits but leaves it far below 2^53, so it
          // survives the trip through a Lua number unchanged.
          f->is_repeated() ? r->AddInt64(&m, f, 100000000000LL + v) : r->SetInt64(&m, f, 100000000000LL + v);
          break;
        case C::CPPTYPE_FLOAT:
          // Quarters are exact in binary, so 66 becomes exactly 16.5 and no rounding enters the
          // later byte comparison.
          f->is_repeated() ? r->AddFloat(&m, f, v * 0.25f) : r->SetFloat(&m, f, v * 0.25f);
          break;
        case C::CPPTYPE_BOOL: r->SetBool(&m, f, true); break;
        case C::CPPTYPE_STRING: {
          const std::string s = f->name() + "_" + std::to_string(v);
          f->is_repeated() ? r->AddString(&m, f, s) : r->SetString(&m, f, s);
          break;
        }
        case C::CPPTYPE_MESSAGE:
          // The new or existing submessage stays owned by its parent. Adding k + 1 to the seed
          // makes the elements of one repeated field differ from each other.
          Fill(f->is_repeated() ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), seed + k + 1);
          break;
        default: break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The reflection module: what "pb" would be if it went through libprotobuf's records.

void ToLua(lua_State* L, const gp::Message& m);

// Pushes exactly one value. A negative index selects the singular getters and anything else is an
// element of a repeated field, so the caller must pass -1 for a singular field.
void PushField(lua_State* L, const gp::Message& m, const gp::FieldDescriptor* f, int index) {
  const gp::Reflection* r = m.GetReflection();
  using C = gp::FieldDescriptor;
  const bool rep = index >= 0;
  switch (f->cpp_type()) {
    case C::CPPTYPE_INT32: lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f)); break;
    case C::CPPTYPE_INT64:
      lua_pushnumber(L, static_cast<lua_Number>(rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f)));
      break;
    case C::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f)); break;
    case C::CPPTYPE_BOOL: lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)); break;
    case C::CPPTYPE_STRING: {
      // The reflection getter may return a reference to this buffer instead of to the message's
      // own string, so it has to live until lua_pushlstring has copied the bytes.
      std::string scratch;
      const std::string& s = rep ? r->GetRepeatedStringReference(m, f, index, &scratch) : r->GetStringReference(m, f, &scratch);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case C::CPPTYPE_MESSAGE: ToLua(L, rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f)); break;
    default: lua_pushnil(L); break;
  }
}

// Leaves one new table on the stack, keyed by field name. Scalars are written even when unset,
// while an absent submessage is left out, which the caller sees as nil.
void ToLua(lua_State* L, const gp::Message& m) {
  const gp::Descriptor* d = m.GetDescriptor();
  const gp::Reflection* r = m.GetReflection();
  lua_createtable(L, 0, d->field_count());
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    lua_pushlstring(L, f->name().data(), f->name().size());
    if (f->is_repeated()) {
      const int n = r->FieldSize(m, f);
      // Sized for n elements up front, so filling it needs no regrowth. A repeated field without
      // elements still gets an empty table.
      lua_createtable(L, n, 0);
      for (int k = 0; k < n; ++k) {
        PushField(L, m, f, k);
        // Protobuf counts elements from 0 and Lua from 1, so element 0 lands at index 1.
        lua_rawseti(L, -2, k + 1);
      }
    } else if (f->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE && !r->HasField(m, f)) {
      // The field name is already on the stack and has to go, or the next lua_rawset would no
      // longer find the table at -3.
      lua_pop(L, 1);
      continue;
    } else {
      PushField(L, m, f, -1);
    }
    lua_rawset(L, -3);
  }
}

void FromLua(lua_State* L, int idx, gp::Message& m);

// Stores one Lua value in a field, appending when the field is repeated, so FromLua calls it once
// per element. idx must be an absolute index, because the message case pushes more values while
// still reading from it.
void SetField(lua_State* L, int idx, gp::Message& m, const gp::FieldDescriptor* f) {
  const gp::Reflection* r = m.GetReflection();
  using C = gp::FieldDescriptor;
  const bool rep = f->is_repeated();
  switch (f->cpp_type()) {
    case C::CPPTYPE_INT32: {
      const auto v = static_cast<int32_t>(lua_tonumber(L, idx));
      rep ? r->AddInt32(&m, f, v) : r->SetInt32(&m, f, v);
      break;
    }
    case C::CPPTYPE_INT64: {
      const auto v = static_cast<int64_t>(lua_tonumber(L, idx));
      rep ? r->AddInt64(&m, f, v) : r->SetInt64(&m, f, v);
      break;
    }
    case C::CPPTYPE_FLOAT: {
      const auto v = static_cast<float>(lua_tonumber(L, idx));
      rep ? r->AddFloat(&m, f, v) : r->SetFloat(&m, f, v);
      break;
    }
    case C::CPPTYPE_BOOL: rep ? r->AddBool(&m, f, lua_toboolean(L, idx)) : r->SetBool(&m, f, lua_toboolean(L, idx)); break;
    case C::CPPTYPE_STRING: {
      size_t n;
      const char* s = lua_tolstring(L, idx, &n);
      // The length is passed along, so strings containing zero bytes are kept whole.
      rep ? r->AddString(&m, f, std::string(s, n)) : r->SetString(&m, f, std::string(s, n));
      break;
    }
    case C::CPPTYPE_MESSAGE: FromLua(L, idx, rep ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f)); break;
    default: break;
  }
}

// Walks the fields of the descriptor and not the keys of the table, so keys the message type does
// not know are ignored and missing ones leave the field unset. idx has to be absolute, since the
// pushes below would shift a relative one.
void FromLua(lua_State* L, int idx, gp::Message& m) {
  const gp::Descriptor* d = m.GetDescriptor();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    lua_pushlstring(L, f->name().data(), f->name().size());
    lua_rawget(L, idx);
    // lua_rawget has replaced the name with its value. The absolute position stays right while
    // elements are pushed above it.
    const int v = lua_gettop(L);
    if (f->is_repeated() && lua_istable(L, v)) {
      const int n = static_cast<int>(lua_objlen(L, v));
      for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, v, k);
        SetField(L, lua_gettop(L), m, f);
        lua_pop(L, 1);
      }
    } else if (!lua_isnil(L, v)) {
      SetField(L, v, m, f);
    }
    lua_pop(L, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// The anchor: a decoded table copied out into plain C++ values once, then built again with
// lua_createtable, lua_pushlstring / lua_pushnumber / lua_pushboolean and raw sets, member by
// member and element by element: the least any decoder returning this table must do.

struct PlainMember;
// The type tag says which members count: one of number, boolean or text for a scalar, and both
// list and members for a table.
struct PlainValue {
  int type = LUA_TNIL;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<PlainValue> list;
  // A named struct, not std::pair: clang rejects a pair of a type that is not yet complete.
  std::vector<PlainMember> members;
};
struct PlainMember {
  std::string key;
  PlainValue value;
};

// Copies a Lua value with everything under it. A table { 10, 20, x = 1 } gives a list of 10 and 20
// and the single member x. idx must be absolute, as the table is read again after elements are
// pushed.
PlainValue Snapshot(lua_State* L, int idx) {
  PlainValue v;
  v.type = lua_type(L, idx);
  switch (v.type) {
    case LUA_TNUMBER: v.number = lua_tonumber(L, idx); break;
    case LUA_TBOOLEAN: v.boolean = lua_toboolean(L, idx) != 0; break;
    case LUA_TSTRING: {
      size_t n;
      const char* s = lua_tolstring(L, idx, &n);
      v.text.assign(s, n);
      break;
    }
    case LUA_TTABLE: {
      const int n = static_cast<int>(lua_objlen(L, idx));
      for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        v.list.push_back(Snapshot(L, lua_gettop(L)));
        lua_pop(L, 1);
      }
      lua_pushnil(L);
      // lua_next wants the previous key on top, so each round pops only the value; after the last
      // round it has removed the key itself.
      while (lua_next(L, idx) != 0) {
        // Array elements were copied above, so only string keys are taken here. The type test must
        // come before lua_tostring, which would turn a numeric key into a string in place and
        // upset lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) v.members.push_back({lua_tostring(L, -2), Snapshot(L, lua_gettop(L))});
        lua_pop(L, 1);
      }
      break;
    }
    default: break;
  }
  return v;
}

// Pushes exactly one value, recursing for tables; types it does not handle become nil.
void BuildPlain(lua_State* L, const PlainValue& v) {
  switch (v.type) {
    case LUA_TNUMBER: lua_pushnumber(L, v.number); return;
    case LUA_TBOOLEAN: lua_pushboolean(L, v.boolean); return;
    case LUA_TSTRING: lua_pushlstring(L, v.text.data(), v.text.size()); return;
    case LUA_TTABLE: break;
    default: lua_pushnil(L); return;
  }
  // Both parts are sized from the snapshot, so the loop is not charged for tables growing step by
  // step.
  lua_createtable(L, static_cast<int>(v.list.size()), static_cast<int>(v.members.size()));
  for (size_t i = 0; i < v.list.size(); ++i) {
    BuildPlain(L, v.list[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  for (const auto& [key, value] : v.members) {
    lua_pushlstring(L, key.data(), key.size());
    BuildPlain(L, value);
    lua_rawset(L, -3);
  }
}


// ---------------------------------------------------------------------------------------------

std::string ReadFile(const char* path) {
  // Binary mode prevents newline translation, which would damage the serialized descriptors on
  // some platforms.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One message in every form the benchmarks need. The refs are slots in the registry of the World's
// Lua state and mean nothing in another one.
struct Sample {
  std::string name;
  std::unique_ptr<gp::Message> generated;
  std::string payload;
  int name_ref = 0, payload_ref = 0, table_ref = 0;
  // Owned by the World's descriptor pool.
  const gp::Descriptor* dynamic_type = nullptr;
  PlainValue plain;
};

// The order of db, pool and factory matters: each later one points to the one before it, and
// reverse destruction takes them down in a valid order.
struct World {
  lua_State* L = nullptr;
  int encode_ref = 0, decode_ref = 0;
  gp::SimpleDescriptorDatabase db;
  std::unique_ptr<gp::DescriptorPool> pool;
  std::unique_ptr<gp::DynamicMessageFactory> factory;
  Sample samples[3];

  World() {
    L = luaL_newstate();
    luaL_openlibs(L);
    luaopen_pb(L);
    // Drops whatever opening the libraries left behind; the chunk below finds the module through
    // the global pb.
    lua_settop(L, 0);
    if (luaL_dostring(L, "assert(pb.loadfile('" CATALOGUE_DESC "'))") != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      std::exit(1);
    }
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "encode");
    // luaL_ref pops the function, which leaves the module table on top again for the next
    // lua_getfield.
    encode_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "decode");
    decode_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    gp::FileDescriptorSet set;
    if (!set.ParseFromString(ReadFile(CATALOGUE_DESC))) std::exit(1);
    // The pool looks descriptors up in this database on demand, so all files go in before the
    // first search by name.
    for (const auto& f : set.file()) db.Add(f);
    pool = std::make_unique<gp::DescriptorPool>(&db);
    factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());

    samples[0].generated = std::make_unique<protos::fishproto::getPlayerInfoResult>();
    samples[1].generated = std::make_unique<protos::fishproto::joinRoomResult>();
    samples[2].generated = std::make_unique<protos::fishproto::heartbead>();
    // The three samples get seeds 1, 2 and 3, so their contents differ but are the same in every
    // run.
    int seed = 1;
    for (Sample& s : samples) {
      Fill(*s.generated, seed++);
      s.name = s.generated->GetDescriptor()->full_name();
      s.payload = s.generated->SerializeAsString();
      s.dynamic_type = pool->FindMessageTypeByName(s.name);
      lua_pushlstring(L, s.name.data(), s.name.size());
      s.name_ref = luaL_ref(L, LUA_REGISTRYINDEX);
      lua_pushlstring(L, s.payload.data(), s.payload.size());
      s.payload_ref = luaL_ref(L, LUA_REGISTRYINDEX);
      // The sample table comes from pb's own decoder. Encoding it again and building it with the
      // plain loop therefore both start from what decode returns.
      lua_rawgeti(L, LUA_REGISTRYINDEX, decode_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.payload_ref);
      lua_call(L, 2, 1);
      s.plain = Snapshot(L, lua_gettop(L));
      // This pops the table, so the snapshot has to be taken first.
      s.table_ref = luaL_ref(L, LUA_REGISTRYINDEX);
      // pb must give back libprotobuf's bytes, or the comparison means nothing.
      if (PbEncode(s) != s.payload) {
        std::fprintf(stderr, "pb bytes differ from generated bytes for %s\n", s.name.c_str());
        std::exit(1);
      }
    }
  }

  // Relies on the refs already stored in the sample, which is why the constructor calls it last
  // for each one.
  std::string PbEncode(Sample& s) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, encode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.table_ref);
    lua_call(L, 2, 1);
    size_t n;
    const char* p = lua_tolstring(L, -1, &n);
    // Copied before the pop, because Lua may collect the string once nothing on the stack refers
    // to it.
    std::string out(p, n);
    lua_pop(L, 1);
    return out;
  }
};

// The first call does the whole setup. The benchmarks call it ahead of their timing loop, so none
// of that work is measured.
World& W() {
  static World w;
  return w;
}

// The argument selects the sample. Function, name and table come from the registry, so an
// iteration covers three lookups, the call and the pop. One item is one message.
void BM_PbEncode(benchmark::State& state) {
  World& w = W();
  Sample& s = w.samples[state.range(0)];
  lua_State* L = w.L;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, w.encode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.table_ref);
    lua_call(L, 2, 1);
    benchmark::DoNotOptimize(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

void BM_PbDecode(benchmark::State& state) {
  World& w = W();
  Sample& s = w.samples[state.range(0)];
  lua_State* L = w.L;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, w.decode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.payload_ref);
    lua_call(L, 2, 1);
    // For a table this returns null; the call only gives the optimizer barrier a value to hold on
    // to.
    benchmark::DoNotOptimize(lua_touserdata(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

// Builds the table decode returns for this sample, from values already in memory, with no parsing.
void BM_PlainTable(benchmark::State& state) {
  World& w = W();
  Sample& s = w.samples[state.range(0)];
  lua_State* L = w.L;
  for (auto _ : state) {
    BuildPlain(L, s.plain);
    benchmark::DoNotOptimize(lua_touserdata(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}


void BM_GeneratedSerialize(benchmark::State& state) {
  Sample& s = W().samples[state.range(0)];
  // Kept outside the loop, so its capacity is reused and the string does not have to grow from
  // nothing for every message.
  std::string out;
  for (auto _ : state) {
    out.clear();
    s.generated->SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

void BM_GeneratedParse(benchmark::State& state) {
  Sample& s = W().samples[state.range(0)];
  // One message serves all iterations. ParseFromString clears it first, so fields do not pile up,
  // and memory it already holds can be reused.
  std::unique_ptr<gp::Message> m(s.generated->New());
  for (auto _ : state) {
    m->ParseFromString(s.payload);
    benchmark::DoNotOptimize(m.get());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

void BM_ReflectionEncode(benchmark::State& state) {
  World& w = W();
  Sample& s = w.samples[state.range(0)];
  lua_State* L = w.L;
  // The prototype belongs to the factory, while the message made by New is ours to free. It is
  // reused across iterations, hence the Clear at the top of the loop.
  std::unique_ptr<gp::Message> m(w.factory->GetPrototype(s.dynamic_type)->New());
  std::string out;
  for (auto _ : state) {
    m->Clear();
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.table_ref);
    FromLua(L, lua_gettop(L), *m);
    lua_pop(L, 1);
    out.clear();
    // The partial form skips the check for required fields, which FromLua may have left unset.
    m->SerializePartialToString(&out);
    lua_pushlstring(L, out.data(), out.size());  // the module hands a Lua string back, as pb does
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

void BM_ReflectionDecode(benchmark::State& state) {
  World& w = W();
  Sample& s = w.samples[state.range(0)];
  lua_State* L = w.L;
  for (auto _ : state) {
    // Unlike the encode path, a new message is made each time, so its allocation and destruction
    // are part of the measured cost.
    std::unique_ptr<gp::Message> m(w.factory->GetPrototype(s.dynamic_type)->New());
    m->ParsePartialFromString(s.payload);
    ToLua(L, *m);
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(s.name);
}

// The arguments 0 to 2 index the samples and become part of the name, as in "BM_PlainTable/0",
// which main rebuilds to look up the results.
BENCHMARK(BM_PlainTable)->DenseRange(0, 2);
BENCHMARK(BM_PbEncode)->DenseRange(0, 2);
BENCHMARK(BM_GeneratedSerialize)->DenseRange(0, 2);
BENCHMARK(BM_ReflectionEncode)->DenseRange(0, 2);
BENCHMARK(BM_PbDecode)->DenseRange(0, 2);
BENCHMARK(BM_GeneratedParse)->DenseRange(0, 2);
BENCHMARK(BM_ReflectionDecode)->DenseRange(0, 2);

// The verdict: decode, encode and the plain table loop of one sample taken in turn, round after
// round, so that load from other work on the machine and the collector's state fall on all three
// alike; the median of each over the rounds.
struct Paired {
  // Median times in nanoseconds.
  double decode = 0, encode = 0, table = 0;
};

Paired Interleaved(Sample& s, int rounds) {
  World& w = W();
  lua_State* L = w.L;
  // Runs the callable once and returns the elapsed time in nanoseconds.
  auto time = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  };
  std::vector<double> dec, enc, tab;
  // A full collection first, so garbage from earlier benchmarks is not charged to the opening
  // rounds.
  lua_gc(L, LUA_GCCOLLECT, 0);
  for (int i = 0; i < rounds; ++i) {
    dec.push_back(time([&] {
      lua_rawgeti(L, LUA_REGISTRYINDEX, w.decode_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.payload_ref);
      lua_call(L, 2, 1);
      lua_pop(L, 1);
    }));
    tab.push_back(time([&] {
      BuildPlain(L, s.plain);
      lua_pop(L, 1);
    }));
    enc.push_back(time([&] {
      lua_rawgeti(L, LUA_REGISTRYINDEX, w.encode_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.name_ref);
      lua_rawgeti(L, LUA_REGISTRYINDEX, s.table_ref);
      lua_call(L, 2, 1);
      lua_pop(L, 1);
    }));
  }
  // nth_element only puts the middle value in place, which is cheaper than a full sort, and it
  // reorders the vector. There must be at least one round. With 201 rounds it picks index 100,
  // with 100 values on either side.
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // The result follows the field order of Paired, not the order in which the three were timed.
  return {median(dec), median(enc), median(tab)};
}

// Keeps each run's time per message so the summary can put the three paths side by side.
class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Aggregates are skipped, so a mean or a deviation is not taken for a time per message.
      if (r.run_type == Run::RT_Iteration) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An argument the library does not know ends the program before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The order must match World::samples, since the same index picks the label and the benchmark
  // names.
  const char* labels[] = {"getPlayerInfoResult (41 members)", "joinRoomResult (100 fish lines)", "heartbead (empty)"};
  std::printf("\n%-34s %-7s %12s %12s %12s %12s %9s %9s %9s\n", "message", "way", "pb msg/s", "table msg/s",
              "C++ msg/s", "refl msg/s", "pb/table", "pb/C++", "refl/pb");
  for (int i = 0; i < 3; ++i) {
    for (auto [way, pb, cpp, refl] : {std::tuple{"encode", "BM_PbEncode/", "BM_GeneratedSerialize/", "BM_ReflectionEncode/"},
                                      std::tuple{"decode", "BM_PbDecode/", "BM_GeneratedParse/", "BM_ReflectionDecode/"}}) {
      const std::string k = std::to_string(i);
      // Looking up a benchmark that did not run inserts a 0, and the test below then drops the row
      // instead of dividing by it.
      const double a = reporter.ns[pb + k], t = reporter.ns["BM_PlainTable/" + k], b = reporter.ns[cpp + k],
                   c = reporter.ns[refl + k];
      if (a <= 0 || t <= 0 || b <= 0 || c <= 0) continue;
      // Times become rates, so 20,000 ns per message prints as 50,000 msg/s. The ratios divide
      // times: pb/table above 1 means pb is slower than the loop, and refl/pb above 1 means pb is
      // faster than reflection.
      std::printf("%-34s %-7s %12.0f %12.0f %12.0f %12.0f %9.2f %9.2f %9.2f\n", labels[i], way, 1e9 / a, 1e9 / t,
                  1e9 / b, 1e9 / c, a / t, a / b, c / a);
    }
  }
  std::printf("(pb/table: times the plain C API loop building the same table; refl/pb: times faster than reflection)\n");
  // Measured apart from the registered benchmarks, so the verdict appears whatever filter was
  // given. Sample 1 is joinRoomResult.
  const Paired p = Interleaved(W().samples[1], 201);
  const double table = p.table, dec = p.decode, enc = p.encode;
  std::printf("\ntaken in turn, median of 201 rounds: decode %.0f us, encode %.0f us, plain table loop %.0f us\n",
              dec / 1e3, enc / 1e3, table / 1e3);
  {
    // The verdict is only printed; a missed target does not change the exit code.
    std::printf("joinRoomResult, 100 fish lines: decode / plain table loop = %.2f (target <= 1.2) %s\n", dec / table,
                dec / table <= 1.2 ? "met" : "MISSED");
    std::printf("joinRoomResult, 100 fish lines: encode / plain table loop = %.2f (target <= 1.5) %s\n", enc / table,
                enc / table <= 1.5 ? "met" : "MISSED");
  }
  return 0;
}
