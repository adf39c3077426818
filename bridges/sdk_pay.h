#pragma once
// The payment-order record and the order server's form: its field order, the money text and the
// sign (MD5 over the encoded field text with the app key glued on).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VelmarSDK {

using OptText = std::optional<std::string>;

struct SDKPayParams {
  OptText productId, productName, productDesc;
  int32_t price = 0;
  int32_t buyNum = 0;
  int32_t coinNum = 0;
  OptText serverId, serverName, roleId, roleName;
  int32_t roleLevel = 0;
  OptText vip, orderID, extension;

  // Keys in declaration order; the four whole numbers as numbers, none texts as null.
  std::string toJSON() const;
};

// Escapes one UTF-16 unit at a time: letters, digits and ( ) * - . _ ~ stay, a space becomes
// "+", everything else "%XX" (upper-case) of its UTF-8 bytes. A lone surrogate half (so each
// half of a character beyond the basic plane) and any invalid UTF-8 byte become U+FFFD.
std::string UrlEncodeForJava(std::string_view text);

// price * 100 as decimal text; nothing when the 32-bit product would overflow.
std::optional<std::string> OrderMoney(int32_t price);

// The sign of an order for this user; nothing when the price is out of range. None texts add
// nothing to the signed text.
std::optional<std::string> GenerateOrderSign(const OptText& userID, const SDKPayParams& data, std::string_view appkey);

using FormFields = std::vector<std::pair<std::string, std::string>>;
// The order form in the server's field order, or a reason why none can be built (a none field,
// a price out of range). The reason carries no field value.
struct OrderForm {
  FormFields fields;
  std::string error;
};
OrderForm BuildOrderForm(const OptText& userID, const SDKPayParams& data, std::string_view appkey);
std::string EncodeForm(const FormFields& fields);

// Reads the server's reply: true when it accepts the order ("state" with the text form "1" and
// a "data" object), copying "orderID" and "extension" from "data" into `data` as they are met.
bool ReadOrderReply(const std::string& reply, SDKPayParams& data);

}  // namespace VelmarSDK
