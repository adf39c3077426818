// The built schemas must equal the reference table message by message: names, tags, labels,
// types and declared order, in the shipped descriptor set and in the compiled-in records alike.

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "net/proto/wire_policy.h"
#include "tests/net/proto/catalogue_table.h"

namespace pb = google::protobuf;
using fishproto::testing::LoadCatalogueTable;
using fishproto::testing::TableMessage;

namespace {

// Message fields give their short name without the package, and scalars give the schema keyword
// such as "int32", matching the form of the table's type column.
std::string TypeName(const pb::FieldDescriptor* f) {
  if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) return f->message_type()->name();
  return f->type_name();
}

// The three labels exclude one another, so whatever is neither required nor repeated is optional.
std::string LabelName(const pb::FieldDescriptor* f) {
  if (f->is_required()) return "required";
  if (f->is_repeated()) return "repeated";
  return "optional";
}

// Compares one pool against the table; returns the number of problems and reports each.
int CompareWithTable(const pb::DescriptorPool& pool, const std::vector<TableMessage>& table) {
  // Counts missing messages, differing field counts and differing fields. The file name and nested
  // declaration checks report through EXPECT only and do not add to the result.
  int problems = 0;
  // Walks the table and not the pool, so a message found only in the pool goes unnoticed here; the
  // tests that call this compare the totals separately.
  for (const TableMessage& m : table) {
    SCOPED_TRACE(m.name);
    const pb::Descriptor* d = pool.FindMessageTypeByName("protos.fishproto." + m.name);
    if (!d) {
      ADD_FAILURE() << "missing message";
      ++problems;
      continue;
    }
    EXPECT_EQ(d->file()->name(), m.family + ".proto");
    // Counts cannot be negative, so a sum of zero proves that each kind of declaration is absent.
    EXPECT_EQ(d->nested_type_count() + d->enum_type_count() + d->extension_range_count() +
                  d->extension_count() + d->oneof_decl_count(),
              0);
    if (d->field_count() != int(m.members.size())) {
      ADD_FAILURE() << "has " << d->field_count() << " members, table has " << m.members.size();
      ++problems;
      // Leaving here keeps m.members[i] below within range, since the loop runs to the
      // descriptor's field count.
      continue;
    }
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      // Pairs by position, and descriptors list fields in declared order. Two swapped fields
      // therefore count as two problems even if their names and tags all exist.
      const auto& want = m.members[i];
      SCOPED_TRACE(want.name);
      bool same = f->name() == want.name && f->number() == want.tag && LabelName(f) == want.label &&
                  TypeName(f) == want.type && !f->has_default_value() && !f->is_packed();
      EXPECT_TRUE(same) << "built as " << LabelName(f) << " " << TypeName(f) << " " << f->name()
                        << " = " << f->number();
      if (!same) ++problems;
    }
  }
  return problems;
}

// An unreadable file yields no bytes, and those parse as a valid empty set. The file and message
// counts in the calling test are what catch that case.
pb::FileDescriptorSet ReadDescriptorSet() {
  std::ifstream in(FISHPROTO_DESCRIPTOR_SET, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  pb::FileDescriptorSet set;
  EXPECT_TRUE(set.ParseFromString(ss.str())) << FISHPROTO_DESCRIPTOR_SET;
  return set;
}

TEST(CatalogueSchema, ReferenceTableHasTheCatalogueShape) {
  const auto table = LoadCatalogueTable();
  // family -> {messages, members}, as the family table gives them.
  const std::map<std::string, std::pair<int, int>> families = {
      {"AccountMessages", {64, 211}}, {"RoomMessages", {74, 246}},   {"SocialMessages", {56, 163}},
      {"TeamMessages", {21, 84}},     {"RankMessages", {16, 55}},    {"SignInMessages", {48, 128}},
      {"MissionMessages", {36, 107}}, {"LotteryMessages", {60, 166}}, {"ActivityMessages", {34, 104}},
      {"ShopMessages", {78, 234}},    {"FishPathMessages", {12, 38}},
  };
  std::map<std::string, std::pair<int, int>> counted;
  std::map<std::string, int> types, repeatedTypes, labels;
  int empty = 0, members = 0;
  for (const auto& m : table) {
    counted[m.family].first++;
    counted[m.family].second += int(m.members.size());
    members += int(m.members.size());
    if (m.members.empty()) ++empty;
    for (const auto& f : m.members) {
      // Any type name outside these five is counted as a message, so a misspelt scalar would shift
      // the totals checked below.
      const bool scalar = f.type == "int32" || f.type == "int64" || f.type == "float" ||
                          f.type == "bool" || f.type == "string";
      types[scalar ? f.type : "message"]++;
      if (f.label == "repeated") repeatedTypes[scalar ? f.type : "message"]++;
      labels[f.label]++;
      // Every default is the zero value of its type, so no schema declares one.
      const char* zero = f.type == "string" ? "\"\"" : scalar ? "0" : "none";
      EXPECT_EQ(f.value, f.label == "optional" ? zero : "-") << m.name << "." << f.name;
    }
  }
  // The totals support one another. The type counts 845 + 59 + 47 + 1 + 438 + 146 and the label
  // counts 1317 + 98 + 121 both give 1536 members, and the repeated types 10 + 2 + 109 give the
  // 121 repeated ones. A change to the catalogue has to update them together.
  EXPECT_EQ(table.size(), 499u);
  EXPECT_EQ(members, 1536);
  EXPECT_EQ(empty, 101);
  EXPECT_EQ(counted, families);
  EXPECT_EQ(types, (std::map<std::string, int>{{"int32", 845}, {"int64", 59}, {"float", 47},
                                                {"bool", 1}, {"string", 438}, {"message", 146}}));
  EXPECT_EQ(repeatedTypes, (std::map<std::string, int>{{"int32", 10}, {"string", 2}, {"message", 109}}));
  EXPECT_EQ(labels, (std::map<std::string, int>{{"required", 1317}, {"optional", 98}, {"repeated", 121}}));
}

TEST(CatalogueSchema, ShippedDescriptorSetMatchesTheTable) {
  const auto table = LoadCatalogueTable();
  pb::FileDescriptorSet set = ReadDescriptorSet();
  // A separate pool keeps the compiled-in descriptors out of the lookup, so a message absent from
  // the shipped set cannot be found by accident.
  pb::DescriptorPool pool;
  std::set<std::string> files;
  int messages = 0;
  for (const auto& file : set.file()) {
    // BuildFile returns null when an import is not yet in the pool, so the set must list each file
    // after the files it depends on.
    ASSERT_NE(pool.BuildFile(file), nullptr) << file.name();
    EXPECT_EQ(file.package(), "protos.fishproto");
    EXPECT_EQ(file.syntax(), "");  // proto2
    files.insert(file.name());
    messages += file.message_type_size();
  }
  EXPECT_EQ(files.size(), 11u);  // self-contained: every import is in the set
  EXPECT_EQ(messages, 499);
  EXPECT_EQ(CompareWithTable(pool, table), 0);
}

TEST(CatalogueSchema, CompiledRecordsMatchTheTable) {
  const auto table = LoadCatalogueTable();
  const auto all = fishproto::AllMessages();
  EXPECT_EQ(all.size(), 499u);
  int fields = 0;
  for (const auto* d : all) fields += d->field_count();
  EXPECT_EQ(fields, 1536);
  // generated_pool holds the descriptors linked into this binary, which puts the compiled records
  // through the same comparison as the shipped set.
  EXPECT_EQ(CompareWithTable(*pb::DescriptorPool::generated_pool(), table), 0);
}

TEST(CatalogueSchema, LooksUpByFullOrShortName) {
  EXPECT_NE(fishproto::FindMessage("protos.fishproto.register"), nullptr);
  // Compares descriptor pointers, so both spellings must reach the very same descriptor and not
  // merely equal ones.
  EXPECT_EQ(fishproto::FindMessage("register"), fishproto::FindMessage("protos.fishproto.register"));
  EXPECT_EQ(fishproto::FindMessage("Register"), nullptr);  // case matters
  // This type is linked into the binary through descriptor.pb.h, yet lookup must not reach outside
  // the catalogue's package.
  EXPECT_EQ(fishproto::FindMessage("google.protobuf.FileDescriptorProto"), nullptr);
  EXPECT_EQ(fishproto::NewRecord("nosuchmessage"), nullptr);
  auto rec = fishproto::NewRecord("WeekIntegerRankInfOM");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->GetDescriptor()->full_name(), "protos.fishproto.WeekIntegerRankInfOM");
}

}  // namespace
