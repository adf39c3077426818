/*
 * Turns a received byte stream into checked, decoded packets and builds outgoing ones, using eight
 * substitution tables shared by the whole process. On receipt, PushData appends bytes, IsFinished
 * looks for a whole packet at the front, SoketDecryptInto decodes its body and RemoveFromHead
 * drops it. Those steps must run in that order, since the later ones rely on the length and map
 * kind that IsFinished stored. FramePacket is the sending side and writes the same five-byte head
 * followed by the substituted body. The tables are published through an atomic pointer, so reading
 * them takes no lock once they are loaded.
 */
#include "net/data_holder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "net/net_host.h"

namespace net {

namespace {
std::mutex g_maps_mu;
std::vector<std::unique_ptr<SubstitutionMaps>> g_all_maps;  // kept until exit: readers may hold one
std::atomic<const SubstitutionMaps*> g_maps{nullptr};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Tables of the wrong size are accepted when parsed and refused here on first use. Lookups index
// by a raw byte without a bounds check, so they need all 256 entries.
const SubstitutionMaps& Usable() {
  const SubstitutionMaps& m = DataHolder::Maps();
  if (!m.usable) m.CheckUsable();
  return m;
}
}  // namespace

// Reads two digits per entry, high digit first, so "1f" gives 1 * 16 + 15 = 31. An odd last
// character is ignored and an empty text gives an empty table.
std::vector<uint8_t> SubstitutionMaps::ParseOne(const std::string& text) {
  std::vector<uint8_t> t(text.size() / 2);
  for (size_t i = 0; i < t.size(); ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("map text holds a character that is no hexadecimal digit");
    t[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return t;
}

SubstitutionMaps SubstitutionMaps::Parse(const std::array<std::string, kCount>& texts) {
  SubstitutionMaps m;
  for (size_t i = 0; i < kCount; ++i) {
    try {
      m.table[i] = ParseOne(texts[i]);
    } catch (const std::exception& e) {
      // Adds the table's name, so that a bad digit can be traced to one of the eight texts.
      throw std::invalid_argument(std::string(DataHolder::MapNames[i]) + ": " + e.what());
    }
  }
  m.usable = true;
  for (auto& t : m.table) m.usable = m.usable && t.size() == 256;
  return m;
}

void SubstitutionMaps::CheckUsable() const {
  for (size_t i = 0; i < kCount; ++i)
    if (table[i].size() != 256)
      throw std::runtime_error(std::string(DataHolder::MapNames[i]) + " holds " +
                               std::to_string(table[i].size()) + " entries; 256 are needed");
}

void DataHolder::InstallMaps(const std::array<std::string, 8>& texts) {
  // Parsing comes before the lock and the store, so a bad text throws and leaves the current
  // tables in force.
  auto m = std::make_unique<SubstitutionMaps>(SubstitutionMaps::Parse(texts));
  std::lock_guard lk(g_maps_mu);
  g_maps.store(m.get(), std::memory_order_release);
  g_all_maps.push_back(std::move(m));
}

const SubstitutionMaps& DataHolder::Maps() {
  if (const SubstitutionMaps* m = g_maps.load(std::memory_order_acquire)) return *m;
  // The host is asked without holding the lock, so two threads may both fetch the texts on first
  // use. The second check under the lock makes the later one drop its copy and use the tables
  // already published.
  auto texts = Host()->MapTexts();
  std::lock_guard lk(g_maps_mu);
  if (const SubstitutionMaps* m = g_maps.load(std::memory_order_acquire)) return *m;
  auto m = std::make_unique<SubstitutionMaps>(SubstitutionMaps::Parse(texts));
  g_maps.store(m.get(), std::memory_order_release);
  g_all_maps.push_back(std::move(m));
  return *g_all_maps.back();
}

// Appends after the bytes already held. The cache starts at 4096 bytes and grows to the exact size
// needed, so its size is not the amount of data in it; Count() is.
void DataHolder::PushData(std::span<const uint8_t> bytes, int32_t length) {
  if (length < 0 || static_cast<size_t>(length) > bytes.size())
    throw std::out_of_range("PushData: length outside the bytes");
  if (mRecvDataCache.empty()) mRecvDataCache.resize(4096);
  const size_t held = static_cast<size_t>(Count());
  if (held + static_cast<size_t>(length) > mRecvDataCache.size())
    mRecvDataCache.resize(held + static_cast<size_t>(length));
  if (length) std::memcpy(mRecvDataCache.data() + held, bytes.data(), static_cast<size_t>(length));
  mTail += length;
}

// Returns true when a whole packet with a valid check code is at the front, and copies its still
// encoded body to mRecvData. False means either that more bytes are needed or that the packet was
// refused, and only the fault flag tells these apart. Nothing is removed, so another call without
// RemoveFromHead finds the same packet again.
bool DataHolder::IsFinished() {
  faulted_ = false;
  const int32_t held = Count();
  if (held < 9) return false;
  const SubstitutionMaps& m = Usable();
  const uint8_t* b = mRecvDataCache.data();
  const auto& hc = m.table[SubstitutionMaps::HeadCrevasse];
  CheckCode = m.table[SubstitutionMaps::CheckCodeCrevasse][b[0]];
  CrevasseKindId = hc[b[2]];
  lenByte[0] = hc[b[3]];
  lenByte[1] = hc[b[4]];
  // The length arrives low byte first and counts the five head bytes. Decoded bytes 20 and 1 give
  // 20 + 256 = 276, so packLen is 271.
  const int32_t n = lenByte[0] + 256 * lenByte[1];
  packLen = n - 5;
  // A packet needs room for its two command numbers; shorter ones can never be handed on.
  if (n < 9) {
    NetLog(LogLevel::Error, "数据包的长度小于5个字节");
    faulted_ = true;
    return false;
  }
  // The head is decoded again on the next call, so a partial packet needs no saved state.
  if (held < n) return false;
  uint32_t sum = 0;  // only its low byte matters, so wrap-around is harmless
  // The sum covers the bytes as received, before decoding, and leaves out byte 0, which carries
  // the check code itself. A sum of 0x1F3 has the low byte 0xF3, so the code must be 0x0D.
  for (int32_t i = 1; i < n; ++i) sum += b[i];
  if (CheckCode == static_cast<uint8_t>(0u - sum)) {
    mRecvData.assign(b + 5, b + n);
    return true;
  }
  // Decodes just the four bytes of the two command numbers, for the log. The minimum length of 9
  // ensures they are there.
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = SocketBodyCrevasseData(b[5 + i]);
  NetLog(LogLevel::Error, "校验失败，主命令：" + std::to_string(c[0] | (c[1] << 8)) + "子命令 ：" +
                              std::to_string(c[2] | (c[3] << 8)));
  faulted_ = true;
  return false;
}

void DataHolder::SoketDecryptInto(std::vector<uint8_t>& out) const {
  const auto& map = GetReceiveMap(CrevasseKindId);
  // Must come before the table is indexed. It also precedes the resize, so a throw leaves out as
  // it was.
  Usable();
  out.resize(mRecvData.size());
  const uint8_t* src = mRecvData.data();
  const uint8_t* tbl = map.data();
  uint8_t* dst = out.data();
  const size_t n = mRecvData.size();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint8_t a = tbl[src[i]], b = tbl[src[i + 1]], c = tbl[src[i + 2]], d = tbl[src[i + 3]];
    dst[i] = a;
    dst[i + 1] = b;
    dst[i + 2] = c;
    dst[i + 3] = d;
  }
  // Handles the last one to three bytes when the size is no multiple of four.
  for (; i < n; ++i) dst[i] = tbl[src[i]];
}

std::vector<uint8_t> DataHolder::SoketDecryptData() const {
  std::vector<uint8_t> out;
  SoketDecryptInto(out);
  return out;
}

// Moves the bytes behind the packet to the front, because IsFinished reads from index 0. With 50
// bytes held and a packet of 20, 30 bytes move and the tail goes back by 20. It relies on packLen
// from the latest IsFinished call.
void DataHolder::RemoveFromHead() {
  const int32_t drop = packLen + 5;
  const int32_t held = Count();
  if (drop <= 0 || drop > held) return;  // nothing found at the front
  std::memmove(mRecvDataCache.data(), mRecvDataCache.data() + drop, static_cast<size_t>(held - drop));
  mTail -= drop;
}

// Only the tail and the fault flag are reset. The cache keeps its memory, and packLen and
// mRecvData keep their last values.
void DataHolder::Reset() {
  mTail = -1;
  faulted_ = false;
}

uint8_t DataHolder::SocketBodyCrevasseData(uint8_t b) const {
  Usable();
  return GetReceiveMap(CrevasseKindId)[b];
}

int64_t DataHolder::GetTimeStamp() {
  using namespace std::chrono;
  // Wall clock time, so it can jump when the system clock is set and is no sound base for
  // measuring intervals.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const std::vector<uint8_t>& DataHolder::GetSendMap(int mapIndex) {
  // Zero picks the first table and any other index the second, so no index is out of range.
  // GetReceiveMap follows the same rule.
  return Maps().table[mapIndex == 0 ? SubstitutionMaps::Encrypt : SubstitutionMaps::Encrypt2];
}

const std::vector<uint8_t>& DataHolder::GetReceiveMap(int mapIndex) {
  return Maps().table[mapIndex == 0 ? SubstitutionMaps::Crevasse : SubstitutionMaps::Crevasse2];
}

std::vector<uint8_t> DataHolder::SoketEncrypData(std::span<const uint8_t> bytes, int mapIndex) {
  Usable();
  const auto& map = GetSendMap(mapIndex);
  std::vector<uint8_t> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = map[bytes[i]];
  return out;
}

// Gives the byte that brings the seed, the bytes and itself to a multiple of 256. Seed 0 with
// bytes 200 and 100 sums to 300, so the result is 212 and the total is 512.
uint8_t DataHolder::CheckCodeByte(std::span<const uint8_t> bytes, uint8_t seed) {
  unsigned sum = seed;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(0u - sum);
}

// Like the three lookups below, this throws if any of the eight tables has the wrong size, not
// just the one it reads.
uint8_t DataHolder::SoketHeadEncrypData(uint8_t b) { return Usable().table[SubstitutionMaps::HeadEncrypt][b]; }
uint8_t DataHolder::ScoketCheckCodeEncrypData(uint8_t b) { return Usable().table[SubstitutionMaps::CheckCodeEncrypt][b]; }
uint8_t DataHolder::ScoketCheckCodeCrevasseData(uint8_t b) { return Usable().table[SubstitutionMaps::CheckCodeCrevasse][b]; }
uint8_t DataHolder::ScoketHeadCrevasseData(uint8_t b) { return Usable().table[SubstitutionMaps::HeadCrevasse][b]; }

// Writes the packet into out, replacing its contents but reusing its memory. The body must not
// view out's own storage, because the resize may move it.
void DataHolder::FramePacket(std::span<const uint8_t> body, uint8_t cbCode, uint8_t mapIndex,
                             std::vector<uint8_t>& out, FramedHead* head) {
  if (body.size() > static_cast<size_t>(kMaxBody))
    throw std::length_error("body of " + std::to_string(body.size()) +
                            " bytes does not fit a framed packet");
  const SubstitutionMaps& m = Usable();
  const auto& hm = m.table[SubstitutionMaps::HeadEncrypt];
  const auto& bm = m.table[mapIndex == 0 ? SubstitutionMaps::Encrypt : SubstitutionMaps::Encrypt2];
  const size_t n = body.size() + 5;
  out.resize(n);
  uint8_t* p = out.data();
  p[1] = hm[cbCode];
  p[2] = hm[mapIndex];
  // The length includes the head and is split into two bytes before substitution. A body of 300
  // gives 305, sent as low byte 49 and high byte 1.
  p[3] = hm[n & 0xFF];
  p[4] = hm[(n >> 8) & 0xFF];
  unsigned sum = p[1] + p[2] + p[3] + p[4];
  const uint8_t* src = body.data();
  const uint8_t* tbl = bm.data();
  uint8_t* dst = p + 5;
  const size_t len = body.size();
  size_t i = 0;
  unsigned s1 = 0, s2 = 0, s3 = 0, s4 = 0;  // four sums keep the loads independent
  for (; i + 4 <= len; i += 4) {
    const uint8_t a = tbl[src[i]], b = tbl[src[i + 1]], c = tbl[src[i + 2]], d = tbl[src[i + 3]];
    dst[i] = a;
    dst[i + 1] = b;
    dst[i + 2] = c;
    dst[i + 3] = d;
    s1 += a;
    s2 += b;
    s3 += c;
    s4 += d;
  }
  for (; i < len; ++i) {
    const uint8_t e = tbl[src[i]];
    dst[i] = e;
    sum += e;
  }
  sum += s1 + s2 + s3 + s4;
  const uint8_t check = static_cast<uint8_t>(0u - sum);
  // Written last because the check code depends on every byte after it. The sum is taken over
  // substituted bytes, which is what IsFinished adds up on arrival.
  p[0] = m.table[SubstitutionMaps::CheckCodeEncrypt][check];
  // Callers that want the head values pass a struct and get both the plain and the substituted
  // form; null skips this.
  if (head) {
    head->cbCode = cbCode;
    head->MapIndex = mapIndex;
    head->LowLen = static_cast<uint8_t>(n & 0xFF);
    head->HighLen = static_cast<uint8_t>(n >> 8);
    head->EncryCheckCode = p[0];
    head->EncrypcbCode = p[1];
    head->EncrypMapIndex = p[2];
    head->EncrypLowLen = p[3];
    head->EncrypHighLen = p[4];
  }
}

}  // namespace net
