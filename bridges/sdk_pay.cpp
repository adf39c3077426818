/*
 * Turns a payment order into signed form fields, encodes them as a request body and reads the
 * server's answer back into the order record. BuildOrderForm gets the money text from OrderMoney,
 * lays out the fields and ends with the sign from GenerateOrderSign; EncodeForm then joins them.
 * Sign and body share UrlEncodeForJava, but the sign escapes the whole joined text, separators
 * included, while the body escapes one value at a time. No state is kept between calls.
 */
#include "bridges/sdk_pay.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "framework/util/crypto.h"

namespace VelmarSDK {

namespace {

using ordered_json = nlohmann::ordered_json;

// A none text becomes JSON null while an empty text stays "", so a reader can still tell them
// apart.
ordered_json TextOrNull(const OptText& t) { return t ? ordered_json(*t) : ordered_json(nullptr); }

// Decodes UTF-8 into UTF-16 units; a bad or cut-short sequence gives U+FFFD for its first byte.
std::vector<char16_t> ToUtf16(std::string_view s) {
  std::vector<char16_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    size_t need = 0;
    // The smallest code point this sequence length may carry. It turns down overlong forms: C0 80
    // decodes to 0, which is below 0x80, so it is not accepted as a NUL.
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      need = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      need = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      need = 3, cp = b & 0x07, min = 0x10000;
    } else {
      cp = 0xFFFD;
    }
    if (need) {
      bool ok = true;
      for (size_t k = 1; ok && k <= need; ++k) {
        if (i + k >= s.size()) {
          ok = false;
          break;
        }
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (c & 0x3F);
      }
      // A failed sequence keeps len at 1, so decoding resumes at the very next byte. ED A0 80
      // decodes to the surrogate D800 and is refused; its two continuation bytes then fail as lead
      // bytes, giving three U+FFFD in all.
      if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair. U+1F600 leaves 0xF600, whose top bits 0x3D
      // give D83D and whose low ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// '%', '&', '=' and '+' are not in this set, so inside a value they come out escaped and cannot be
// taken for form syntax.
bool KeptAsIs(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '(': case ')': case '*': case '-': case '.': case '_': case '~': return true;
    default: return false;
  }
}

// The text form of a reply value: strings as they are, whole numbers in decimal, bools as
// "True"/"False", anything else as compact JSON. Null has none.
OptText TextForm(const nlohmann::json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  return v.dump();
}

}  // namespace

std::string SDKPayParams::toJSON() const {
  // The ordered type keeps the keys as inserted; plain nlohmann::json would sort them by name.
  // dump() throws if a text is not valid UTF-8.
  ordered_json j;
  j["productId"] = TextOrNull(productId);
  j["productName"] = TextOrNull(productName);
  j["productDesc"] = TextOrNull(productDesc);
  j["price"] = price;
  j["buyNum"] = buyNum;
  j["coinNum"] = coinNum;
  j["serverId"] = TextOrNull(serverId);
  j["serverName"] = TextOrNull(serverName);
  j["roleId"] = TextOrNull(roleId);
  j["roleName"] = TextOrNull(roleName);
  j["roleLevel"] = roleLevel;
  j["vip"] = TextOrNull(vip);
  j["orderID"] = TextOrNull(orderID);
  j["extension"] = TextOrNull(extension);
  return j.dump();
}

std::string UrlEncodeForJava(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A starting size, not a bound: a single invalid byte grows to the nine characters "%EF%BF%BD",
  // and the string then grows by itself.
  out.reserve(text.size() * 3);
  auto escape = [&](unsigned char b) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  };
  for (char16_t u : ToUtf16(text)) {
    uint32_t cp = u;
    // U+1F600 arrives here as D83D and DE00, so it is written as "%EF%BF%BD" twice instead of as
    // its four UTF-8 bytes.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // each half alone
    if (cp < 0x80) {
      const auto c = static_cast<unsigned char>(cp);
      if (c == ' ') out += '+';
      else if (KeptAsIs(c)) out += static_cast<char>(c);
      else escape(c);
    } else if (cp < 0x800) {
      // U+00E9 gives C3 and A9, written "%C3%A9".
      escape(static_cast<unsigned char>(0xC0 | (cp >> 6)));
      escape(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    } else {
      escape(static_cast<unsigned char>(0xE0 | (cp >> 12)));
      escape(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
      escape(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> OrderMoney(int32_t price) {
  // Widened before multiplying, so the product itself cannot overflow. 21474836 gives 2147483600
  // and passes; 21474837 gives 2147483700, above the 32-bit maximum, and is refused.
  const int64_t money = int64_t{price} * 100;
  if (money > std::numeric_limits<int32_t>::max() || money < std::numeric_limits<int32_t>::min()) return std::nullopt;
  return std::to_string(money);
}

std::optional<std::string> GenerateOrderSign(const OptText& userID, const SDKPayParams& data, std::string_view appkey) {
  auto money = OrderMoney(data.price);
  if (!money) return std::nullopt;
  auto v = [](const OptText& t) -> const std::string& {
    // A static empty text lets the lambda return a reference for none without it dangling.
    static const std::string none;
    return t ? *t : none;
  };
  // Names and order match the fields of BuildOrderForm, and both put the constant "none" as the
  // extension instead of data.extension. Changing one side alone makes the sign disagree with the
  // form.
  std::string s = "userID=" + v(userID) + "&productID=" + v(data.productId) + "&productName=" + v(data.productName) +
                  "&productDesc=" + v(data.productDesc) + "&money=" + *money + "&roleID=" + v(data.roleId) +
                  "&roleName=" + v(data.roleName) + "&serverID=" + v(data.serverId) +
                  "&serverName=" + v(data.serverName) + "&extension=none";
  // The key follows "extension=none" directly, with no separator, and is escaped together with the
  // rest before hashing.
  s.append(appkey);
  return framework::crypto::Md5Hex(UrlEncodeForJava(s));
}

OrderForm BuildOrderForm(const OptText& userID, const SDKPayParams& data, std::string_view appkey) {
  OrderForm form;
  auto money = OrderMoney(data.price);
  if (!money) {
    form.error = "price out of range";
    return form;
  }
  // The null pointer marks the place of the money field, whose text is computed and not held in
  // the record.
  const std::pair<const char*, const OptText*> texts[] = {
      {"userID", &userID},           {"productID", &data.productId}, {"productName", &data.productName},
      {"productDesc", &data.productDesc}, {"money", nullptr},        {"roleID", &data.roleId},
      {"roleName", &data.roleName},  {"serverID", &data.serverId},   {"serverName", &data.serverName}};
  for (const auto& t : texts) {
    if (!t.second) {
      form.fields.emplace_back(t.first, *money);
      continue;
    }
    if (!*t.second) {
      // Drops the fields gathered so far, so a form with an error has none. An empty text passes;
      // a none text stops the build.
      form.fields.clear();
      form.error = std::string("field ") + t.first + " is missing";
      return form;
    }
    form.fields.emplace_back(t.first, **t.second);
  }
  form.fields.emplace_back("extension", "none");
  form.fields.emplace_back("signType", "md5");
  // Dereferencing is valid because the same price already passed OrderMoney above. The sign stays
  // the last field: ReqOrder reads it through fields.back().
  form.fields.emplace_back("sign", *GenerateOrderSign(userID, data, appkey));
  return form;
}

std::string EncodeForm(const FormFields& fields) {
  std::string body;
  for (const auto& f : fields) {
    if (!body.empty()) body += '&';
    body += f.first + "=" + UrlEncodeForJava(f.second);
  }
  return body;
}

bool ReadOrderReply(const std::string& reply, SDKPayParams& data) {
  const nlohmann::json doc = nlohmann::json::parse(reply, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto state = doc.find("state");
  // Both the number 1 and the text "1" match. true becomes "True" and 1.0 becomes "1.0", so
  // neither does, and null has no text form at all.
  if (state == doc.end() || TextForm(*state) != OptText("1")) return false;
  auto d = doc.find("data");
  if (d == doc.end() || !d->is_object()) return false;
  // An absent key leaves the record's value alone, while a key holding null refuses the reply.
  if (auto o = d->find("orderID"); o != d->end()) {
    auto t = TextForm(*o);
    if (!t) return false;
    data.orderID = *t;
  }
  if (auto e = d->find("extension"); e != d->end()) {
    auto t = TextForm(*e);
    if (!t) return false;  // an orderID copied before stays
    data.extension = *t;
  }
  return true;
}

}  // namespace VelmarSDK
