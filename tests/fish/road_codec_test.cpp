/*
 * Pins down the road text format, the number parsers beneath it and the defaults of empty records.
 * getPoints splits a text into points and getPoint reads the '|' fields of one. Structural and
 * scalar errors throw RoadFormatError for the whole road, whereas a malformed vector is logged and
 * read as zeros.
 */
#include "fish/road_codec.h"

#include <gtest/gtest.h>

#include "fish/number_text.h"
#include "tests/fish/log_capture.h"

namespace fish {
namespace {

// All eight fields: position;seconds, effect id and speed, movie id and speed, rotation;times,
// scale;times, speech (index, time, text), curve point count, turn flag.
const char* kExample = "100,-50,0;2|0,0|1,1.5|0,0,0;0,0,0|1,1,1;0,0,0|0,3,hi|20|1";
// The mandatory five fields alone, with mostly distinct values so that a swapped component shows
// up in the checks.
const char* kFive = "1,2,3;0.5|4,2.5|7,0.25|10,20,30;1,2,3|2,2,2;4,5,6";

TEST(RoadCodec, WorkedExampleDecodesEveryField) {
  auto pts = DecodeFishRoad::getPoints(kExample);
  ASSERT_EQ(pts.size(), 1u);
  const fishPoint& p = pts[0];
  EXPECT_EQ(p.positioninfo().position().x(), 100);
  EXPECT_EQ(p.positioninfo().position().y(), -50);
  EXPECT_EQ(p.positioninfo().position().z(), 0);
  // The text holds 2 seconds; the record holds milliseconds.
  EXPECT_EQ(p.positioninfo().timespan(), 2000);
  EXPECT_EQ(p.effectinfo().effectid(), 0);
  EXPECT_EQ(p.effectinfo().effectspeed(), 0);
  EXPECT_EQ(p.movinfo().movieid(), 1);
  EXPECT_EQ(p.movinfo().moviespeed(), 1.5f);
  EXPECT_EQ(p.rotainfo().rota().x(), 0);
  EXPECT_EQ(p.scaleinfo().scale().x(), 1);
  EXPECT_EQ(p.scaleinfo().scale().z(), 1);
  EXPECT_EQ(p.talking().fishidx(), 0);
  EXPECT_EQ(p.talking().talktime(), 3);
  EXPECT_EQ(p.talking().talkinfo(), "hi");
  EXPECT_EQ(p.curvepointcount(), 20);
  EXPECT_EQ(p.isturn(), 1);
}

TEST(RoadCodec, FiveFieldPointHasDefaultsAndEveryVector) {
  auto p = DecodeFishRoad::getPoint(kFive);
  EXPECT_EQ(p.positioninfo().timespan(), 500);
  EXPECT_EQ(p.effectinfo().effectid(), 4);
  EXPECT_EQ(p.effectinfo().effectspeed(), 2.5f);
  EXPECT_EQ(p.movinfo().movieid(), 7);
  EXPECT_EQ(p.rotainfo().rota().z(), 30);
  EXPECT_EQ(p.rotainfo().rotatime().y(), 2);
  EXPECT_EQ(p.scaleinfo().scaletime().z(), 6);
  EXPECT_TRUE(p.talking().talkinfo().empty());
  EXPECT_EQ(p.talking().fishidx(), 0);
  EXPECT_EQ(p.curvepointcount(), 0);
  EXPECT_EQ(p.isturn(), 0);
}

TEST(RoadCodec, SeparatorsAndOptionalFields) {
  // The eight-field point sits between two short ones, so its optional values would show if they
  // leaked into a neighbour.
  std::string a = std::string(kFive) + "+" + kExample + "+" + kFive;
  std::string b = std::string(kFive) + "*" + kExample + "*" + kFive;
  auto pa = DecodeFishRoad::getPoints(a), pb = DecodeFishRoad::getPoints(b);
  ASSERT_EQ(pa.size(), 3u);
  ASSERT_EQ(pb.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pa[i].positioninfo().timespan(), pb[i].positioninfo().timespan());
    EXPECT_EQ(pa[i].curvepointcount(), pb[i].curvepointcount());
  }
  // A text with both separators splits at '+' only: the '*' stays inside a field and fails it.
  EXPECT_THROW(DecodeFishRoad::getPoints(std::string(kFive) + "+" + kFive + "*" + kFive), RoadFormatError);

  // An empty sixth field means no speech and keeps the later fields in place, so 20 is still read
  // as the curve point count.
  auto empty5 = DecodeFishRoad::getPoint(std::string(kFive) + "||20");
  EXPECT_TRUE(empty5.talking().talkinfo().empty());
  EXPECT_EQ(empty5.curvepointcount(), 20);
  // The turn flag is lenient: text that is not an integer reads as 0, while the same text in the
  // field before it throws. Values above 1 are kept, as the next case shows.
  EXPECT_EQ(DecodeFishRoad::getPoint(std::string(kFive) + "||5|yes").isturn(), 0);
  EXPECT_EQ(DecodeFishRoad::getPoint(std::string(kFive) + "||5|2").isturn(), 2);
  // Fields beyond the eighth are ignored; white space frames numbers.
  EXPECT_EQ(DecodeFishRoad::getPoint(std::string(kFive) + "|| 7 |1|junk").curvepointcount(), 7);
}

TEST(RoadCodec, BadRoadsFailAsAWhole) {
  // Valid by itself, so a case built from it fails because of what is added.
  std::string f = kFive;
  const std::vector<std::string> bad = {
      "",                                   // its one point has no ';' in f0
      f + "+",                              // empty last point
      "+" + f,                              // empty first point
      f + "++" + f,                         // doubled separator
      "1,2,3;1|0,0|1,1|0,0,0;0,0,0",        // four fields
      "1,2,3|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",     // f0 without ';'
      "1,2,3;1|0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",     // f1 one piece
      "1,2,3;1|0,0|1|0,0,0;0,0,0|1,1,1;0,0,0",     // f2 one piece
      "1,2,3;1|0,0|1,1|0,0,0|1,1,1;0,0,0",         // f3 without ';' (and too few fields)
      "1,2,3;1|0,0|1,1|0,0,0;0,0,0|1,1,1",         // f4 without ';'
      f + "|1,2",                           // speech of two pieces
      f + "|a,2,hi",                        // speech index not an integer
      f + "||yes",                          // f6 not an integer
      f + "||2147483648",                   // f6 out of int32 range
      "1,2,3;x|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",   // seconds not a number
      "1,2,3;nan|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",
      "1,2,3;inf|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",
      "1,2,3;0x1p3|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",
      "1,2,3;1e39|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",  // beyond float
      "1,2,3;1e36|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",  // finite seconds, infinite milliseconds
      "1,2,3;1|1.5,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0",   // effect id not an integer
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(bad[i]);
    // Calling getPoints also shows that one bad point discards the good points around it instead
    // of returning a partial list.
    EXPECT_THROW(DecodeFishRoad::getPoints(bad[i]), RoadFormatError);
  }
}

TEST(RoadCodec, BadVectorLogsOnceAndReadsZero) {
  const std::vector<std::string> vectors = {"1,2", "1,nan,3", "1,2,inf", "0x10,1,1", "1,2,three", "1 2 3"};
  for (const auto& v : vectors) {
    SCOPED_TRACE(v);
    test::LogCapture log;
    // The seconds after the bad vector must still decode, to 3000, which shows that the rest of
    // the point is read as usual.
    auto p = DecodeFishRoad::getPoint(v + ";3|0,0|1,1|0,0,0;0,0,0|1,1,1;0,0,0");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
    // Zero even where the first component was readable, as in "1,2": the vector is replaced as a
    // whole.
    EXPECT_EQ(p.positioninfo().position().x(), 0);
    EXPECT_EQ(p.positioninfo().position().y(), 0);
    EXPECT_EQ(p.positioninfo().timespan(), 3000);
  }
  test::LogCapture log;
  // Surplus components are dropped without an error, unlike missing ones.
  auto v = DecodeFishRoad::getVect("1,2,3,4");
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
  EXPECT_EQ(v.z(), 3);
}

TEST(NumberText, TableOfForms) {
  struct F {
    const char* text;
    std::optional<float> value;
  };
  // An empty optional marks rejected text and differs from a parsed 0. Underflow is accepted, so
  // 1e-60 gives 0, but overflow is not, so 1e39 is rejected. Names such as nan and infinity and
  // hexadecimal forms fail although common C parsers take them.
  for (const F& c : std::vector<F>{{"0.5", 0.5f}, {" -2 ", -2.0f}, {"+3", 3.0f}, {".5", 0.5f}, {"5.", 5.0f},
                                   {"1e3", 1000.0f}, {"1E+2", 100.0f}, {"2.5e-1", 0.25f}, {"1e-60", 0.0f},
                                   {"", {}}, {"-", {}}, {".", {}}, {"1,5", {}}, {"1e", {}}, {"nan", {}},
                                   {"-inf", {}}, {"infinity", {}}, {"0x1p3", {}}, {"1 2", {}}, {"1e39", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFloat(c.text), c.value);
  }
  struct I {
    const char* text;
    std::optional<int32_t> value;
  };
  // Both ends of the 32-bit range parse and one step beyond the top fails instead of wrapping. A
  // decimal point is refused even when the value is whole, as in 1.0.
  for (const I& c : std::vector<I>{{"42", 42}, {"\t-7\n", -7}, {"+1", 1}, {"-2147483648", INT32_MIN},
                                   {"2147483647", INT32_MAX}, {"2147483648", {}}, {"1.0", {}}, {"", {}},
                                   {"0x10", {}}, {"99999999999999999999", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInt32(c.text), c.value);
  }
}

TEST(RoadRecords, FreshRecordsAreEmpty) {
  onRoomFishOut r;
  EXPECT_EQ(r.fishidlist_size(), 0);
  EXPECT_EQ(r.iteminfos_size(), 0);
  EXPECT_FALSE(r.has_road());
  EXPECT_EQ(r.fishtime(), 0);
  EXPECT_TRUE(r.fishtype().empty());
  fishPoint p;
  EXPECT_FALSE(p.has_positioninfo());
  // Reading through an unset nested record gives zeros, so callers need no presence check before a
  // read.
  EXPECT_EQ(p.positioninfo().position().x(), 0);
}

}  // namespace
}  // namespace fish
