/*
 * Converts between Lua tables and protobuf wire bytes, driven by field tables instead of generated
 * classes. Encoding walks a message's write order, fetches each member from the Lua table and lets
 * EncodeValue check and write it. Decoding reads keys from the bytes, finds the member by tag and
 * lets PushValue leave its value on the Lua stack. Both directions recurse into nested records
 * under a depth limit and share a cache of member-name strings. Bad values and malformed input are
 * raised as Lua errors through Fail.
 */
#include "engine/lua/pb/codec.h"

#include <algorithm>
#include <cfloat>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fh::pb {

namespace {

constexpr double kExact = 9007199254740992.0;  // 2^53: beyond it a double no longer holds every integer

bool IsSigned64(Kind k) { return k == Kind::kInt64 || k == Kind::kSInt64 || k == Kind::kSFixed64; }
bool IsUnsigned64(Kind k) { return k == Kind::kUInt64 || k == Kind::kFixed64; }

}  // namespace

// Values within plus or minus 2^53 become Lua numbers; others become text so that no digit is
// lost. 9007199254740992 is still a number, while 9007199254740993 is pushed as
// "#9007199254740993". EncodeValue accepts both forms for 64-bit members.
void PushInt64(lua_State* L, int64_t v) {
  if (v >= -static_cast<int64_t>(kExact) && v <= static_cast<int64_t>(kExact)) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return;
  }
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "#%lld", static_cast<long long>(v));
  lua_pushlstring(L, buf, static_cast<size_t>(n));
}

void PushUInt64(lua_State* L, uint64_t v) {
  // Same limit as PushInt64, without a lower bound.
  if (v <= static_cast<uint64_t>(kExact)) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return;
  }
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "#%llu", static_cast<unsigned long long>(v));
  lua_pushlstring(L, buf, static_cast<size_t>(n));
}

namespace {

// Parses "#[-]digits" exactly; false on any other text or on overflow.
bool ParseHashDecimal(const char* s, size_t n, bool allow_negative, bool& negative, uint64_t& magnitude) {
  // At least one character must follow the "#", which also makes the read of s[1] below valid.
  if (n < 2 || s[0] != '#') return false;
  size_t i = 1;
  negative = false;
  if (s[i] == '-') {
    if (!allow_negative) return false;
    negative = true;
    ++i;
  }
  // Rejects a lone "#-".
  if (i == n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Tests before multiplying, so v never wraps. With v = 1844674407370955161 the digit 5 passes
    // and gives UINT64_MAX, while 6 lowers the limit to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  magnitude = v;
  return true;
}

// Indexed by the numeric value of Kind in KindName, so the order must follow that enumeration.
const char* kTypeNames[] = {"int32", "int64", "uint32", "uint64", "sint32", "sint64", "fixed32", "fixed64",
                            "sfixed32", "sfixed64", "float", "double", "bool", "string", "bytes", "enum",
                            "message", "group"};

}  // namespace

// Builds the message from what is known: the message alone without a field, and an index only for
// a positive element. A bad third item reads like "pb.encode: M.items[3]: number expected".
// Callers rely on this never returning and carry on without a return of their own.
void Codec::Fail(const char* op, const MessageTable& m, const FieldTable* f, int element, const char* what) {
  if (f == nullptr) {
    luaL_error(L_, "%s: %s: %s", op, m.name.c_str(), what);
  } else if (element > 0) {
    luaL_error(L_, "%s: %s.%s[%d]: %s", op, m.name.c_str(), f->name.c_str(), element, what);
  } else {
    luaL_error(L_, "%s: %s.%s: %s", op, m.name.c_str(), f->name.c_str(), what);
  }
  std::abort();  // luaL_error does not return
}

// Leaves exactly one value on the stack: an array with the name of field i at position i + 1. It
// is built on first use and cached under the message id, so later records reuse the same Lua
// strings instead of creating them again.
void Codec::PushKeys(const MessageTable& m) {
  lua_rawgeti(L_, keys_, m.id);
  if (lua_istable(L_, -1)) return;
  lua_pop(L_, 1);
  lua_createtable(L_, static_cast<int>(m.fields.size()), 0);
  for (const FieldTable& f : m.fields) {
    lua_pushlstring(L_, f.name.data(), f.name.size());
    lua_rawseti(L_, -2, f.index + 1);
  }
  // The copy is consumed by the store below, and the original stays as the result.
  lua_pushvalue(L_, -1);
  lua_rawseti(L_, keys_, m.id);
}

const MessageTable& Codec::Sub(const FieldTable& f) {
  // The table is looked up on first use and remembered in the field, so later records of this type
  // skip the search.
  if (f.message_table == nullptr) f.message_table = &schema_.TableFor(f.message_type);
  return *f.message_table;
}

// ---------------------------------------------------------------------------------------------
// Encoding

void Codec::EncodeMessage(const MessageTable& m, int index, Buffer& out, int depth) {
  // Bounds the recursion, which also stops a Lua table that contains itself.
  if (depth > kMaxDepth) Fail("pb.encode", m, nullptr, 0, "nesting too deep");
  // Each nesting level holds its own keys, value and list element on the Lua stack, so room is
  // requested per level.
  luaL_checkstack(L_, 6, "pb.encode");
  PushKeys(m);
  const int kidx = lua_gettop(L_);
  // The order of writing is separate from the order of the fields; the entries are indices into
  // m.fields.
  for (int i : m.write_order) {
    const FieldTable& f = m.fields[static_cast<size_t>(i)];
    lua_rawgeti(L_, kidx, f.index + 1);
    // A raw read, so metamethods of the caller's table do not run. The index must be absolute,
    // since the keys now lie above the table.
    lua_rawget(L_, index);
    // The value always lands here because each pass ends by cutting the stack back to the keys.
    const int vidx = kidx + 1;
    const int type = lua_type(L_, vidx);
    if (f.repeated) {
      if (type != LUA_TNIL) {
        if (type != LUA_TTABLE) Fail("pb.encode", m, &f, 0, "table expected for a list");
        const int n = static_cast<int>(lua_objlen(L_, vidx));
        // Elements are written one by one, each with its own key, even when the field could be
        // packed. An empty list writes nothing.
        for (int j = 1; j <= n; ++j) {
          lua_rawgeti(L_, vidx, j);
          // The length of a table with nils inside is not well defined in Lua, so a nil found
          // before the end is refused rather than dropped, which would shift later elements.
          if (lua_isnil(L_, -1)) Fail("pb.encode", m, &f, j, "list has a hole");
          EncodeValue(m, f, vidx + 1, j, out, false, depth);
          lua_pop(L_, 1);
        }
      }
    } else if (type != LUA_TNIL) {
      // A value equal to its default is left out only for a plain optional member. Required
      // members and those marked write_when_set are written even then, since their presence
      // matters.
      EncodeValue(m, f, vidx, 0, out, !f.required && !f.write_when_set, depth);
    } else if (f.required) {
      // A required member the table lacks is written as its zero value.
      if (f.kind == Kind::kGroup) Fail("pb.encode", m, &f, 0, "groups are not supported");
      if (f.kind == Kind::kMessage) {
        // An empty record, whose own required members are zero-filled in turn.
        lua_newtable(L_);
        // The new table lies above the nil that was fetched, so its index is the stack top and not
        // vidx; both are removed together.
        EncodeValue(m, f, lua_gettop(L_), 0, out, false, depth);
        lua_settop(L_, kidx);
        continue;
      }
      out.Key(f.tag, static_cast<WireType>(f.wire));
      switch (f.wire) {
        case kVarint: out.Varint(0); break;
        case kFixed32: out.Fixed32(0); break;
        case kFixed64: out.Fixed64(0); break;
        // A zero length is the whole encoding of an empty string or bytes value.
        default: out.Varint(0); break;  // empty string, bytes or record
      }
    }
    lua_settop(L_, kidx);
  }
  lua_pop(L_, 1);
}

// Checks the Lua value against the field's kind and writes key and payload. Apart from failures,
// nothing is written when skip_default is set and the value equals the default. The element number
// is used in error texts alone, 0 meaning a singular member.
void Codec::EncodeValue(const MessageTable& m, const FieldTable& f, int vidx, int element, Buffer& out,
                        bool skip_default, int depth) {
  const int type = lua_type(L_, vidx);
  const char* op = "pb.encode";
  switch (f.kind) {
    case Kind::kString:
    case Kind::kBytes: {
      // Numbers are refused here although Lua could convert them; lua_tolstring would also change
      // the value on the stack in place.
      if (type != LUA_TSTRING) Fail(op, m, &f, element, "string expected");
      size_t n;
      const char* s = lua_tolstring(L_, vidx, &n);
      // The lengths are compared first, so embedded zero bytes count and memcmp stays within both
      // strings.
      if (skip_default && n == f.def_string.size() && std::memcmp(s, f.def_string.data(), n) == 0) return;
      out.Key(f.tag, kLengthDelimited);
      out.Bytes(s, n);
      return;
    }
    case Kind::kBool: {
      if (type != LUA_TBOOLEAN) Fail(op, m, &f, element, "boolean expected");
      const bool b = lua_toboolean(L_, vidx) != 0;
      if (skip_default && b == f.def_bool) return;
      out.Key(f.tag, kVarint);
      out.Varint(b ? 1 : 0);
      return;
    }
    case Kind::kFloat: {
      if (type != LUA_TNUMBER) Fail(op, m, &f, element, "number expected");
      const double d = lua_tonumber(L_, vidx);
      // Infinities and NaN pass through, while a finite double beyond the float range is refused
      // instead of turning into infinity.
      if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)) Fail(op, m, &f, element, "value out of range");
      const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(d));
      // Defaults compare bit for bit, so -0.0 and NaN payloads are written as given.
      if (skip_default && bits == std::bit_cast<uint32_t>(f.def_float)) return;
      out.Key(f.tag, kFixed32);
      out.Fixed32(bits);
      return;
    }
    case Kind::kDouble: {
      if (type != LUA_TNUMBER) Fail(op, m, &f, element, "number expected");
      const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(lua_tonumber(L_, vidx)));
      if (skip_default && bits == std::bit_cast<uint64_t>(f.def_double)) return;
      out.Key(f.tag, kFixed64);
      out.Fixed64(bits);
      return;
    }
    case Kind::kMessage: {
      if (type != LUA_TTABLE) Fail(op, m, &f, element, "table expected");
      const MessageTable& sub = Sub(f);
      out.Key(f.tag, kLengthDelimited);
      // The body's size is known only once it is written, so the place is marked here and settled
      // by EndLength.
      const size_t start = out.BeginLength();
      // The skip_default flag is not consulted for records: an empty table still produces a key
      // and a zero length, which keeps its presence.
      EncodeMessage(sub, vidx, out, depth + 1);
      out.EndLength(start);
      return;
    }
    case Kind::kGroup:
      Fail(op, m, &f, element, "groups are not supported");
    default:
      break;
  }

  // Integer kinds, enums included: read the value as signed or unsigned 64 bits, then range-check.
  int64_t sv = 0;
  uint64_t uv = 0;
  // Selects which of the two variables below is filled, and later which default is compared.
  const bool unsigned_kind = f.kind == Kind::kUInt32 || f.kind == Kind::kFixed32 || IsUnsigned64(f.kind);
  if (type == LUA_TNUMBER) {
    const double d = lua_tonumber(L_, vidx);
    // The finite test comes first, since infinity equals its own floor and would pass as an
    // integer.
    if (!std::isfinite(d) || d != std::floor(d)) Fail(op, m, &f, element, "integer expected");
    if (unsigned_kind) {
      // The upper limit is 2^64, which a double holds exactly, unlike 2^64 - 1. Reaching it must
      // fail before the cast, whose result would be undefined.
      if (d < 0 || d >= 18446744073709551616.0) Fail(op, m, &f, element, "value out of range");
      uv = static_cast<uint64_t>(d);
    } else {
      // The range is uneven: -2^63 is a valid value, 2^63 is not.
      if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) Fail(op, m, &f, element, "value out of range");
      sv = static_cast<int64_t>(d);
    }
  } else if (type == LUA_TSTRING && (IsSigned64(f.kind) || IsUnsigned64(f.kind))) {
    size_t n;
    const char* s = lua_tolstring(L_, vidx, &n);
    bool neg;
    uint64_t mag;
    // The minus sign is accepted for signed kinds alone, so "#-1" fails for uint64.
    if (!ParseHashDecimal(s, n, !unsigned_kind, neg, mag)) Fail(op, m, &f, element, "\"#\" and a decimal integer expected");
    if (unsigned_kind) {
      uv = mag;
    } else {
      // A negative magnitude may reach 2^63, one more than a positive one. "#-9223372036854775808"
      // passes, and negating in unsigned arithmetic avoids signed overflow.
      if (neg ? mag > (uint64_t{1} << 63) : mag > static_cast<uint64_t>(INT64_MAX)) Fail(op, m, &f, element, "value out of range");
      sv = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    }
  } else if (type == LUA_TSTRING && f.kind == Kind::kEnum) {
    // Enum members take a name or a number. A name must exist in the enum type, while a number is
    // tested only for the 32-bit range.
    const auto* ev = f.enum_type->FindValueByName(lua_tostring(L_, vidx));
    if (ev == nullptr) Fail(op, m, &f, element, "unknown enum name");
    sv = ev->number();
  } else {
    Fail(op, m, &f, element, IsSigned64(f.kind) || IsUnsigned64(f.kind) ? "number or \"#\" string expected"
                                                                         : "number expected");
  }

  switch (f.kind) {
    case Kind::kInt32:
    case Kind::kSInt32:
    case Kind::kSFixed32:
    case Kind::kEnum:
      // The value was read as 64 bits, so the narrower kinds need a second test; 2147483648 fails
      // here for int32.
      if (sv < INT32_MIN || sv > INT32_MAX) Fail(op, m, &f, element, "value out of range");
      break;
    case Kind::kUInt32:
    case Kind::kFixed32:
      if (uv > UINT32_MAX) Fail(op, m, &f, element, "value out of range");
      break;
    default:
      break;
  }
  if (skip_default && (unsigned_kind ? uv == f.def_uint : sv == f.def_int)) return;

  const auto wt = static_cast<WireType>(f.wire);
  out.Key(f.tag, wt);
  switch (f.kind) {
    case Kind::kInt32:
    case Kind::kInt64:
    case Kind::kEnum: out.Varint(static_cast<uint64_t>(sv)); break;  // negatives sign-extend to ten bytes
    case Kind::kUInt32:
    case Kind::kUInt64: out.Varint(uv); break;
    case Kind::kSInt32:
    // Zigzag keeps small negatives short by moving the sign to the lowest bit: -3 gives -6 xor -1,
    // which is 5. The left shift is done unsigned so that it cannot overflow.
    case Kind::kSInt64: out.Varint((static_cast<uint64_t>(sv) << 1) ^ static_cast<uint64_t>(sv >> 63)); break;
    case Kind::kFixed32: out.Fixed32(static_cast<uint32_t>(uv)); break;
    case Kind::kSFixed32: out.Fixed32(static_cast<uint32_t>(static_cast<int32_t>(sv))); break;
    case Kind::kFixed64: out.Fixed64(uv); break;
    case Kind::kSFixed64: out.Fixed64(static_cast<uint64_t>(sv)); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------
// Decoding

void Codec::Decode(const MessageTable& m, const char* data, size_t size, std::vector<std::string>& missing) {
  if (size > kMaxInput) Fail("pb.decode", m, nullptr, 0, "input too large");
  missing_ = &missing;
  // A decode that ended in a Lua error never unwound its steps, so the path starts afresh.
  path_size_ = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  DecodeMessage(m, Reader{p, p + size}, 1, 0);
  missing_ = nullptr;
}

// Joins the records being decoded with the member's name, for example "items[2].pos.x". List
// positions count from 1, and element 0 marks a singular step, shown without brackets.
std::string Codec::PathTo(const FieldTable& f) const {
  std::string s;
  for (int i = 0; i < path_size_; ++i) {
    const PathStep& step = path_[i];
    s += step.field->name;
    if (step.element > 0) {
      s.push_back('[');
      s.append(std::to_string(step.element));
      s.push_back(']');
    }
    s += '.';
  }
  s += f.name;
  return s;
}

// Moves the reader past the value of a key already read. Groups carry no length, so their members
// are walked until the matching end marker.
void Codec::Skip(const MessageTable& m, uint32_t tag, uint32_t wt, Reader& r, int depth) {
  const char* op = "pb.decode";
  uint64_t v;
  uint32_t v32;
  size_t n;
  switch (wt) {
    case kVarint:
      if (!r.Varint(v)) Fail(op, m, nullptr, 0, "truncated or malformed input");
      return;
    case kFixed64:
      if (!r.Fixed64(v)) Fail(op, m, nullptr, 0, "truncated input");
      return;
    case kFixed32:
      if (!r.Fixed32(v32)) Fail(op, m, nullptr, 0, "truncated input");
      return;
    case kLengthDelimited:
      if (!r.Length(n)) Fail(op, m, nullptr, 0, "truncated input");
      r.p += n;
      return;
    case kStartGroup:
      // Nested groups recurse without building tables, so they need the same depth limit as
      // records.
      if (depth >= kMaxDepth) Fail(op, m, nullptr, 0, "nesting too deep");
      for (;;) {
        if (!r.Varint(v)) Fail(op, m, nullptr, 0, "truncated input: unterminated group");
        const uint64_t inner_tag = v >> 3;
        const auto inner_wt = static_cast<uint32_t>(v & 7);
        if (inner_tag == 0 || inner_tag > kMaxTag) Fail(op, m, nullptr, 0, "malformed input: invalid tag");
        if (inner_wt == kEndGroup) {
          // An end marker must carry the tag of the innermost open group; anything else means the
          // nesting is broken.
          if (inner_tag != tag) Fail(op, m, nullptr, 0, "malformed input: mismatched group end");
          return;
        }
        // The depth grows with each skipped member, and nested groups count on from there.
        Skip(m, static_cast<uint32_t>(inner_tag), inner_wt, r, depth + 1);
      }
    default:
      // An end marker without an open group also arrives here.
      Fail(op, m, nullptr, 0, "malformed input: invalid wire type");
  }
}

namespace {

// Steps over one value of wire type `wt`; false on malformed input or a group.
bool SkipValue(Reader& r, uint32_t wt) {
  uint64_t v;
  uint32_t v32;
  size_t n;
  switch (wt) {
    case kVarint: return r.Varint(v);
    case kFixed64: return r.Fixed64(v);
    case kFixed32: return r.Fixed32(v32);
    case kLengthDelimited:
      if (!r.Length(n)) return false;
      r.p += n;
      return true;
    default: return false;
  }
}

}  // namespace

// How many elements the list of `f` gets in this body, counted from the element whose value
// starts at `at` (wire type `wt`): lets the list table be sized once instead of growing. Only a
// size hint: malformed input ends the count, the decoder reports it.
size_t Codec::ListLength(Reader r, const FieldTable& f, uint32_t wt) {
  // The reader was passed by value, so counting ahead does not move the decoder.
  size_t n = 0;
  for (;;) {
    if (wt == kLengthDelimited && f.packable) {
      size_t len;
      if (!r.Length(len)) return n;
      if (f.wire == kFixed32) {
        n += len / 4;
      } else if (f.wire == kFixed64) {
        n += len / 8;
      } else {
        // The last byte of a varint has its high bit clear, so counting such bytes counts numbers:
        // 96 01 05 in hex holds two, 150 and 5.
        for (size_t i = 0; i < len; ++i) n += r.p[i] < 0x80;
      }
      r.p += len;
    } else {
      ++n;
      if (!SkipValue(r, wt)) return n;
    }
    for (;;) {
      uint64_t key;
      // The count runs to the end of the body, since elements of one list may be interleaved with
      // other members.
      if (r.Done() || !r.Varint(key)) return n;
      wt = static_cast<uint32_t>(key & 7);
      if ((key >> 3) == f.tag) break;
      if (!SkipValue(r, wt)) return n;
    }
  }
}

// Reads one value by the field's declared wire type and leaves exactly one Lua value on the stack.
// The caller must have matched the key's wire type first; for packed lists this is called
// repeatedly on the block.
void Codec::PushValue(const MessageTable& m, const FieldTable& f, Reader& r, int depth) {
  const char* op = "pb.decode";
  uint64_t v = 0;
  uint32_t v32 = 0;
  switch (f.wire) {
    case kVarint:
      if (!r.Varint(v)) Fail(op, m, &f, 0, "truncated or malformed input");
      break;
    case kFixed32:
      if (!r.Fixed32(v32)) Fail(op, m, &f, 0, "truncated input");
      break;
    case kFixed64:
      if (!r.Fixed64(v)) Fail(op, m, &f, 0, "truncated input");
      break;
    // Length-delimited kinds read their own length in the second switch.
    default:
      break;
  }
  switch (f.kind) {
    // A number wider than its member is cut to the member's width, as protobuf's parsers do.
    case Kind::kInt32:
    case Kind::kEnum: {
      // Negative int32 values travel as ten-byte varints, and keeping the low 32 bits restores
      // them. A received 4294967295 likewise becomes -1.
      const auto s = static_cast<int32_t>(static_cast<uint32_t>(v));
      // A number without a name in the enum type falls through and is pushed as a number, so
      // unknown values survive.
      if (f.kind == Kind::kEnum && options_.enum_as_name) {
        if (const auto* ev = f.enum_type->FindValueByNumber(s)) {
          lua_pushlstring(L_, ev->name().data(), ev->name().size());
          return;
        }
      }
      lua_pushnumber(L_, static_cast<lua_Number>(s));
      return;
    }
    case Kind::kUInt32: lua_pushnumber(L_, static_cast<lua_Number>(static_cast<uint32_t>(v))); return;
    case Kind::kSInt32: {
      const auto z = static_cast<uint32_t>(v);
      // Undoes the zigzag: for 5, 5 >> 1 is 2, and xor with all ones gives -3.
      lua_pushnumber(L_, static_cast<lua_Number>(static_cast<int32_t>((z >> 1) ^ (0u - (z & 1)))));
      return;
    }
    case Kind::kInt64: PushInt64(L_, static_cast<int64_t>(v)); return;
    case Kind::kUInt64:
    case Kind::kFixed64: PushUInt64(L_, v); return;
    case Kind::kSInt64: PushInt64(L_, static_cast<int64_t>((v >> 1) ^ (0 - (v & 1)))); return;
    case Kind::kSFixed64: PushInt64(L_, static_cast<int64_t>(v)); return;
    case Kind::kFixed32: lua_pushnumber(L_, static_cast<lua_Number>(v32)); return;
    case Kind::kSFixed32: lua_pushnumber(L_, static_cast<lua_Number>(static_cast<int32_t>(v32))); return;
    case Kind::kFloat: {
      float fl;
      // Copies the bits instead of converting the number; memcpy does this without breaking
      // aliasing rules.
      std::memcpy(&fl, &v32, 4);
      lua_pushnumber(L_, static_cast<lua_Number>(fl));
      return;
    }
    case Kind::kDouble: {
      double d;
      std::memcpy(&d, &v, 8);
      lua_pushnumber(L_, d);
      return;
    }
    case Kind::kBool: lua_pushboolean(L_, v != 0); return;
    case Kind::kString:
    case Kind::kBytes: {
      size_t n;
      if (!r.Length(n)) Fail(op, m, &f, 0, "truncated input");
      lua_pushlstring(L_, reinterpret_cast<const char*>(r.p), n);
      r.p += n;
      return;
    }
    case Kind::kMessage: {
      size_t n;
      if (!r.Length(n)) Fail(op, m, &f, 0, "truncated input");
      // The nested reader ends with the record, so a broken body cannot run into the bytes after
      // it. The outer reader moves past it before the recursion.
      Reader sub{r.p, r.p + n};
      r.p += n;
      DecodeMessage(Sub(f), sub, depth + 1, 0);
      return;
    }
    case Kind::kGroup: break;  // never reached: groups are skipped as unknown
  }
  // Keeps the promise of one pushed value, which the stores in DecodeMessage depend on.
  lua_pushnil(L_);
}

// Decodes one message body. With `merge_index` 0 a new table is pushed; otherwise the body is
// merged into the table at that index (a record that arrived twice), as proto2 prescribes.
void Codec::DecodeMessage(const MessageTable& m, Reader r, int depth, int merge_index) {
  const char* op = "pb.decode";
  if (depth > kMaxDepth) Fail(op, m, nullptr, 0, "nesting too deep");
  luaL_checkstack(L_, 8, "pb.decode");
  const bool merging = merge_index != 0;
  if (!merging) lua_createtable(L_, 0, static_cast<int>(m.fields.size()));
  // The index must be absolute, because the keys and values pushed below would shift a relative
  // one.
  const int tidx = merging ? merge_index : lua_gettop(L_);
  PushKeys(m);
  const int kidx = lua_gettop(L_);

  // Per member: 0 when not seen yet, else the number of list elements (or 1 when singular).
  const size_t nfields = m.fields.size();
  // Messages of up to 64 fields use this array and need no heap allocation.
  uint32_t inline_counts[64];
  std::vector<uint32_t> heap_counts;
  uint32_t* counts = inline_counts;
  if (nfields > 64) {
    heap_counts.assign(nfields, 0);
    counts = heap_counts.data();
  } else {
    std::fill_n(inline_counts, nfields, 0u);
  }

  int list_field = -1;  // the member whose list sits just above the keys, if any
  // Stack layout from here on: the keys at kidx, and above them the current list when there is
  // one.
  const int lidx = kidx + 1;
  // Puts the list of f at lidx and keeps it there, so a run of elements of one field costs a
  // single lookup. A new list is stored in the record right away, so nothing has to be saved when
  // another field takes the slot.
  auto select_list = [&](const FieldTable& f, const Reader& at, uint32_t wt) {
    if (list_field == f.index) return;
    lua_settop(L_, kidx);
    lua_rawgeti(L_, kidx, f.index + 1);
    lua_rawget(L_, tidx);
    // A table can already exist with a count of 0, either in a record being merged or after an
    // empty packed block.
    if (counts[f.index] == 0 && !lua_istable(L_, -1)) {
      lua_pop(L_, 1);
      lua_createtable(L_, static_cast<int>(std::min<size_t>(ListLength(at, f, wt), INT32_MAX)), 0);
      lua_rawgeti(L_, kidx, f.index + 1);
      lua_pushvalue(L_, -2);
      lua_rawset(L_, tidx);
    }
    // Merging appends: if the first copy of the record left three elements, the next one goes to
    // position 4.
    if (counts[f.index] == 0) counts[f.index] = static_cast<uint32_t>(lua_objlen(L_, -1));
    list_field = f.index;
  };

  while (!r.Done()) {
    uint64_t key;
    if (!r.Varint(key)) Fail(op, m, nullptr, 0, "truncated or malformed input");
    const uint64_t tag = key >> 3;
    const auto wt = static_cast<uint32_t>(key & 7);
    if (tag == 0 || tag > kMaxTag) Fail(op, m, nullptr, 0, "malformed input: invalid tag");
    const FieldTable* f = m.Find(static_cast<uint32_t>(tag));
    // A packable list is accepted in both forms, packed and one key per element, even mixed within
    // one body.
    const bool packed = f != nullptr && f->repeated && f->packable && wt == kLengthDelimited;
    if (f == nullptr || f->kind == Kind::kGroup || (wt != f->wire && !packed)) {
      Skip(m, static_cast<uint32_t>(tag), wt, r, depth);  // unknown tag or mismatched wire type
      continue;
    }
    if (f->repeated) {
      select_list(*f, r, wt);
      // The step names the element about to be decoded, one past the current count, so a required
      // member missing inside the first record is reported under [1].
      path_[path_size_++] = {f, static_cast<int>(counts[f->index]) + 1};
      if (packed) {
        size_t n;
        if (!r.Length(n)) Fail(op, m, f, 0, "truncated input");
        Reader block{r.p, r.p + n};
        r.p += n;
        while (!block.Done()) {
          path_[path_size_ - 1].element = static_cast<int>(counts[f->index]) + 1;
          PushValue(m, *f, block, depth);
          lua_rawseti(L_, lidx, static_cast<int>(++counts[f->index]));
        }
      } else {
        PushValue(m, *f, r, depth);
        // The count is raised before the store, which yields Lua's positions from 1.
        lua_rawseti(L_, lidx, static_cast<int>(++counts[f->index]));
      }
      --path_size_;
      continue;
    }
    if (list_field >= 0) {
      // The stack and list_field are reset together; a stale field number would make select_list
      // trust a list that is no longer there.
      lua_settop(L_, kidx);
      list_field = -1;
    }
    path_[path_size_++] = {f, 0};
    // When merging, the count starts at 0 even if the earlier copy held this record, so the table
    // itself has to be asked.
    if (f->kind == Kind::kMessage && (merging || counts[f->index] != 0)) {
      // A record that arrives again is merged into the first one.
      lua_rawgeti(L_, kidx, f->index + 1);
      lua_rawget(L_, tidx);
      if (lua_istable(L_, -1)) {
        size_t n;
        if (!r.Length(n)) Fail(op, m, f, 0, "truncated input");
        Reader sub{r.p, r.p + n};
        r.p += n;
        // The top index is absolute, as the merge needs. The call leaves the stack as it found it,
        // so the pop removes the existing record.
        DecodeMessage(Sub(*f), sub, depth + 1, lua_gettop(L_));
        lua_pop(L_, 1);
        --path_size_;
        if (counts[f->index] == 0 && f->required && merging) {
          auto it = std::find(missing_->begin(), missing_->end(), PathTo(*f));
          if (it != missing_->end()) missing_->erase(it);
        }
        counts[f->index] = 1;
        continue;
      }
      lua_pop(L_, 1);
    }
    // The key goes first because rawset expects it below the value. For a scalar that arrives
    // twice, the later value replaces the earlier one.
    lua_rawgeti(L_, kidx, f->index + 1);
    PushValue(m, *f, r, depth);
    lua_rawset(L_, tidx);
    --path_size_;
    // The first copy of the record may have reported this member as missing. PathTo gives the same
    // text for both copies, since the step just removed was this member's own, so the entry can be
    // found and withdrawn.
    if (counts[f->index] == 0 && f->required && merging) {
      auto it = std::find(missing_->begin(), missing_->end(), PathTo(*f));
      if (it != missing_->end()) missing_->erase(it);
    }
    counts[f->index] = 1;
  }
  // Drops a list left at the top, so that the keys are on top again for the final pop.
  lua_settop(L_, kidx);

  // Absent members read as their defaults; a merged record already holds them.
  if (!merging) {
    for (const FieldTable& f : m.fields) {
      if (counts[f.index] != 0) continue;
      // A missing required member is noted and, unless it is a record or a group, still gets its
      // default below.
      if (f.required && missing_ != nullptr) missing_->push_back(PathTo(f));
      // An absent record, or an absent oneof member, stays nil: its presence is the information.
      if (!f.repeated && (f.kind == Kind::kMessage || f.kind == Kind::kGroup || f.write_when_set)) continue;
      lua_rawgeti(L_, kidx, f.index + 1);
      // A list that got no elements reads as an empty table, never nil, so scripts can loop over
      // it without a test.
      if (f.repeated) {
        lua_newtable(L_);
      } else {
        switch (f.kind) {
          case Kind::kString:
          case Kind::kBytes: lua_pushlstring(L_, f.def_string.data(), f.def_string.size()); break;
          case Kind::kBool: lua_pushboolean(L_, f.def_bool); break;
          case Kind::kFloat: lua_pushnumber(L_, static_cast<lua_Number>(f.def_float)); break;
          case Kind::kDouble: lua_pushnumber(L_, f.def_double); break;
          case Kind::kUInt32:
          case Kind::kFixed32:
          case Kind::kUInt64:
          case Kind::kFixed64: PushUInt64(L_, f.def_uint); break;
          case Kind::kEnum:
            // The default follows the same rule as received values: its name if there is one, else
            // the number.
            if (options_.enum_as_name) {
              if (const auto* ev = f.enum_type->FindValueByNumber(static_cast<int>(f.def_int))) {
                lua_pushlstring(L_, ev->name().data(), ev->name().size());
                break;
              }
            }
            PushInt64(L_, f.def_int);
            break;
          default: PushInt64(L_, f.def_int); break;
        }
      }
      lua_rawset(L_, tidx);
    }
  }
  // What remains on top is the new table; after a merge the stack is as it was before the call.
  lua_pop(L_, 1);  // keys
}

const char* KindName(Kind k) { return kTypeNames[static_cast<int>(k)]; }

}  // namespace fh::pb
