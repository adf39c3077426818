// ByteBuffer layouts, byte-order conversions, the property parser and pool jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/core/transform.h"
#include "engine/io/log.h"
#include "framework/helpers/byte_buffer.h"
#include "framework/helpers/converter.h"
#include "framework/helpers/ctask.h"
#include "framework/helpers/properties.h"
#include "framework/helpers/scene_helpers.h"

using namespace framework;

namespace {

// Each byte prints as two digits and a space, which with the terminator fills the four-char buffer
// exactly. The last space is dropped, so {1, 0} gives "01 00"; empty input gives an empty string.
std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// The rows fix the byte layout, which is mixed: integers are little-endian, while float and double
// are big-endian, so 1.0f is 3F 80 00 00. A string has a two-byte count in front and a byte array
// a four-byte one.
TEST(ByteBufferLayout, OneRecordPerCall) {
  struct Case {
    std::function<void(ByteBuffer&)> write;
    const char* bytes;
  } cases[] = {
      {[](ByteBuffer& b) { b.WriteInt(1); }, "01 00 00 00"},
      {[](ByteBuffer& b) { b.WriteFloat(1.0f); }, "3F 80 00 00"},
      {[](ByteBuffer& b) { b.WriteString("ab"); }, "02 00 61 62"},
      {[](ByteBuffer& b) { b.WriteShort(0x1234); }, "34 12"},
      {[](ByteBuffer& b) { b.WriteDouble(1.0); }, "3F F0 00 00 00 00 00 00"},
      {[](ByteBuffer& b) { b.WriteBytes(std::vector<uint8_t>{0xAA}); }, "01 00 00 00 AA"},
      {[](ByteBuffer& b) { b.WriteLong(-2); }, "FE FF FF FF FF FF FF FF"},
      {[](ByteBuffer& b) { b.WriteByte(0x80); }, "80"},
      {[](ByteBuffer& b) { b.WriteString(std::string(65537, 'x')); }, nullptr},  // count wraps to 1
  };
  for (auto& t : cases) {
    ByteBuffer b;
    t.write(b);
    // A null entry only checks that the write goes through; its bytes are not compared.
    if (t.bytes) {
      EXPECT_EQ(Hex(b.ToBytes()), t.bytes);
    }
  }
  ByteBuffer wrap;
  wrap.WriteString(std::string(65537, 'x'));
  ByteBuffer r(wrap.ToBytes());
  // The two-byte count holds 65537 mod 65536 = 1, so the reader takes one character and the other
  // 65536 bytes stay behind it.
  EXPECT_EQ(r.ReadString(), "x");  // what does not fit the count does not read back
}

// The layout holds no type marks, so the reads must mirror the order of the writes exactly. The
// extreme values show that no bits get lost, and 65535 shows that a short reads back unsigned.
TEST(ByteBufferLayout, ReadsBackInOrderAndFailsCleanly) {
  ByteBuffer w;
  w.WriteByte(9);
  w.WriteShort(65535);
  w.WriteInt(INT32_MIN);
  w.WriteLong(INT64_MAX);
  w.WriteFloat(-3.25f);
  w.WriteDouble(1e300);
  w.WriteString("中文");
  w.WriteBytes(std::vector<uint8_t>{1, 2, 3});
  ByteBuffer r(w.ToBytes());
  EXPECT_EQ(r.ReadByte(), 9);
  EXPECT_EQ(r.ReadShort(), 65535);
  EXPECT_EQ(r.ReadInt(), INT32_MIN);
  EXPECT_EQ(r.ReadLong(), INT64_MAX);
  EXPECT_EQ(r.ReadFloat(), -3.25f);
  EXPECT_EQ(r.ReadDouble(), 1e300);
  EXPECT_EQ(r.ReadString(), "中文");
  EXPECT_EQ(r.ReadBytes(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_THROW(r.ReadByte(), std::out_of_range);

  // A count larger than the data: an error, and the count is not consumed.
  ByteBuffer cut(std::vector<uint8_t>{5, 0, 'a'});
  EXPECT_THROW(cut.ReadString(), std::out_of_range);
  EXPECT_EQ(cut.ReadShort(), 5);
  // Read as a little-endian int these four bytes are -1. A negative count has to be refused before
  // it is used as a size.
  ByteBuffer negative(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(negative.ReadBytes(), std::out_of_range);

  // A buffer either writes or reads, depending on how it was constructed. The wrong direction is a
  // logic_error, unlike running out of data, which is out_of_range.
  EXPECT_THROW(r.WriteInt(1), std::logic_error);
  EXPECT_THROW(w.ReadInt(), std::logic_error);
  w.Close();
  EXPECT_THROW(w.WriteInt(1), std::logic_error);
  // Closing also ends access to the bytes, so they must be taken before Close.
  EXPECT_THROW(w.ToBytes(), std::logic_error);
  r.Close();
  EXPECT_THROW(r.ReadInt(), std::logic_error);
}

TEST(ConverterOrders, SwapsAndEndianForms) {
  EXPECT_EQ(Converter::swapByteOrder(uint16_t{0x1234}), 0x3412);
  EXPECT_EQ(Converter::swapByteOrder(int32_t{0x01020304}), 0x04030201);
  EXPECT_EQ(Converter::swapByteOrder(uint32_t{0xAABBCCDD}), 0xDDCCBBAAu);
  // The lowest byte moves to the top: 1 becomes 1 shifted left by 56 bits.
  EXPECT_EQ(Converter::swapByteOrder(int64_t{1}), int64_t{1} << 56);
  EXPECT_EQ(Converter::swapByteOrder(Converter::swapByteOrder(1.5)), 1.5);
  EXPECT_EQ(Converter::GetBigEndian(int32_t{1}), 0x01000000);
  // Expects a little-endian host, where this form leaves the value alone and the big-endian one
  // swaps it.
  EXPECT_EQ(Converter::GetLittleEndian(int32_t{1}), 1);
  // The fraction is cut off first: 1.9 becomes 1, its swapped bytes give 0x01000000, and that
  // integer is converted back to float.
  EXPECT_EQ(Converter::GetBigEndian(1.9f), static_cast<float>(0x01000000));  // via the integer 1
  // 1e20 does not fit the integer step, and in C++ such a conversion is undefined, so it has to be
  // refused beforehand.
  EXPECT_THROW(Converter::GetBigEndian(1e20f), std::out_of_range);
}

TEST(PropertiesText, LinesEscapesAndFirstKeyWins) {
  Properties p;
  // Line feed, carriage return and the pair of both each end a line. A line splits at its first
  // '=', so x gets "y=z"; an empty key is allowed, and a line without '=' is dropped. That leaves
  // three entries: a, x and the empty key.
  p.Read("a=1\na=2\rx=y=z\r\n=v\nno equals\n");
  EXPECT_EQ(p.at("a"), "1");
  EXPECT_EQ(p.at("x"), "y=z");
  EXPECT_EQ(p.at(""), "v");
  EXPECT_EQ(p.size(), 3u);
  // Missing text is ignored here, whereas LineReader throws for it.
  p.Read(std::nullopt);
  EXPECT_EQ(p.size(), 3u);

  struct Case {
    const char *line, *want;
  } cases[] = {{"a\\tb", "a\tb"}, {"a\\qb", "ab"}, {"\\b\\f\\n\\r", "\b\f\n\r"}, {"\\\"\\/\\\\", "\"/\\"}};
  // An unknown escape vanishes together with its letter, so a\qb reads as "ab".
  for (auto& t : cases) EXPECT_EQ(LineReader(std::string(t.line)).ReadLine(), t.want) << t.line;

  LineReader two("one\r\n\r\ntwo");
  // The blank line in the middle is not kept.
  EXPECT_EQ(two.lines.size(), 2u);
  LineReader bad("ok\nend\\");
  EXPECT_EQ(bad.ReadLine(), "ok");
  // A backslash at the very end has nothing to escape.
  EXPECT_THROW(bad.ReadLine(), std::invalid_argument);
  EXPECT_EQ(bad.index, 1u);  // the failing line is not consumed
  bad.Reset();
  EXPECT_EQ(bad.ReadLine(), "ok");
  // Written out as try and catch because the message is compared too; reaching ADD_FAILURE means
  // that nothing was thrown.
  try {
    LineReader none(std::nullopt);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "the txt must not be null");
  }
}

// Lets a test wait for jobs on other threads. The count only grows, and the wait checks it under
// the lock, so hits made before WaitFor is called are not missed.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
  void Hit() {
    std::lock_guard l(mu);
    ++count;
    cv.notify_all();
  }
  void WaitFor(int n) {
    std::unique_lock l(mu);
    cv.wait(l, [&] { return count >= n; });
  }
};

TEST(CTaskJobs, RunDoThenOkAndSurviveThrows) {
  engine::ScopedLogCapture log;
  Latch latch;
  std::atomic<int> order{0};
  std::atomic<int> ok_seen{-1};
  // The second function stores what it finds in order: 1 shows that the job ran first, 0 would
  // mean the reverse, and -1 that it never ran.
  CTask::Queue([&] { order = 1; }, [&] { ok_seen = order.load(); latch.Hit(); }, 0);
  // A job that throws must not take the pool down, and its follow-up must be skipped, or ok_seen
  // could end as 99.
  CTask::Queue([] { throw std::runtime_error("boom"); }, [&] { ok_seen = 99; }, 0);
  CTask::QueueExpression([&](void* state) {
    EXPECT_EQ(state, nullptr);
    latch.Hit();
  });
  CTask::Queue([&] { latch.Hit(); }, {}, 5);  // a delay, then the job
  // The three hits come from the first follow-up, the expression job and the delayed job.
  latch.WaitFor(3);
  // The throwing job makes no hit, so the latch says nothing about it. Waiting for the pool
  // ensures its error is logged before the check, and that no job still uses these locals when the
  // test returns.
  CTask::WaitIdle();
  EXPECT_EQ(ok_seen.load(), 1);
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "boom"));
}

}  // namespace

namespace {

// With frames of 0.1 and a delay of 0.5, the root is still hidden after four frames and shown
// again after seven; both checks keep clear of the exact moment. Delay sits on the object it
// hides, so its wait must go on while that object is inactive.
TEST(SceneComponents, DelayHidesThenShowsWhatWasActive) {
  engine::TestRuntime rt(0.1);
  auto* root = engine::SceneObject::Create("Root");
  auto* child = engine::SceneObject::Create("Child");
  auto* hidden = engine::SceneObject::Create("Hidden");
  child->transform()->SetParent(root->transform());
  hidden->transform()->SetParent(root->transform());
  // Hidden before Delay starts, so it must not be among the objects shown again later.
  hidden->SetActive(false);
  root->AddComponent<Delay>()->delayTime = 0.5f;
  rt.Step();  // Start runs before the first frame's update
  EXPECT_FALSE(root->activeSelf());
  EXPECT_FALSE(child->activeSelf());
  rt.Step(3);
  EXPECT_FALSE(root->activeSelf());
  rt.Step(3);
  EXPECT_TRUE(root->activeSelf());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(hidden->activeSelf());  // hidden in the scene, hidden still
  engine::Object::DestroyImmediate(root);
}

TEST(SceneComponents, SsFollowsOnTheGroundPlane) {
  engine::TestRuntime rt;
  auto* leader = engine::SceneObject::Create("Leader");
  leader->transform()->set_position({3, 7, -2});
  auto* follower = engine::SceneObject::Create("Follower");
  follower->AddComponent<ss>()->go = engine::Ref<engine::SceneObject>(leader);
  rt.Step();
  // The leader's x and z arrive, but its height of 7 does not.
  EXPECT_EQ(follower->transform()->position(), engine::Vector3(3, 0, -2));
  // A second move shows that the position is taken again in later frames, not just once at the
  // start; a negative height is left out as well.
  leader->transform()->set_position({-1, -5, 4});
  rt.Step();
  EXPECT_EQ(follower->transform()->position(), engine::Vector3(-1, 0, 4));
  engine::Object::DestroyImmediate(leader);
  rt.Step();  // a gone target leaves the follower where it is
  EXPECT_EQ(follower->transform()->position(), engine::Vector3(-1, 0, 4));
  engine::Object::DestroyImmediate(follower);
}

}  // namespace
