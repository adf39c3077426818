/*
 * Gives protobuf records a stricter wire form on the way out and explains rejected payloads on the
 * way in. Encode copies the record, lets PrepareForWire settle through reflection which fields of
 * the copy are present, and serializes that copy. Decode leaves the parsing to libprotobuf and,
 * only when that fails, has Locator walk the same bytes again to name the field at fault. Lookups
 * by name touch the catalogue's file list first, so that the generated pool they search is filled.
 */
#include "net/proto/wire_policy.h"

#include <climits>
#include <cstdint>
#include <optional>

#include <google/protobuf/descriptor.h>

#include "net/proto/AccountMessages.pb.h"
#include "net/proto/ActivityMessages.pb.h"
#include "net/proto/FishPathMessages.pb.h"
#include "net/proto/LotteryMessages.pb.h"
#include "net/proto/MissionMessages.pb.h"
#include "net/proto/RankMessages.pb.h"
#include "net/proto/RoomMessages.pb.h"
#include "net/proto/ShopMessages.pb.h"
#include "net/proto/SignInMessages.pb.h"
#include "net/proto/SocialMessages.pb.h"
#include "net/proto/TeamMessages.pb.h"

namespace fishproto {

namespace pb = google::protobuf;

namespace {

// Touching one message of each family keeps every generated object file in the link, so the
// generated pool knows the whole catalogue even where callers only look messages up by name.
const std::vector<const pb::FileDescriptor*>& CatalogueFiles() {
  // Built once, on first use. AllMessages walks this same list, so a new message file needs an
  // entry here to be listed.
  static const std::vector<const pb::FileDescriptor*> files = {
      protos::fishproto::rewardInfo::descriptor()->file(),
      protos::fishproto::fishRoad::descriptor()->file(),
      protos::fishproto::BatteryRateOM::descriptor()->file(),
      protos::fishproto::AuthRealnameIM::descriptor()->file(),
      protos::fishproto::delMail::descriptor()->file(),
      protos::fishproto::AcceptTeamInvitationIM::descriptor()->file(),
      protos::fishproto::getRankingInfo::descriptor()->file(),
      protos::fishproto::getDaygift::descriptor()->file(),
      protos::fishproto::FinishMissionIM::descriptor()->file(),
      protos::fishproto::ClassicalLotteryConfigOMItem::descriptor()->file(),
      protos::fishproto::activityConfig::descriptor()->file(),
  };
  return files;
}

// Zero-filled fields of unset required scalars and strings.
void SetZero(pb::Message& m, const pb::Reflection* r, const pb::FieldDescriptor* f) {
  using CT = pb::FieldDescriptor::CppType;
  // Setting a field marks it present even when the value is zero, and that is what puts it on the
  // wire. A declared default is ignored for numbers, bools and strings: a required int32 with
  // default 5 is still filled with 0.
  switch (f->cpp_type()) {
    case CT::CPPTYPE_INT32: r->SetInt32(&m, f, 0); break;
    case CT::CPPTYPE_INT64: r->SetInt64(&m, f, 0); break;
    case CT::CPPTYPE_UINT32: r->SetUInt32(&m, f, 0); break;
    case CT::CPPTYPE_UINT64: r->SetUInt64(&m, f, 0); break;
    case CT::CPPTYPE_FLOAT: r->SetFloat(&m, f, 0.0f); break;
    case CT::CPPTYPE_DOUBLE: r->SetDouble(&m, f, 0.0); break;
    case CT::CPPTYPE_BOOL: r->SetBool(&m, f, false); break;
    // Zero need not be a declared number of the enum, so the enum field's default value is used
    // instead.
    case CT::CPPTYPE_ENUM: r->SetEnumValue(&m, f, f->default_value_enum()->number()); break;
    case CT::CPPTYPE_STRING: r->SetString(&m, f, std::string()); break;
    case CT::CPPTYPE_MESSAGE: break;
  }
}

// Compares with the declared default, not with zero. For an optional int32 with default 5, a
// stored 5 counts as default and a stored 0 does not.
bool AtDefault(const pb::Message& m, const pb::Reflection* r, const pb::FieldDescriptor* f) {
  using CT = pb::FieldDescriptor::CppType;
  switch (f->cpp_type()) {
    case CT::CPPTYPE_INT32: return r->GetInt32(m, f) == f->default_value_int32();
    case CT::CPPTYPE_INT64: return r->GetInt64(m, f) == f->default_value_int64();
    case CT::CPPTYPE_UINT32: return r->GetUInt32(m, f) == f->default_value_uint32();
    case CT::CPPTYPE_UINT64: return r->GetUInt64(m, f) == f->default_value_uint64();
    // A NaN equals nothing, so such a value never counts as default and stays on the wire.
    case CT::CPPTYPE_FLOAT: return r->GetFloat(m, f) == f->default_value_float();
    case CT::CPPTYPE_DOUBLE: return r->GetDouble(m, f) == f->default_value_double();
    case CT::CPPTYPE_BOOL: return r->GetBool(m, f) == f->default_value_bool();
    case CT::CPPTYPE_ENUM: return r->GetEnumValue(m, f) == f->default_value_enum()->number();
    case CT::CPPTYPE_STRING: return r->GetString(m, f) == f->default_value_string();
    case CT::CPPTYPE_MESSAGE: return false;
  }
  return false;
}

// A bounded walk over a payload that libprotobuf rejected, to say which member is at fault.
// It names members and problems only, never a value.
class Locator {
 public:
  // Equals protobuf's usual recursion limit, and keeps a deeply nested payload from using up the
  // stack. Depth 100 is still walked, 101 is refused.
  static constexpr int kMaxDepth = 100;

  static std::string Find(std::string_view bytes, const pb::Descriptor* d) {
    Locator l;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The walk starts at depth 0 with group 0, meaning that no group is open.
    if (auto err = l.Walk(p, p + bytes.size(), d, d->name(), 0, 0)) return *err;
    // Reached when the parser refused something that Walk does not check, so the caller still gets
    // an error text.
    return d->name() + ": malformed payload";
  }

 private:
  using Err = std::optional<std::string>;

  // Reads seven bits per byte, lowest first, until a byte without the top bit. The bytes AC 02
  // give 44 + (2 << 7) = 300. Ten bytes are enough for 64 bits, so a longer run is refused. The
  // cursor moves on even when the read fails.
  static bool Varint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int i = 0; i < 10; ++i) {
      if (p == end) return false;
      uint8_t b = *p++;
      v |= uint64_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  // Walks fields up to `end`, or up to the end-group key of `group` when it is non-zero.
  Err Walk(const uint8_t*& p, const uint8_t* end, const pb::Descriptor* d, const std::string& where,
           int depth, uint32_t group) {
    if (depth > kMaxDepth) return where + ": nesting too deep";
    while (p < end) {
      uint64_t key;
      if (!Varint(p, end, key) || key > UINT32_MAX) return where + ": truncated field key";
      // The low three bits of the key are the wire type and the rest is the field number: key 18
      // means field 2 with wire type 2.
      uint32_t number = uint32_t(key >> 3);
      int wt = int(key & 7);
      if (number == 0) return where + ": field number 0";
      // Inside an unknown group there is no descriptor, so its fields are reported by number
      // instead of by name.
      const pb::FieldDescriptor* f = d ? d->FindFieldByNumber(int(number)) : nullptr;
      std::string at = f ? where + "." + f->name() : where + ": field " + std::to_string(number);
      uint64_t v;
      switch (wt) {
        case 0:
          if (!Varint(p, end, v)) return at + ": malformed varint";
          break;
        case 1:
          if (end - p < 8) return at + ": truncated fixed64";
          p += 8;
          break;
        case 5:
          if (end - p < 4) return at + ": truncated fixed32";
          p += 4;
          break;
        case 2: {
          if (!Varint(p, end, v)) return at + ": truncated length";
          // The length is compared with the bytes left before it is added to the pointer, so p
          // never passes end.
          if (v > uint64_t(end - p)) return at + ": length past the end";
          const uint8_t* inner = p;
          const uint8_t* innerEnd = p + v;
          // The outer cursor skips the whole payload at once, and the nested walk uses its own
          // cursor within these bounds.
          p = innerEnd;
          if (!f) break;
          if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
            if (auto err = Walk(inner, innerEnd, f->message_type(), at, depth + 1, 0)) return err;
          } else if (f->is_packable()) {
            while (inner < innerEnd) {
              if (f->type() == pb::FieldDescriptor::TYPE_FLOAT) {
                if (innerEnd - inner < 4) return at + ": truncated packed list";
                inner += 4;
              } else if (!Varint(inner, innerEnd, v)) {
                return at + ": truncated packed list";
              }
            }
          }
          break;
        }
        case 3:
          // A group has no length, so the nested walk shares this cursor and the same end, and
          // returns just after the matching end key.
          if (auto err = Walk(p, end, nullptr, at, depth + 1, number)) return err;
          break;
        case 4:
          // Outside a group this cannot match, because group is then 0 and field number 0 was
          // refused above.
          if (group == number) return std::nullopt;
          return at + ": unmatched end of group";
        default:
          return at + ": invalid wire type";
      }
    }
    // The bytes ran out before the end key of the open group was seen.
    if (group) return where + ": unterminated group";
    return std::nullopt;
  }
};

}  // namespace

const pb::Descriptor* FindMessage(std::string_view name) {
  // Called for its effect on the link alone; the result is not needed.
  CatalogueFiles();
  std::string full(name);
  // A name without a dot is taken as short and gets the package in front. A name with a dot must
  // already be complete.
  if (name.find('.') == std::string_view::npos) full = std::string(kPackage) + "." + full;
  const pb::Descriptor* d = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(full);
  // The generated pool also holds messages of other packages linked into the program, and these
  // must not pass as catalogue messages.
  if (!d || d->file()->package() != kPackage) return nullptr;
  return d;
}

std::unique_ptr<pb::Message> NewRecord(std::string_view name) {
  const pb::Descriptor* d = FindMessage(name);
  if (!d) return nullptr;
  const pb::Message* proto = pb::MessageFactory::generated_factory()->GetPrototype(d);
  // The prototype belongs to the factory and only serves to create the new record, which the
  // caller owns.
  return proto ? std::unique_ptr<pb::Message>(proto->New()) : nullptr;
}

std::vector<const pb::Descriptor*> AllMessages() {
  std::vector<const pb::Descriptor*> out;
  // Lists top-level messages; types nested inside them are left out.
  for (const pb::FileDescriptor* file : CatalogueFiles())
    for (int i = 0; i < file->message_type_count(); ++i) out.push_back(file->message_type(i));
  return out;
}

pb::UnknownFieldSet* GetExtensionObject(pb::Message& record, bool createIfMissing) {
  const pb::Reflection* r = record.GetReflection();
  const pb::UnknownFieldSet& current = r->GetUnknownFields(record);
  // A record without a container reads as one shared default instance, so the address is compared,
  // not the emptiness. The pointer returned below belongs to the record.
  if (&current == &pb::UnknownFieldSet::default_instance() && !createIfMissing) return nullptr;
  // Once created the container stays with the record; Clear() empties it but keeps it.
  return r->MutableUnknownFields(&record);
}

void PrepareForWire(pb::Message& m) {
  const pb::Descriptor* d = m.GetDescriptor();
  const pb::Reflection* r = m.GetReflection();
  // Goes through the descriptor and not through the set fields, because unset required members
  // have to be found as well.
  for (int i = 0; i < d->field_count(); ++i) {
    const pb::FieldDescriptor* f = d->field(i);
    const bool isMessage = f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE;
    // Repeated scalars stay as they are, elements at zero included, since dropping one would shift
    // the list.
    if (f->is_repeated()) {
      if (isMessage)
        for (int j = 0, n = r->FieldSize(m, f); j < n; ++j) PrepareForWire(*r->MutableRepeatedMessage(&m, f, j));
    } else if (f->is_required()) {
      if (isMessage)
        PrepareForWire(*r->MutableMessage(&m, f));
      else if (!r->HasField(m, f))
        SetZero(m, r, f);
    } else if (r->HasField(m, f)) {
      // A nested optional record that is set stays present even when preparing leaves it empty;
      // only scalars and strings are cleared. An unset optional member is not created.
      if (isMessage)
        PrepareForWire(*r->MutableMessage(&m, f));
      else if (AtDefault(m, r, f))
        r->ClearField(&m, f);
    }
  }
}

std::string Encode(const pb::Message& record) {
  std::unique_ptr<pb::Message> copy(record.New());
  // The work is done on a copy because PrepareForWire edits in place. CopyFrom brings the unknown
  // fields along too.
  copy->CopyFrom(record);
  PrepareForWire(*copy);
  std::string out;
  // The partial call makes no check of its own for required fields, which PrepareForWire has
  // already filled.
  copy->SerializePartialToString(&out);
  return out;
}

DecodeResult Decode(std::string_view bytes, pb::Message& record) {
  DecodeResult result;
  const pb::Descriptor* d = record.GetDescriptor();
  // The parser takes its length as an int, so a larger size could not be passed on correctly. The
  // record is cleared to match the other failure below.
  if (bytes.size() > size_t(INT_MAX)) {
    record.Clear();
    result.error = d->name() + ": payload too large";
    return result;
  }
  // The partial parse accepts a payload that lacks required members, so a missing member does not
  // count as malformed input.
  if (!record.ParsePartialFromArray(bytes.data(), int(bytes.size()))) {
    // Nothing half-read is left behind.
    record.Clear();
    result.error = Locator::Find(bytes, d);
    return result;
  }
  result.ok = true;
  // The list may be non-empty although ok is true, so callers that need these members must look at
  // it themselves.
  record.FindInitializationErrors(&result.missingRequired);
  return result;
}

}  // namespace fishproto
