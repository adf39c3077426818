/*
 * Turns script values and texts into other forms: integers and reals, random numbers, Base64 in a
 * chosen character set, hexadecimal code points, GUIDs and stored preferences. Script values are
 * sorted by the kind they hold, and a kind or text that does not fit throws instead of giving a
 * default. Texts are taken as UTF-8; work on characters decodes them to code points first and
 * encodes them again at the end, while other character sets go through iconv. The random number
 * generator is the one piece of state kept here, and a mutex guards it.
 */
#include "framework/util/util_convert.h"

#include <iconv.h>
#include <openssl/rand.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include "framework/core/config.h"
#include "framework/util/crypto.h"
#include "framework/util/crypto_prefs.h"
#include "engine/io/preference_store.h"

namespace framework::Util {

namespace {

using engine::lua::Value;

// Tries each kind a value can hold in turn and refuses the rest. `what` is the type name put into
// the error texts.
template <class T>
T ToInteger(const Value& o, const char* what) {
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (o.is_nil()) return 0;
  if (auto* b = o.get_if<bool>()) return *b ? 1 : 0;
  // Compared as 64-bit integers, not as reals, since a double cannot hold each large int64
  // exactly.
  if (auto* i = o.get_if<int64_t>()) {
    if (*i < std::numeric_limits<T>::min() || *i > std::numeric_limits<T>::max())
      throw std::invalid_argument(std::string("value out of range for ") + what);
    return static_cast<T>(*i);
  }
  if (auto* d = o.get_if<double>()) {
    const double r = std::nearbyint(*d);  // the default rounding mode: halves to even
    // The upper test is "below hi + 1" because the largest int64 is no exact double: hi is already
    // 2^63 there, and a "<= hi" test would let 2^63 through. For Int32, 2147483647.4 rounds to
    // 2147483647 and passes, while 2147483647.5 rounds to 2147483648 and throws. The negated form
    // also refuses NaN, which fails both comparisons.
    if (!(r >= lo && r < hi + 1.0)) throw std::invalid_argument(std::string("value out of range for ") + what);
    return static_cast<T>(r);
  }
  if (auto* s = o.get_if<std::string>()) {
    std::string_view t = *s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    // std::from_chars takes a minus sign but no plus sign, so the plus is dropped first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    T v{};
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) throw std::invalid_argument(std::string("value out of range for ") + what);
    // from_chars stops at the first character it cannot use. "12.5" parses as 12 with ".5" left
    // over, and the test on `end` turns that into an error.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      throw std::invalid_argument("input string was not in a correct format");
    return v;
  }
  throw std::invalid_argument(std::string("the value cannot be converted to ") + what);
}

// Seeded once, at the first draw. Callers hold g_rng_mu while they use it, since each draw changes
// the generator.
std::mt19937& Rng() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}
std::mutex g_rng_mu;

// UTF-8 decoding; nullopt for bytes that are no valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // character.
    const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0) return std::nullopt;
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for n = 1, 2 or 3. E4 B8 AD
    // starts with 4, becomes 0x138 after the second byte and 0x4E2D after the third.
    char32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return std::nullopt;
      const unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses forms longer than needed (C0 80 would give 0, below the two-byte minimum of 0x80),
    // values past the end of Unicode and surrogates.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += n + 1;
  }
  return out;
}

// Expects code points that DecodeUtf8 has accepted and does no range check of its own.
std::string EncodeUtf8(std::u32string_view cps) {
  std::string s;
  for (char32_t c : cps) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

bool IsUtf8Name(std::string e) {
  for (auto& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e.empty() || e == "utf-8" || e == "utf8";
}

// Converts between character sets with iconv; nullopt when the input is not valid in `from`.
std::optional<std::string> Convert(const std::string& in, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // One side of the conversion is UTF-8 in the calls made here, so the error names the other side.
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::invalid_argument("unknown encoding " + (IsUtf8Name(from) ? to : from));
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  std::optional<std::string> result;
  while (true) {
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (r != static_cast<size_t>(-1)) {
      result = out.substr(0, out.size() - dst_left);
      break;
    }
    // iconv has moved src and dst past what it converted, so the next round goes on from there.
    // The resize may move the buffer, which is why dst is worked out again from the bytes used.
    if (errno == E2BIG) {
      const size_t used = out.size() - dst_left;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dst_left = out.size() - used;
      continue;
    }
    break;  // EILSEQ, EINVAL: not valid text in `from`
  }
  iconv_close(cd);
  return result;
}

// Code points that a nick name may keep. Control characters below 0x20 and anything above 0xFFE5
// are outside the four ranges.
bool Allowed(char32_t unit) {
  return (unit >= 0x20 && unit <= 0xFF) || (unit >= 0x2013 && unit <= 0x3015) ||
         (unit >= 0x4E00 && unit <= 0x9FA5) || (unit >= 0xFF01 && unit <= 0xFFE5);
}

// Marks that join the character before them into one text element.
bool Combining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xE0100 && c <= 0xE01EF);
}

}  // namespace

int32_t Int(const Value& o) { return ToInteger<int32_t>(o, "Int32"); }
int64_t Long(const Value& o) { return ToInteger<int64_t>(o, "Int64"); }

float Float(const Value& o) {
  double d;
  if (auto* x = o.get_if<double>()) d = *x;
  else if (auto* i = o.get_if<int64_t>()) d = static_cast<double>(*i);
  else if (auto* b = o.get_if<bool>()) d = *b ? 1 : 0;
  else if (o.is_nil()) d = 0;
  else if (auto* s = o.get_if<std::string>()) {
    std::string_view t = *s;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
      throw std::invalid_argument("input string was not in a correct format");
  } else {
    throw std::invalid_argument("the value cannot be converted to Single");
  }
  const float f = static_cast<float>(d);
  // A finite number too large for 32 bits has become infinite by now and is refused; a value that
  // was infinite or NaN from the start passes.
  if (!std::isfinite(f) && std::isfinite(d)) throw std::invalid_argument("value out of range for Single");
  // 0.125 gives 12.5, which rounds to the even 12 and so to 0.12; 0.375 gives 37.5 and 0.38.
  return static_cast<float>(std::nearbyint(static_cast<double>(f) * 100.0) / 100.0);
}

int32_t Random(int32_t min, int32_t max) {
  if (max <= min) return min;
  std::lock_guard lock(g_rng_mu);
  // The distribution includes both its ends, hence max - 1. The early return above has made sure
  // that max is greater than min, so the subtraction cannot overflow.
  return std::uniform_int_distribution<int32_t>(min, max - 1)(Rng());
}

float Random(float min, float max) {
  std::lock_guard lock(g_rng_mu);
  const double u = std::generate_canonical<double, 32>(Rng());  // [0, 1)
  // Both ends reachable: scale over [0, 1] in steps of 2^-24.
  const double t = std::floor(u * 16777217.0) / 16777216.0;
  // t runs from 0 to 1 with both included. The span is taken in double, where the difference of
  // two floats cannot overflow.
  return static_cast<float>(min + (static_cast<double>(max) - min) * t);
}

// "a_b_42" gives "42", a text without "_" comes back whole, and one ending in "_" gives an empty
// text.
std::string Uid(const std::string& uid) {
  const size_t p = uid.rfind('_');
  return p == std::string::npos ? uid : uid.substr(p + 1);
}

// Reads the wall clock, so a later call can give a smaller number once the clock has been set
// back.
int64_t GetTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool IsNullOrEmpty(const std::optional<std::string>& str) { return !str || str->empty(); }

std::string GetMd5(const std::string& source) { return crypto::Md5Hex(source); }

std::string Base64Encode(const std::string& source, const std::string& encoding) {
  // UTF-8 text is encoded byte for byte with no check; the other branch throws when a character
  // has no place in the target set.
  if (IsUtf8Name(encoding)) return crypto::Base64Encode(crypto::AsBytes(source));
  auto bytes = Convert(source, "UTF-8", encoding);
  if (!bytes) throw std::invalid_argument("the text cannot be written in " + encoding);
  return crypto::Base64Encode(crypto::AsBytes(*bytes));
}

std::string Base64Decode(const std::string& text, const std::string& encoding) {
  const std::string bytes = crypto::AsText(crypto::Base64Decode(text));
  // "/w==" decodes to the single byte FF, which is not UTF-8, so the caller gets "/w==" back.
  if (IsUtf8Name(encoding)) return DecodeUtf8(bytes) ? bytes : text;
  auto utf8 = Convert(bytes, encoding, "UTF-8");
  return utf8 ? *utf8 : text;
}

std::string toUnicode(const std::string& s) {
  auto cps = DecodeUtf8(s);
  if (!cps) throw std::invalid_argument("the text is not valid UTF-8");
  std::string out;
  char buf[16];
  for (size_t i = 0; i < cps->size(); ++i) {
    if (i) out += '_';
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>((*cps)[i]));
    out += buf;
  }
  // Zero code points vanish unless they come first: 0061_0000_0062 becomes 0061_0062, but a
  // leading 0000 has no "_" before it and stays.
  for (size_t p; (p = out.find("_0000")) != std::string::npos;) out.erase(p, 5);
  return out;
}

// Splits the nick into elements, a character with the combining marks after it, and keeps or drops
// each one whole. If at least one is kept, the result is the kept text alone. Otherwise it is "f:"
// and the code points of the last dropped element: U+4E2D followed by U+1F600 gives just U+4E2D,
// while U+1F600 alone gives "f:1f600". An empty nick gives an empty text.
std::string GetNickToUnicode(const std::string& nick) {
  auto cps = DecodeUtf8(nick);
  if (!cps) throw std::invalid_argument("the text is not valid UTF-8");
  std::u32string kept;
  std::string last;
  for (size_t i = 0; i < cps->size();) {
    // Starting past i means a mark with nothing before it forms its own element and the loop moves
    // on.
    size_t j = i + 1;
    while (j < cps->size() && Combining((*cps)[j])) ++j;
    bool ok = true;
    for (size_t k = i; k < j; ++k) ok = ok && (*cps)[k] <= 0xFFFF && Allowed((*cps)[k]);  // a pair never is
    const std::u32string_view element(cps->data() + i, j - i);
    if (ok) kept += element;
    else last = "f:" + toUnicode(EncodeUtf8(element));
    i = j;
  }
  return kept.empty() ? last : EncodeUtf8(kept);
}

std::string SpliceWxInfo(const std::string& wxopenid) { return AppInfoCfg::wxHead + wxopenid; }

std::string GetGuid() {
  uint8_t b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("no random bytes");
  // Sets the version digit to 4 (AB becomes 4B) and, on the b[8] line, the two variant bits to
  // binary 10, so the 17th digit is 8, 9, a or b.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  return crypto::Hex(b);
}

// Goes to the store that CryptoPrefs uses, with key and data handed over as given, so both share
// one set of keys.
void SaveToPrefs(const std::string& key, const std::string& data) { CryptoPrefs::Store().SetString(key, data); }

std::string GetFromPrefs(const std::string& key) { return CryptoPrefs::Store().GetString(key, ""); }

}  // namespace framework::Util
