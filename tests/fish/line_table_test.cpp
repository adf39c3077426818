/*
 * Exercises the line table and its batched loader with small hand-made roads, then with the JSON
 * asset from the source tree. Text goes through ParseLineTableXml or ParseFishData into records,
 * BatchedLineLoad::Step moves those into a FishOutLine, and the tests read back roads, type
 * entries and wave keys. Roads stay available by id after their waves are taken, while the wave
 * queue is used up. Step has to be repeated while it returns Pause, since later calls add the
 * remaining records.
 */
#include "fish/line_table.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "fish/line_table_load.h"
#include "fish/road_codec.h"
#include "fish/road_polyline.h"
#include "tests/fish/log_capture.h"

namespace fish {
namespace {

// One valid point in the shortest accepted form, five fields. The 1 after the first ';' is in
// seconds and decodes to a timespan of 1000.
const std::string kP = "0,0,0;1|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0";
std::string Road(int n) {
  // Starting with one point keeps '+' between points; a trailing '+' would make an empty point and
  // fail decoding. A count below 2 still gives one point.
  std::string r = kP;
  for (int i = 1; i < n; ++i) r += "+" + kP;
  return r;
}

void AddWave(FishOutLine& t, int id, const std::string& room, const std::string& wave) {
  // Room, wave and the fixed "1" join into the wave key, so room 3 and wave 1 give 3_1_1. "c12"
  // and "2" come back as fishType and fishTime.
  t.InitFishLine(id, Road(3), "c12", "0.5", "5", room, wave, "1", "2");
}

TEST(LineTable, WavesAreTakenOldestFirstWithTheirLines) {
  test::LogCapture log;
  FishOutLine t;
  EXPECT_EQ(t.getfishPoint(1), nullptr);
  AddWave(t, 1, "3", "1");  // A
  AddWave(t, 2, "3", "2");  // B
  AddWave(t, 3, "3", "1");  // A again
  AddWave(t, 4, "03", "1");  // a leading zero makes another wave
  // Four adds make three distinct keys, and the warning comes once per new key: the second line
  // for 3_1_1 joins its wave without another one.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 3);
  EXPECT_EQ(log.lines[0].second, "fishlineDictByWave的Key是：3_1_1");
  ASSERT_EQ(t.RoomWaveId(), (std::vector<std::string>{"3_1_1", "3_2_1", "03_1_1"}));

  // Taking a wave hands over its lines in the order they were added and drops it from the queue,
  // so the next call moves on to 3_2_1.
  auto a = t.GetFishLineByWave();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), 2u);
  EXPECT_EQ((*a)[0].first, 1);
  EXPECT_EQ((*a)[1].first, 3);
  EXPECT_EQ((*a)[0].second, t.getfishType(1));  // the same entry object in both maps
  EXPECT_EQ(log.lines.back().second, "获取新的鱼线，roomwaveID：3_1_1");
  EXPECT_EQ(t.GetFishLineByWave()->at(0).first, 2);
  EXPECT_EQ(t.GetFishLineByWave()->at(0).first, 4);
  // With no waves left the result is null, so a caller must test it before use.
  EXPECT_FALSE(t.GetFishLineByWave());
  // Taken waves keep their roads and entries.
  ASSERT_NE(t.getfishPoint(3), nullptr);
  EXPECT_EQ(t.getfishPoint(3)->size(), 3u);
  EXPECT_EQ(t.getfishType(3)->fishType, "c12");
  EXPECT_EQ(t.getfishType(3)->fishTime, "2");
  EXPECT_TRUE(t.fishlineDictByWave().empty());
}

TEST(LineTable, FailedAddsLeaveTheTableAsItWas) {
  FishOutLine t;
  // The two-argument form stores a road alone, without a type entry or a wave key.
  t.InitFishLine(7, Road(3));
  EXPECT_EQ(t.getfishType(7), nullptr);
  EXPECT_TRUE(t.RoomWaveId().empty());
  auto first = t.getfishPoint(7);
  // An id can be added once, whichever overload is used. The pointer comparison below shows that
  // the stored road is not swapped for the five-point one.
  EXPECT_THROW(t.InitFishLine(7, Road(5)), std::invalid_argument);
  EXPECT_THROW(AddWave(t, 7, "1", "1"), std::invalid_argument);
  EXPECT_THROW(t.InitFishLine(8, Road(2) + "+"), RoadFormatError);
  // All wave fields are present here, yet the undecodable road must stop the add before an entry
  // or a wave key appears.
  EXPECT_THROW(t.InitFishLine(9, "bad", "a1", "1", "1", "1", "1", "1", "0"), RoadFormatError);
  EXPECT_EQ(t.getfishPoint(7), first);
  EXPECT_EQ(first->size(), 3u);
  EXPECT_EQ(t.fishline().size(), 1u);
  EXPECT_TRUE(t.fishlineDict().empty());
  EXPECT_TRUE(t.RoomWaveId().empty());
}

TEST(LineTable, ReplacedTableKeepsRoadsAliveForTheirHolders) {
  auto t = std::make_unique<FishOutLine>();
  t->InitFishLine(1, Road(3));
  // This shared pointer is a second owner of the points, so destroying the table drops one
  // reference and leaves the list readable.
  SharedPoints held = t->getfishPoint(1);
  t = std::make_unique<FishOutLine>();  // a reload replaces the table
  ASSERT_EQ(held->size(), 3u);
  EXPECT_EQ((*held)[2].positioninfo().timespan(), 1000);
}

std::string Xml(int records, bool withWaves) {
  std::string x = "<?xml version=\"1.0\"?>\n<RECORDS>\n";
  for (int i = 0; i < records; ++i) {
    x += "<RECORD><id>" + std::to_string(100 + i) + "</id><road>" + Road(3) + "</road>";
    // Type "c" and index 12 are separate elements that the loader joins into "c12". Wave numbers
    // alternate between 0 and 1, and the extra element shows that an unknown name does not fail
    // the load.
    if (withWaves)
      x += "<fishType>c</fishType><fishIndex>12</fishIndex><delayTime>0.5</delayTime><fishCount>4</fishCount>"
           "<roomId>1</roomId><waveId>" + std::to_string(i % 2) +
           "</waveId><callNum>0</callNum><fishTime>1.5</fishTime><extra>x</extra>";
    x += "</RECORD>\n";
  }
  return x + "</RECORDS>\n";
}

TEST(LineTableLoad, BatchesPauseAfterEveryFullBatch) {
  struct C {
    int records;
    size_t batch;
    int pauses;
  };
  // Expected pauses are records divided by batch, rounded down: 40 / 16 pauses after 16 and 32,
  // and the last Step adds the other 8. With 16 / 16 the pause still comes, and one more Step with
  // nothing left reports Done.
  for (C c : {C{40, 16, 2}, C{16, 16, 1}, C{15, 16, 0}, C{51, 51, 1}, C{50, 51, 0}, C{0, 16, 0}}) {
    SCOPED_TRACE(std::to_string(c.records) + "/" + std::to_string(c.batch));
    FishOutLine t;
    BatchedLineLoad load(ParseLineTableXml(Xml(c.records, false)), c.batch, false,
                         [&]() -> FishOutLine& { return t; });
    int pauses = 0;
    BatchedLineLoad::State s;
    std::vector<size_t> afterPause;
    while ((s = load.Step()) == BatchedLineLoad::State::Pause) {
      ++pauses;
      afterPause.push_back(load.added());
    }
    EXPECT_EQ(s, BatchedLineLoad::State::Done);
    EXPECT_EQ(pauses, c.pauses);
    for (size_t i = 0; i < afterPause.size(); ++i) EXPECT_EQ(afterPause[i], (i + 1) * c.batch);
    EXPECT_EQ(t.fishline().size(), size_t(c.records));
  }
}

TEST(LineTableLoad, TwoDimensionalRecordsMakeEntriesAndWaves) {
  test::LogCapture log;
  FishOutLine t;
  BatchedLineLoad load(ParseLineTableXml(Xml(3, true)), 51, true, [&]() -> FishOutLine& { return t; });
  // Three records fit in a batch of 51, so one Step finishes. Records 100 and 102 share wave 0,
  // hence two keys for three lines.
  EXPECT_EQ(load.Step(), BatchedLineLoad::State::Done);
  EXPECT_EQ(t.getfishType(100)->fishType, "c12");
  EXPECT_EQ(t.getfishType(101)->delayTime, "0.5");
  EXPECT_EQ(t.RoomWaveId(), (std::vector<std::string>{"1_0_0", "1_1_0"}));
}

TEST(LineTableLoad, FailuresStopAtTheRecordAndKeepEarlierOnes) {
  struct C {
    std::string xml;
    bool parses;
    size_t kept;
  };
  std::string ok = "<RECORD><id>1</id><road>" + Road(3) + "</road></RECORD>";
  // Parsing leaves field values unchecked, so a bad id, a missing or undecodable road and a
  // repeated id surface later, in Step. The cases that must not parse have a wrong root name or
  // broken markup.
  std::vector<C> cases = {
      {"<RECORDS>" + ok + "<RECORD><id>x</id><road>" + Road(3) + "</road></RECORD>" + ok + "</RECORDS>", true, 1},
      {"<RECORDS>" + ok + "<RECORD><id>2</id></RECORD></RECORDS>", true, 1},
      {"<RECORDS>" + ok + "<RECORD><id>2</id><road>bad</road></RECORD></RECORDS>", true, 1},
      {"<RECORDS>" + ok + ok + "</RECORDS>", true, 1},  // repeated id
      {"<ROWS>" + ok + "</ROWS>", false, 0},
      {"<RECORDS><RECORD>", false, 0},
      {"not xml at all <", false, 0},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.xml);
    if (!c.parses) {
      EXPECT_THROW(ParseLineTableXml(c.xml), std::runtime_error);
      continue;
    }
    FishOutLine t;
    BatchedLineLoad load(ParseLineTableXml(c.xml), 51, false, [&]() -> FishOutLine& { return t; });
    EXPECT_EQ(load.Step(), BatchedLineLoad::State::Failed);
    EXPECT_FALSE(load.error().empty());
    EXPECT_EQ(t.fishline().size(), c.kept);
  }
}

TEST(LineTableLoad, EntitiesAreNeverExpanded) {
  // A document type with an external entity: the reader neither fetches nor substitutes it.
  std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE RECORDS [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
      "<RECORDS><RECORD><id>1</id><road>&ext;</road></RECORD></RECORDS>";
  std::vector<LineRecordText> recs;
  // Two outcomes pass: the parser rejects the document type, or it returns the record without the
  // entity's content.
  try {
    recs = ParseLineTableXml(xml);
  } catch (const std::runtime_error&) {
    SUCCEED();
    return;
  }
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].road->find("root"), std::string::npos);
}

TEST(LineTableLoad, BuiltInLinesAssetParses) {
  auto items = ParseFishData(R"({"AllFishList": [{"id": 4, "road": "r"}, {"id": 5}]})");
  // A missing road becomes an empty string, while a missing id makes the parse throw.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 4);
  EXPECT_EQ(items[1].road, "");
  EXPECT_THROW(ParseFishData("{"), std::exception);
  EXPECT_THROW(ParseFishData(R"({"AllFishList": [{"road": "r"}]})"), std::exception);
}

}  // namespace
}  // namespace fish

namespace fish {
namespace {

TEST(LineTableLoad, ShippedBuiltInLinesDecodeAndSample) {
  const char* src = std::getenv("FH_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/fish/data/builtin_fish_lines.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto items = ParseFishData(text);
  ASSERT_FALSE(items.empty());
  FishOutLine t;
  BatchedLineLoad load(ToRecords(items), 16, false, [&]() -> FishOutLine& { return t; });
  // Step does the work, so the body is empty. The loop also ends on Failed; the size check then
  // stops the test with the loader's error before the lookups below dereference a null road.
  while (load.Step() == BatchedLineLoad::State::Pause) {
  }
  ASSERT_EQ(t.fishline().size(), items.size()) << load.error();
  for (const auto& it : items) {
    int count = 0;
    // Sampling needs at least three points, so this also catches roads that decode but are too
    // short to swim along.
    EXPECT_FALSE(SampleRoad(*t.getfishPoint(it.id), false, count)->samples.empty()) << it.id;
  }
}

}  // namespace
}  // namespace fish
