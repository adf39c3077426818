/*
 * Merges serialized descriptor files into one set, builds them into a fresh protobuf pool and
 * derives flat field tables from that pool on demand. Load and Remove both edit a copy of the file
 * map and hand it to Rebuild, which swaps in files and pool together only once the whole set has
 * built. FindMessage and TableFor then fill a cache keyed by descriptor address. The tables hold
 * raw pointers into the pool, so replacing the pool empties the cache and raises the generation,
 * and pointers a caller kept from before are no longer valid.
 */
#include "engine/lua/pb/schema.h"

#include "engine/lua/pb/wire.h"

#include <algorithm>
#include <set>

namespace fh::pb {

namespace gp = google::protobuf;

namespace {

// Keeps the first error of a build; warnings are of no interest here.
class FirstError : public gp::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element_name, const gp::Message*,
                ErrorLocation, const std::string& message) override {
    // With an element the text reads `a.proto: pkg.Msg: message`, without one just `a.proto:
    // message`.
    if (text.empty()) text = filename + ": " + (element_name.empty() ? "" : element_name + ": ") + message;
  }
  std::string text;
};

using FileMap = std::map<std::string, gp::FileDescriptorProto>;

// Builds `name` after its imports, so files may come in any order.
bool BuildInOrder(const FileMap& files, const std::string& name, gp::DescriptorPool& pool,
                  std::set<std::string>& visiting, FirstError& errors) {
  // Already built as an import of an earlier file, as happens when two files share an import.
  if (pool.FindFileByName(name) != nullptr) return true;
  auto it = files.find(name);
  if (it == files.end()) {
    errors.text = "missing import \"" + name + "\"";
    return false;
  }
  // `visiting` holds the files whose imports are still being built. If a imports b and b imports
  // a, the second insert of a fails here, which stops the recursion.
  if (!visiting.insert(name).second) {
    errors.text = "import cycle through \"" + name + "\"";
    return false;
  }
  for (const std::string& dep : it->second.dependency()) {
    if (!BuildInOrder(files, dep, pool, visiting, errors)) return false;
  }
  visiting.erase(name);
  return pool.BuildFileCollectingErrors(it->second, &errors) != nullptr;
}

// Keeps the declared type, not the C++ one: int32, sint32 and sfixed32 share a C++ type but are
// encoded differently.
Kind KindOf(const gp::FieldDescriptor* f) {
  using T = gp::FieldDescriptor;
  switch (f->type()) {
    case T::TYPE_INT32: return Kind::kInt32;
    case T::TYPE_INT64: return Kind::kInt64;
    case T::TYPE_UINT32: return Kind::kUInt32;
    case T::TYPE_UINT64: return Kind::kUInt64;
    case T::TYPE_SINT32: return Kind::kSInt32;
    case T::TYPE_SINT64: return Kind::kSInt64;
    case T::TYPE_FIXED32: return Kind::kFixed32;
    case T::TYPE_FIXED64: return Kind::kFixed64;
    case T::TYPE_SFIXED32: return Kind::kSFixed32;
    case T::TYPE_SFIXED64: return Kind::kSFixed64;
    case T::TYPE_FLOAT: return Kind::kFloat;
    case T::TYPE_DOUBLE: return Kind::kDouble;
    case T::TYPE_BOOL: return Kind::kBool;
    case T::TYPE_STRING: return Kind::kString;
    case T::TYPE_BYTES: return Kind::kBytes;
    case T::TYPE_ENUM: return Kind::kEnum;
    case T::TYPE_MESSAGE: return Kind::kMessage;
    case T::TYPE_GROUP: return Kind::kGroup;
  }
  return Kind::kInt32;
}

uint8_t WireOf(Kind k) {
  switch (k) {
    case Kind::kFixed64: case Kind::kSFixed64: case Kind::kDouble: return kFixed64;
    case Kind::kFixed32: case Kind::kSFixed32: case Kind::kFloat: return kFixed32;
    case Kind::kString: case Kind::kBytes: case Kind::kMessage: return kLengthDelimited;
    case Kind::kGroup: return kStartGroup;
    // The remaining integers, bool and enum are all varints.
    default: return kVarint;
  }
}

// Writes just the slot that matches the C++ type. Signed integers and enums share def_int,
// unsigned ones def_uint, and string and bytes share def_string, so a reader must pick the slot by
// kind.
void FillDefault(FieldTable& t, const gp::FieldDescriptor* f) {
  using C = gp::FieldDescriptor;
  switch (f->cpp_type()) {
    case C::CPPTYPE_INT32: t.def_int = f->default_value_int32(); break;
    case C::CPPTYPE_INT64: t.def_int = f->default_value_int64(); break;
    case C::CPPTYPE_UINT32: t.def_uint = f->default_value_uint32(); break;
    case C::CPPTYPE_UINT64: t.def_uint = f->default_value_uint64(); break;
    case C::CPPTYPE_FLOAT: t.def_float = f->default_value_float(); break;
    case C::CPPTYPE_DOUBLE: t.def_double = f->default_value_double(); break;
    case C::CPPTYPE_BOOL: t.def_bool = f->default_value_bool(); break;
    case C::CPPTYPE_ENUM: t.def_int = f->default_value_enum() ? f->default_value_enum()->number() : 0; break;
    case C::CPPTYPE_STRING: t.def_string = f->default_value_string(); break;
    case C::CPPTYPE_MESSAGE: break;
  }
}

}  // namespace

Schema::Schema() : pool_(std::make_unique<gp::DescriptorPool>()) {}
Schema::~Schema() = default;

bool Schema::Load(std::string_view bytes, std::string& error) {
  gp::FileDescriptorSet set;
  // Parse "partially" and check afterwards, so bad input is reported here rather than logged.
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      !set.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())) || !set.IsInitialized()) {
    error = "not a descriptor set";
    return false;
  }
  // Merging into a copy leaves files_ untouched if the build fails. Within one set, the last file
  // of a given name wins.
  FileMap merged = files_;
  for (const gp::FileDescriptorProto& f : set.file()) merged[f.name()] = f;
  return Rebuild(std::move(merged), error);
}

bool Schema::Rebuild(FileMap merged, std::string& error) {
  auto pool = std::make_unique<gp::DescriptorPool>();
  FirstError errors;
  for (const auto& [name, file] : merged) {
    // A fresh set per starting file: it tracks one chain of imports, while files that are done are
    // found in the pool.
    std::set<std::string> visiting;
    if (!BuildInOrder(merged, name, *pool, visiting, errors)) {
      // The fallback covers a build that returned null without reporting an error.
      error = errors.text.empty() ? "cannot build \"" + name + "\"" : errors.text;
      return false;
    }
  }
  // Tables point into the old pool, so they go with it.
  tables_.clear();
  files_ = std::move(merged);
  pool_ = std::move(pool);
  ++generation_;
  return true;
}

// The name is tried as a file first, then as a message, then as an enum.
void Schema::Remove(const std::string& name) {
  std::string file = name;
  if (files_.find(file) == files_.end()) {
    const gp::FileDescriptor* f = nullptr;
    if (const auto* d = pool_->FindMessageTypeByName(name)) f = d->file();
    else if (const auto* e = pool_->FindEnumTypeByName(name)) f = e->file();
    if (f == nullptr) return;
    file = f->name();
  }
  FileMap rest = files_;
  std::set<std::string> gone{file};
  rest.erase(file);
  // Repeats until a pass removes nothing, because the map is in name order and an importer may
  // come before its import. If a imports b, b imports c and c is removed, the first pass keeps a
  // and drops b, the second drops a, and the third ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto it = rest.begin(); it != rest.end();) {
      const auto& deps = it->second.dependency();
      if (std::any_of(deps.begin(), deps.end(), [&](const std::string& d) { return gone.count(d) != 0; })) {
        gone.insert(it->first);
        it = rest.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
  }
  std::string error;
  // A subset closed under imports always builds; should it not, nothing is lost: keep all.
  Rebuild(std::move(rest), error);
}

// next_id_ is not reset, so tables made later do not reuse an id handed out before.
void Schema::Clear() {
  tables_.clear();
  files_.clear();
  pool_ = std::make_unique<gp::DescriptorPool>();
  ++generation_;
}

const MessageTable* Schema::FindMessage(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const gp::Descriptor* d = pool_->FindMessageTypeByName(std::string(name));
  return d ? &TableFor(d) : nullptr;
}

const gp::EnumDescriptor* Schema::FindEnum(std::string_view name) const {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return pool_->FindEnumTypeByName(std::string(name));
}

// Builds the table on first request. `d` must belong to the current pool, since the cache is keyed
// by its address and emptied with that pool. Nested message types are only recorded, not built, so
// a message that contains itself causes no recursion.
const MessageTable& Schema::TableFor(const gp::Descriptor* d) {
  auto it = tables_.find(d);
  if (it != tables_.end()) return *it->second;

  auto t = std::make_unique<MessageTable>();
  t->desc = d;
  t->name = d->full_name();
  t->id = ++next_id_;
  uint32_t max_dense = 0;
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    FieldTable ft;
    ft.name = f->name();
    ft.tag = static_cast<uint32_t>(f->number());
    ft.kind = KindOf(f);
    ft.wire = WireOf(ft.kind);
    ft.repeated = f->is_repeated();
    ft.required = f->is_required();
    ft.packable = f->is_packable();
    // The synthetic oneof behind a proto3 `optional` does not count as a real one.
    ft.write_when_set = f->real_containing_oneof() != nullptr;
    ft.index = i;
    ft.desc = f;
    if (ft.kind == Kind::kEnum) ft.enum_type = f->enum_type();
    if (ft.kind == Kind::kMessage || ft.kind == Kind::kGroup) ft.message_type = f->message_type();
    if (!ft.repeated) FillDefault(ft, f);
    if (ft.tag < 256) max_dense = std::max(max_dense, ft.tag);
    t->fields.push_back(std::move(ft));
  }
  // Tags 1, 3 and 300 give max_dense 3 and by_tag {-1, 0, -1, 1}, while 300 goes to sparse_tags
  // with index 2. The 256 limit above keeps one large tag from inflating the array.
  t->by_tag.assign(max_dense + 1, -1);
  for (const FieldTable& f : t->fields) {
    if (f.tag < t->by_tag.size()) {
      t->by_tag[f.tag] = static_cast<int16_t>(f.index);
    } else {
      t->sparse_tags.emplace(f.tag, f.index);
    }
    t->write_order.push_back(f.index);
  }
  std::stable_sort(t->write_order.begin(), t->write_order.end(),
                   [&](int a, int b) { return t->fields[static_cast<size_t>(a)].tag < t->fields[static_cast<size_t>(b)].tag; });
  // Taken before the move below empties `t`. The table itself stays at its heap address, so the
  // reference survives later growth of the map.
  const MessageTable& ref = *t;
  tables_.emplace(d, std::move(t));
  return ref;
}

}  // namespace fh::pb
