// The catalogue's wire rules as the C++ records follow them through the shared wire policy.

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/proto/AccountMessages.pb.h"
#include "net/proto/FishPathMessages.pb.h"
#include "net/proto/MissionMessages.pb.h"
#include "net/proto/RankMessages.pb.h"
#include "net/proto/RoomMessages.pb.h"
#include "net/proto/ShopMessages.pb.h"
#include "net/proto/SocialMessages.pb.h"
#include "net/proto/wire_policy.h"
#include "tests/net/proto/catalogue_fill.h"
#include "tests/net/proto/catalogue_table.h"

namespace pb = google::protobuf;
namespace fp = protos::fishproto;
using fishproto::Decode;
using fishproto::Encode;
using nlohmann::json;

namespace {

// The loop variable is unsigned because a plain char may be signed, and a byte such as 0xE9 would
// then give a negative index into digits.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Hex reverses this for upper-case, single-spaced text, so expected payloads can be compared as
// readable strings.
std::string Bytes(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  std::string b;
  while (in >> b) out += char(std::stoi(b, nullptr, 16));
  return out;
}

// Sets exactly the members the JSON object names, so explicit defaults stay "set" until the policy
// clears them.
void FromJson(const json& j, pb::Message& m) {
  const pb::Descriptor* d = m.GetDescriptor();
  const pb::Reflection* r = m.GetReflection();
  for (const auto& [name, value] : j.items()) {
    const pb::FieldDescriptor* f = d->FindFieldByName(name);
    // A fatal assertion returns only from this call. The caller carries on with a partly filled
    // record, so later mismatches in the same test may merely follow from this one.
    ASSERT_NE(f, nullptr) << d->name() << "." << name;
    // The add flag picks between appending an element and setting a singular field, as reflection
    // has separate calls for the two.
    auto one = [&](const json& v, bool add) {
      using CT = pb::FieldDescriptor::CppType;
      switch (f->cpp_type()) {
        case CT::CPPTYPE_INT32: add ? r->AddInt32(&m, f, v.get<int32_t>()) : r->SetInt32(&m, f, v.get<int32_t>()); break;
        case CT::CPPTYPE_INT64: add ? r->AddInt64(&m, f, v.get<int64_t>()) : r->SetInt64(&m, f, v.get<int64_t>()); break;
        case CT::CPPTYPE_FLOAT: add ? r->AddFloat(&m, f, v.get<float>()) : r->SetFloat(&m, f, v.get<float>()); break;
        case CT::CPPTYPE_BOOL: add ? r->AddBool(&m, f, v.get<bool>()) : r->SetBool(&m, f, v.get<bool>()); break;
        case CT::CPPTYPE_STRING: add ? r->AddString(&m, f, v.get<std::string>()) : r->SetString(&m, f, v.get<std::string>()); break;
        // MutableMessage marks the submessage as present even if the JSON object is empty, so {}
        // differs from leaving the member out.
        case CT::CPPTYPE_MESSAGE: FromJson(v, add ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f)); break;
        default: FAIL() << "unexpected member type";
      }
    };
    if (f->is_repeated())
      for (const auto& v : value) one(v, true);
    else
      one(value, false);
  }
}

// A missing file fails loudly: parsing an empty stream throws, so the example loop cannot pass by
// running zero times.
json LoadExamples() {
  std::ifstream in(fishproto::testing::SourcePath("tests/net/proto/wire_examples.json"));
  return json::parse(in);
}

// (tag, wire type, raw value bytes) of each field of a payload, for order-free comparison.
std::multiset<std::string> FieldSet(std::string_view bytes) {
  std::multiset<std::string> out;
  // Each round skips the key and then the value, both varints whose last byte has the high bit
  // clear. "10 05 08 09" splits into "10 05" and "08 09", the same set as "08 09 10 05". The input
  // must consist of complete varint fields.
  size_t i = 0;
  while (i < bytes.size()) {
    size_t start = i;
    while (uint8_t(bytes[i]) & 0x80) ++i;  // key
    ++i;
    while (uint8_t(bytes[i]) & 0x80) ++i;  // varint values only (enough for the example)
    ++i;
    out.insert(std::string(bytes.substr(start, i - start)));
  }
  return out;
}

// Equals is strict about presence: a field set to its default differs from an unset one. That is
// why the tests call PrepareForWire on a source record before comparing it with a decoded one.
bool Same(const pb::Message& a, const pb::Message& b) { return pb::util::MessageDifferencer::Equals(a, b); }

TEST(CatalogueWire, ExamplesEncodeToTheirBytesAndBack) {
  for (const auto& ex : LoadExamples()) {
    const std::string name = ex["message"];
    SCOPED_TRACE(name + " " + ex["value"].dump());
    auto rec = fishproto::NewRecord(name);
    ASSERT_NE(rec, nullptr);
    FromJson(ex["value"], *rec);
    const std::string want = Bytes(ex["hex"].get<std::string>());
    const std::string got = Encode(*rec);
    // Examples without the anyOrder key are compared byte for byte; with it, only the set of
    // fields has to match.
    if (ex.value("anyOrder", false))
      EXPECT_EQ(FieldSet(got), FieldSet(want)) << Hex(got);
    else
      EXPECT_EQ(Hex(got), Hex(want));

    auto back = fishproto::NewRecord(name);
    // Decodes the reference bytes and not the ones just produced, so an error shared by Encode and
    // Decode cannot cancel itself out.
    auto res = Decode(want, *back);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_TRUE(res.missingRequired.empty());
    // Encode left rec as the JSON described it. The wire policy's changes are applied here so that
    // rec has the same fields set as the record read back.
    fishproto::PrepareForWire(*rec);
    EXPECT_TRUE(Same(*back, *rec)) << back->ShortDebugString();
  }
}

TEST(CatalogueWire, EveryMessageRoundTripsFilledAndEmpty) {
  int checked = 0;
  for (const pb::Descriptor* d : fishproto::AllMessages()) {
    SCOPED_TRACE(d->name());
    auto rec = fishproto::NewRecord(d->full_name());
    fishproto::testing::FillNonDefault(*rec);
    const std::string bytes = Encode(*rec);
    auto back = fishproto::NewRecord(d->full_name());
    auto res = Decode(bytes, *back);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_TRUE(res.missingRequired.empty());
    EXPECT_TRUE(Same(*back, *rec));
    // Encoding the decoded record again shows that the bytes are stable, not just that the two
    // records compare equal.
    EXPECT_EQ(Encode(*back), bytes);
    // Bytes come out exactly when the message declares fields; a member-less message encodes to
    // nothing.
    EXPECT_EQ(bytes.empty(), d->field_count() == 0);

    // A new record goes out zero-filled and comes back with nothing missing.
    auto fresh = fishproto::NewRecord(d->full_name());
    auto again = fishproto::NewRecord(d->full_name());
    res = Decode(Encode(*fresh), *again);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_TRUE(res.missingRequired.empty());
    // Decoding gives a record with its required fields set to zero, while fresh still has them
    // unset, so it needs the same preparation before a strict comparison.
    fishproto::PrepareForWire(*fresh);
    EXPECT_TRUE(Same(*again, *fresh));
    ++checked;
  }
  EXPECT_EQ(checked, 499);
}

TEST(CatalogueWire, EncodingLeavesTheRecordUntouched) {
  fp::getRankingInfo rec;
  rec.set_page(0);
  EXPECT_EQ(Hex(Encode(rec)), "08 00");
  // These presence checks run after Encode, so whatever the policy fills in or clears for the wire
  // must not show up in the caller's record.
  EXPECT_TRUE(rec.has_page());
  EXPECT_FALSE(rec.has_type());
}

TEST(CatalogueWire, NewRecordsHoldTheirDefaults) {
  fp::getPlayerInfoResult info;
  EXPECT_EQ(info.skilldetail_size(), 0);
  EXPECT_EQ(info.guide_rooms_size(), 0);
  EXPECT_EQ(info.lotteryfishcount(), "");
  EXPECT_EQ(info.lotterygold(), "");
  EXPECT_EQ(info.realnamelimitlefttime(), 0);
  EXPECT_EQ(info.newlandquestionnaire(), 0);

  fp::onRoomFishOut line;
  EXPECT_EQ(line.fishidlist_size(), 0);
  EXPECT_EQ(line.iteminfos_size(), 0);
  EXPECT_EQ(line.fishtime(), 0.0f);
  EXPECT_FALSE(line.has_road());

  // The keyword-named record and accessors.
  fp::register_ reg;
  // The C++ generator adds an underscore to names that are keywords, so friend becomes friend_ and
  // its size accessor reads friend__size.
  reg.set_password2("x");
  fp::getBlackFriendsResult black;
  EXPECT_EQ(black.friend__size(), 0);
  fp::searchFriend search;
  search.set_typeid_(2);
  EXPECT_EQ(search.typeid_(), 2);
}

TEST(CatalogueWire, FloatsRoundTripBitExact) {
  // Covers the awkward encodings: negative zero, a subnormal (1e-38 lies below the smallest normal
  // float), the largest finite float, and 0.1, which has no exact binary form.
  for (float v : {1.5f, -0.0f, 1e-38f, 3.4028235e38f, 0.1f}) {
    fp::movPositionInfo in, out;
    in.set_timespan(v);
    ASSERT_TRUE(Decode(Encode(in), out).ok);
    const float got = out.timespan();
    // Compares bits because == treats -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&v, &got, sizeof v), 0) << v;
  }
}

TEST(CatalogueWire, ReadsPackedListsDuplicatesAndAnyOrder) {
  fp::GetKilledFishIdsIM ids;
  // 0A 02 is tag 1 with a two-byte block holding 1 and 2; 08 03 is the same tag as a single
  // varint. Both forms append to one list, giving 1, 2, 3.
  ASSERT_TRUE(Decode(Bytes("0A 02 01 02 08 03"), ids).ok);  // packed block, then one unpacked
  EXPECT_EQ(ids.fishids_size(), 3);
  EXPECT_EQ(ids.fishids(2), 3);
  EXPECT_EQ(Hex(Encode(ids)), "08 01 08 02 08 03");  // written back unpacked

  fp::getMissionReward reward;
  // Tag 2 comes before tag 1 here, and tag 1 occurs twice with 9 and then 10, so the payload
  // covers both field order and replacement.
  ASSERT_TRUE(Decode(Bytes("10 05 08 09 08 0A"), reward).ok);  // last scalar wins
  EXPECT_EQ(reward.mission_type(), 5);
  EXPECT_EQ(reward.mission_id(), 10);

  fp::compoundResult merged;  // a repeated singular message is merged
  // Tag 3 appears twice: the first block sets item_type to 1, the second only item_num to "20".
  // Replacing instead of merging would lose the item_type.
  ASSERT_TRUE(Decode(Bytes("08 00 12 00 20 00 1A 02 08 01 1A 04 12 02 32 30"), merged).ok);
  EXPECT_EQ(merged.info().item_type(), 1);
  EXPECT_EQ(merged.info().item_num(), "20");
}

TEST(CatalogueWire, UnknownTagsAndMismatchedWireTypesAreKeptAndWrittenBack) {
  // A key is the tag times 8 plus the wire type: 78 hex is 120, tag 15 as a varint, and 82 01 is
  // the two-byte varint 130, tag 16 length-delimited.
  struct Case {
    const char* message;
    const char* payload;
    const char* missing;  // the required member the payload did not set, or ""
  } cases[] = {
      {"leaveRoom", "08 07", "roomId"},            // roomId lives at tag 2, not 1
      {"changeWeapon", "0A 01 33", "gunType"},      // length-delimited where a varint belongs
      {"heartbead", "78 05 82 01 02 61 62", ""},  // tags 15 and 16 on a member-less message
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto rec = fishproto::NewRecord(c.message);
    auto res = Decode(Bytes(c.payload), *rec);
    ASSERT_TRUE(res.ok) << res.error;
    // An empty string in the table means that nothing is missing, so its first character decides
    // between a one-element and an empty list.
    EXPECT_EQ(res.missingRequired, *c.missing ? std::vector<std::string>{c.missing} : std::vector<std::string>{});
    // Passing false asks for the slot without creating it, so a non-null result shows that Decode
    // itself stored the unknown fields.
    auto* ext = fishproto::GetExtensionObject(*rec, false);
    ASSERT_NE(ext, nullptr);
    EXPECT_FALSE(ext->empty());
    // Only the tail is compared. For changeWeapon the zero-filled gunType goes out first as 08 00,
    // then the kept 0A 01 33, so the last three bytes must equal the payload.
    const std::string out = Encode(*rec);
    // Known members (zero-filled) first, the kept fields after them, byte for byte.
    EXPECT_EQ(Hex(out.substr(out.size() - Bytes(c.payload).size())), Hex(Bytes(c.payload)));
  }
}

TEST(CatalogueWire, ExtensionSlotIsCreatedOnceAndKept) {
  fp::rewardInfo rec;
  EXPECT_EQ(fishproto::GetExtensionObject(rec, false), nullptr);
  pb::UnknownFieldSet* slot = fishproto::GetExtensionObject(rec, true);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->empty());
  EXPECT_EQ(fishproto::GetExtensionObject(rec, false), slot);
  EXPECT_EQ(fishproto::GetExtensionObject(rec, true), slot);
  slot->AddVarint(9, 1);
  // The required members go out as zeros under tags 1 and 2, and the slot's entry follows: tag 9
  // as a varint has the key 72, or 48 hex, with value 1.
  EXPECT_EQ(Hex(Encode(rec)), "08 00 12 00 48 01");
  rec.Clear();
  // Clear empties the slot but keeps the object, so a pointer obtained earlier stays usable for as
  // long as the record lives.
  EXPECT_EQ(fishproto::GetExtensionObject(rec, false), slot);
  EXPECT_TRUE(slot->empty());
}

TEST(CatalogueWire, MissingRequiredMembersAreReportedByPath) {
  fp::onRoomFishOut line;
  // fishTime only; road, its roadID and the other required members are absent.
  auto res = Decode(Bytes("0D 00 00 80 3F 32 00"), line);
  // Missing required members do not make decoding fail; they are listed beside a successful
  // result, and the caller decides what to do.
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(line.fishtime(), 1.0f);
  const std::set<std::string> missing(res.missingRequired.begin(), res.missingRequired.end());
  // road itself is not listed because 32 00 made it present, but its own required member is, with
  // the parent's name as a prefix.
  EXPECT_EQ(missing, (std::set<std::string>{"fishType", "fishBlood", "delayTime", "is_call", "road.roadID"}));
}

TEST(CatalogueWire, MalformedPayloadsFailNamingTheMemberNotTheValue) {
  // Some rows by the numbers: ten FF bytes exceed the ten-byte limit of a varint; FF FF FF FF 0F
  // is a length of 4294967295; 0E is tag 1 with wire type 6, which does not exist; 5B and 5C open
  // and close a group of tag 11, nested 200 deep in one row and left open in another.
  struct Case {
    const char* message;
    std::string payload;
    const char* error;
  } cases[] = {
      {"changeWeapon", Bytes("08"), "changeWeapon.gunType: malformed varint"},
      {"changeWeapon", Bytes("08 FF FF FF FF FF FF FF FF FF FF 01"), "changeWeapon.gunType: malformed varint"},
      {"login", Bytes("12 10 73 65 63 72 65 74"), "login.password: length past the end"},
      {"playerFire", Bytes("25 00 00"), "playerFire.angle: truncated fixed32"},
      {"compoundResult", Bytes("1A 05 08 01 12 09 73"), "compoundResult.info.item_num: length past the end"},
      {"rewardInfo", Bytes("0E 00"), "rewardInfo.item_type: invalid wire type"},
      {"rewardInfo", Bytes("00"), "rewardInfo: field number 0"},
      {"rewardInfo", Bytes("0A FF FF FF FF 0F"), "rewardInfo.item_type: length past the end"},
      {"rewardInfo", std::string(200, '\x5b') + std::string(200, '\x5c'), "nesting too deep"},  // groups of tag 11
      {"rewardInfo", Bytes("5B 08 01"), "rewardInfo: field 11: unterminated group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + Hex(c.payload));
    auto rec = fishproto::NewRecord(c.message);
    auto res = Decode(c.payload, *rec);
    EXPECT_FALSE(res.ok);
    // Matches a part of the message, so the nesting row can check its reason without spelling out
    // a path.
    EXPECT_NE(res.error.find(c.error), std::string::npos) << res.error;
    EXPECT_EQ(res.error.find("secret"), std::string::npos);
    // The size includes unknown fields as well. In the compoundResult row item_type is read before
    // item_num fails, so Decode has to discard what it had already stored.
    EXPECT_EQ(rec->ByteSizeLong(), 0u);  // nothing half-read is kept
  }
}

}  // namespace
