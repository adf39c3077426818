/*
 * Keeps a byte vector and one position that reads and writes both advance. Numbers pass through
 * ReadNumber and WriteNumber, which apply the byte order, and writes end in WriteBytes, which
 * enforces the size rule. The position may lie past the end, so reads ask Remaining before they
 * touch the data.
 */
#include "net/data_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace net {

DataStream::DataStream() = default;

DataStream::DataStream(std::span<const uint8_t> bytes)
    : data_(bytes.begin(), bytes.end()), growable_(false) {}

DataStream::DataStream(std::span<const uint8_t> bytes, int32_t index, int32_t count)
    : growable_(false) {
  if (index < 0 || count < 0 || static_cast<size_t>(index) + static_cast<size_t>(count) > bytes.size())
    throw std::out_of_range("DataStream: index and count outside the bytes");
  data_.assign(bytes.begin() + index, bytes.begin() + index + count);
}

DataStream::DataStream(std::vector<uint8_t>&& bytes) : data_(std::move(bytes)), growable_(false) {}

// Closing only sets a flag: the bytes stay, and ToByteArray, View, Length and Position go on
// working.
void DataStream::Close() { closed_ = true; }

void DataStream::CheckOpen() const {
  if (closed_) throw std::runtime_error("Cannot access a closed Stream.");
}

std::vector<uint8_t> DataStream::ToByteArray() const { return data_; }

size_t DataStream::Remaining() const {
  // Without the test, a position past the end would give a negative difference and so a huge
  // size_t.
  return pos_ >= Length() ? 0 : static_cast<size_t>(Length() - pos_);
}

int64_t DataStream::Seek(int64_t offset, SeekOrigin origin) {
  CheckOpen();
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : Length();
  // A target past the end is accepted. With 10 bytes, an offset of -3 from End gives 7.
  int64_t target = base + offset;
  if (target < 0) throw std::out_of_range("An attempt was made to move the position before the beginning of the stream.");
  pos_ = target;
  return pos_;
}

void DataStream::SetPosition(int64_t pos) {
  CheckOpen();
  if (pos < 0) throw std::out_of_range("Non-negative number required.");
  pos_ = pos;
}

void DataStream::WriteBytes(const uint8_t* p, size_t n) {
  CheckOpen();
  // The end position is tested even when n is 0, so an empty write from past the end still grows
  // the data, or throws on a fixed-size stream.
  const size_t end = static_cast<size_t>(pos_) + n;
  if (end > data_.size()) {
    if (!growable_) throw std::runtime_error("Memory stream is not expandable.");
    data_.resize(end);  // a position past the end leaves zeros in the gap
  }
  // An empty span may carry a null pointer, which memcpy must not be given even for 0 bytes.
  if (n) std::memcpy(data_.data() + pos_, p, n);
  pos_ = static_cast<int64_t>(end);
}

void DataStream::WriteRaw(std::span<const uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }

void DataStream::WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > bytes.size())
    throw std::out_of_range("WriteRaw: offset and count outside the bytes");
  WriteBytes(bytes.data() + offset, static_cast<size_t>(count));
}

template <class T>
void DataStream::WriteNumber(T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  // The copy above has the machine's own byte order, so the build insists on little-endian. The
  // uint16_t 0x0102 is then stored as 02 01, or reversed to 01 02 in big-endian mode.
  static_assert(std::endian::native == std::endian::little);
  if (big_endian_) std::reverse(b, b + sizeof(T));
  WriteBytes(b, sizeof(T));
}

template <class T>
T DataStream::ReadNumber() {
  CheckOpen();
  // A short read uses up what is left: with 3 bytes remaining, a 4-byte read moves the position to
  // the end and throws.
  if (Remaining() < sizeof(T)) {
    pos_ = Length();
    throw EndOfStreamError();
  }
  uint8_t b[sizeof(T)];
  std::memcpy(b, data_.data() + pos_, sizeof(T));
  pos_ += static_cast<int64_t>(sizeof(T));
  if (big_endian_) std::reverse(b, b + sizeof(T));
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

void DataStream::WriteString8(std::string_view text) {
  if (text.size() > 255)
    throw std::length_error("WriteString8: text of " + std::to_string(text.size()) +
                            " bytes does not fit a 1-byte length");
  WriteNumber(static_cast<uint8_t>(text.size()));
  WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void DataStream::WriteString16(std::string_view text) {
  if (text.size() > 65535)
    throw std::length_error("WriteString16: text of " + std::to_string(text.size()) +
                            " bytes does not fit a 2-byte length");
  WriteNumber(static_cast<uint16_t>(text.size()));
  WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Only the length byte must be present. A text cut off by the end of the stream is returned as far
// as it goes: a length of 10 with 4 bytes left gives 4 bytes and no error.
std::string DataStream::ReadString8() {
  size_t n = ReadNumber<uint8_t>();
  n = std::min(n, Remaining());
  if (n == 0) return {};  // the position may lie past the end
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += static_cast<int64_t>(n);
  return s;
}

std::string DataStream::ReadString16() {
  size_t n = ReadNumber<uint16_t>();
  n = std::min(n, Remaining());
  if (n == 0) return {};  // the position may lie past the end
  std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
  pos_ += static_cast<int64_t>(n);
  return s;
}

namespace {
// The lead byte carries the top bits and each later byte six more: U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD. An odd last byte is dropped.
std::string Utf16LeToUtf8(const uint8_t* p, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = p[i] | (p[i + 1] << 8);
    // The i + 3 test makes sure a whole second unit exists. The pair D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and the extra i += 2 steps over its low half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
      uint32_t lo = p[i + 2] | (p[i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}
}  // namespace

// Big-endian mode decodes UTF-16 whatever utf8 says, and it alone trims the end. The other two
// results keep the padding as NUL characters, which count in the string's size.
std::string DataStream::ReadStringByLength(int32_t length, bool utf8) {
  CheckOpen();
  if (length < 0) throw std::out_of_range("ReadStringByLength: negative length");
  size_t count = std::min(static_cast<size_t>(length), Remaining());
  std::vector<uint8_t> field;
  if (count) {  // the position may lie past the end
    field.assign(data_.begin() + pos_, data_.begin() + pos_ + static_cast<int64_t>(count));
    pos_ += static_cast<int64_t>(count);
  }
  // From the first all-zero 16-bit unit on, every unit is zeroed (the field's padding).
  bool zero = false;
  // Clears leftovers behind a terminator: 41 00 00 00 42 00 becomes 41 00 00 00 00 00. Units are
  // tested at even offsets only.
  for (size_t i = 0; i + 1 < field.size(); i += 2) {
    if (!zero && field[i] == 0 && field[i + 1] == 0) zero = true;
    if (zero) field[i] = field[i + 1] = 0;
  }
  if (big_endian_) {
    // Big-endian fields hold UTF-16 units with their bytes swapped; each unit is swapped back
    // so the characters keep their order, and trailing padding and white space go.
    for (size_t i = 0; i + 1 < field.size(); i += 2) std::swap(field[i], field[i + 1]);
    std::string s = Utf16LeToUtf8(field.data(), field.size());
    while (!s.empty() && (s.back() == '\0' || s.back() == ' ' || s.back() == '\t' ||
                          s.back() == '\r' || s.back() == '\n'))
      s.pop_back();
    return s;
  }
  if (utf8) return std::string(reinterpret_cast<const char*>(field.data()), field.size());
  return Utf16LeToUtf8(field.data(), field.size());
}

}  // namespace net

namespace net {
// The template bodies live in this source file while the header's inline wrappers call them, so
// each number type used there needs an instantiation here or the program does not link.
#define FH_DS_INSTANTIATE(T)                     \
  template void DataStream::WriteNumber<T>(T);   \
  template T DataStream::ReadNumber<T>();
FH_DS_INSTANTIATE(uint8_t)
FH_DS_INSTANTIATE(int8_t)
FH_DS_INSTANTIATE(uint16_t)
FH_DS_INSTANTIATE(int16_t)
FH_DS_INSTANTIATE(uint32_t)
FH_DS_INSTANTIATE(int32_t)
FH_DS_INSTANTIATE(uint64_t)
FH_DS_INSTANTIATE(int64_t)
FH_DS_INSTANTIATE(float)
FH_DS_INSTANTIATE(double)
#undef FH_DS_INSTANTIATE
}  // namespace net
