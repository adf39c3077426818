#pragma once
// Codec of the framed TCP protocol: a 5-byte head (check code, random code, map index, total
// length low and high) and a body, every byte passed through one of eight substitution tables.
// A DataHolder keeps one connection's receive buffer and finds whole packets in it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

struct SubstitutionMaps {
  enum Index {
    HeadEncrypt, HeadCrevasse, CheckCodeEncrypt, CheckCodeCrevasse,
    Encrypt, Encrypt2, Crevasse, Crevasse2, kCount
  };
  std::array<std::vector<uint8_t>, kCount> table;
  // Two hex digits per entry; an odd last digit is ignored; a non-hex character throws.
  static SubstitutionMaps Parse(const std::array<std::string, kCount>& texts);
  static std::vector<uint8_t> ParseOne(const std::string& text);
  // Throws naming the first table that does not hold 256 entries.
  void CheckUsable() const;
  bool usable = false;
};

// Plain and enciphered head bytes of one framed packet (kept by the sender).
struct FramedHead {
  uint8_t cbCode = 0, MapIndex = 0, LowLen = 0, HighLen = 0;
  uint8_t EncryCheckCode = 0, EncrypcbCode = 0, EncrypMapIndex = 0, EncrypLowLen = 0,
          EncrypHighLen = 0;
};

class DataHolder {
 public:
  static constexpr std::array<const char*, 8> MapNames = {
      "g_cbHeadEncryptMap", "g_cbHeadCrevasseMap", "g_cbCheckCodeEncryptMap",
      "g_cbCheckCodeCrevasseMap", "g_cbEncryptMap", "g_cbEncryptMap2",
      "g_cbCrevasseMap", "g_cbCrevasseMap2"};
  static constexpr int kMaxBody = 65535 - 5;

  // Tables: parsed once from the host's map texts at first use, or installed explicitly
  // (start-up, tests). Throws when a text is not hexadecimal.
  static void InstallMaps(const std::array<std::string, 8>& texts);
  static const SubstitutionMaps& Maps();

  DataHolder() = default;

  void PushData(std::span<const uint8_t> bytes, int32_t length);
  void PushData(std::span<const uint8_t> bytes) { PushData(bytes, static_cast<int32_t>(bytes.size())); }
  // Whether a whole, valid packet is at the front; on true mRecvData holds its enciphered body.
  bool IsFinished();
  // True when the packet at the front failed its length or check test (it can never finish).
  bool Faulted() const { return faulted_; }
  std::vector<uint8_t> SoketDecryptData() const;
  void SoketDecryptInto(std::vector<uint8_t>& out) const;
  void RemoveFromHead();
  void Reset();
  int32_t Count() const { return mTail + 1; }
  int32_t Capacity() const { return static_cast<int32_t>(mRecvDataCache.size()); }
  uint8_t SocketBodyCrevasseData(uint8_t b) const;

  static int64_t GetTimeStamp();
  static std::vector<uint8_t> SoketEncrypData(std::span<const uint8_t> bytes, int mapIndex);
  static const std::vector<uint8_t>& GetSendMap(int mapIndex);
  static const std::vector<uint8_t>& GetReceiveMap(int mapIndex);
  static uint8_t CheckCodeByte(std::span<const uint8_t> bytes, uint8_t seed);
  static uint8_t SoketHeadEncrypData(uint8_t b);
  static uint8_t ScoketCheckCodeEncrypData(uint8_t b);
  static uint8_t ScoketCheckCodeCrevasseData(uint8_t b);
  static uint8_t ScoketHeadCrevasseData(uint8_t b);

  // Frames a body for sending into `out` (reused, no allocation once large enough).
  // Throws for a body that does not fit the 16-bit total length.
  static void FramePacket(std::span<const uint8_t> body, uint8_t cbCode, uint8_t mapIndex,
                          std::vector<uint8_t>& out, FramedHead* head = nullptr);

  std::vector<uint8_t> mRecvDataCache;
  std::vector<uint8_t> mRecvData;
  int32_t mTail = -1;
  int32_t packLen = 0;
  uint8_t CheckCode = 0;
  uint8_t CrevasseKindId = 0;
  uint8_t lenByte[2] = {0, 0};

 private:
  bool faulted_ = false;
};

}  // namespace net
