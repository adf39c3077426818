#pragma once
// The pb codec: walks a message's field table and moves values straight between a Lua table and
// wire bytes. Every failure raises a Lua error that names the message and member, never a value.

#include "engine/lua/pb/schema.h"
#include "engine/lua/pb/wire.h"

#include <lua.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace fh::pb {

inline constexpr int kMaxDepth = 100;
inline constexpr size_t kMaxInput = 64u << 20;

struct CodecOptions {
  bool enum_as_name = false;  // decode enum members to their names where known
};

// 64-bit values as Lua numbers while exact (|v| <= 2^53), beyond that as "#"-prefixed decimals.
void PushInt64(lua_State* L, int64_t v);
void PushUInt64(lua_State* L, uint64_t v);

// The name of a member type as the field queries report it.
const char* KindName(Kind k);

class Codec {
 public:
  // `keys_index`: absolute stack index of the table that caches each message's member-name list.
  Codec(lua_State* L, Schema& schema, int keys_index, CodecOptions options)
      : L_(L), schema_(schema), keys_(keys_index), options_(options) {}

  // Encodes the Lua table at `index` as `m`, appending to `out`.
  void Encode(const MessageTable& m, int index, Buffer& out) { EncodeMessage(m, index, out, 1); }
  // Pushes the decoded table; `missing` receives the paths of required members the payload lacked.
  void Decode(const MessageTable& m, const char* data, size_t size, std::vector<std::string>& missing);

 private:
  struct PathStep {
    const FieldTable* field;
    int element;  // 1-based list position, 0 for a singular member
  };

  void EncodeMessage(const MessageTable& m, int index, Buffer& out, int depth);
  void EncodeValue(const MessageTable& m, const FieldTable& f, int vidx, int element, Buffer& out,
                   bool skip_default, int depth);
  void DecodeMessage(const MessageTable& m, Reader r, int depth, int merge_index);
  void PushValue(const MessageTable& m, const FieldTable& f, Reader& r, int depth);
  static size_t ListLength(Reader r, const FieldTable& f, uint32_t wt);
  void Skip(const MessageTable& m, uint32_t tag, uint32_t wt, Reader& r, int depth);
  void PushKeys(const MessageTable& m);
  const MessageTable& Sub(const FieldTable& f);
  std::string PathTo(const FieldTable& f) const;

  [[noreturn]] void Fail(const char* op, const MessageTable& m, const FieldTable* f, int element, const char* what);

  lua_State* L_;
  Schema& schema_;
  int keys_;
  CodecOptions options_;
  // Members from the top record down to the one being read: one step per nesting level at most.
  PathStep path_[kMaxDepth + 1];
  int path_size_ = 0;
  std::vector<std::string>* missing_ = nullptr;
};

}  // namespace fh::pb
