#pragma once
// The pb module's schema: the loaded descriptor files, the pool built from them and one
// precompiled field table per message, so the codec never walks descriptors per call.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fh::pb {

// How a member's value is stored on the wire and in Lua.
enum class Kind : uint8_t {
  kInt32, kInt64, kUInt32, kUInt64, kSInt32, kSInt64,
  kFixed32, kFixed64, kSFixed32, kSFixed64,
  kFloat, kDouble, kBool, kString, kBytes, kEnum, kMessage, kGroup
};

struct MessageTable;

struct FieldTable {
  std::string name;
  uint32_t tag = 0;
  Kind kind = Kind::kInt32;
  uint8_t wire = 0;           // wire type of one unpacked element
  bool repeated = false;
  bool required = false;
  bool packable = false;      // a scalar list whose packed form is also read
  bool write_when_set = false;  // oneof member: written whenever the table holds it
  int index = 0;              // declaration index, also the slot in the message's key list
  // Default of a singular member; an absent message member has none.
  int64_t def_int = 0;
  uint64_t def_uint = 0;
  double def_double = 0;
  float def_float = 0;
  bool def_bool = false;
  std::string def_string;
  const google::protobuf::FieldDescriptor* desc = nullptr;
  const google::protobuf::EnumDescriptor* enum_type = nullptr;
  const google::protobuf::Descriptor* message_type = nullptr;
  mutable const MessageTable* message_table = nullptr;  // filled on first use
};

struct MessageTable {
  const google::protobuf::Descriptor* desc = nullptr;
  std::string name;                 // full name, no leading dot
  int id = 0;                       // position in the schema's table list
  std::vector<FieldTable> fields;   // declaration order
  std::vector<int> write_order;     // field indexes by ascending tag, the order libprotobuf writes
  std::vector<int16_t> by_tag;      // dense tag -> field index (-1 none) for small tags
  std::unordered_map<uint32_t, int> sparse_tags;  // tags beyond the dense range

  const FieldTable* Find(uint32_t tag) const {
    if (tag < by_tag.size()) {
      const int i = by_tag[tag];
      return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
    }
    auto it = sparse_tags.find(tag);
    return it == sparse_tags.end() ? nullptr : &fields[static_cast<size_t>(it->second)];
  }
};

class Schema {
 public:
  Schema();
  ~Schema();
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Adds the files of a serialized FileDescriptorSet (a file of the same name is replaced) and
  // rebuilds the pool. On failure the schema is left exactly as it was and `error` says why.
  bool Load(std::string_view descriptor_set, std::string& error);
  // Forgets every loaded file.
  void Clear();
  // Forgets the file named `name`, or the one that defines the type `name`, and every file that
  // imports it. An unknown name changes nothing.
  void Remove(const std::string& name);

  // Looks a message up by full name, with or without the leading dot.
  const MessageTable* FindMessage(std::string_view name);
  const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;
  const MessageTable& TableFor(const google::protobuf::Descriptor* d);

  const google::protobuf::DescriptorPool& pool() const { return *pool_; }
  const std::map<std::string, google::protobuf::FileDescriptorProto>& files() const { return files_; }
  // Bumped whenever the pool is replaced, so callers know cached pointers are gone.
  uint64_t generation() const { return generation_; }

 private:
  bool Rebuild(std::map<std::string, google::protobuf::FileDescriptorProto> files, std::string& error);

  std::map<std::string, google::protobuf::FileDescriptorProto> files_;
  std::unique_ptr<google::protobuf::DescriptorPool> pool_;
  std::unordered_map<const google::protobuf::Descriptor*, std::unique_ptr<MessageTable>> tables_;
  int next_id_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace fh::pb
