// The order form's texts: the escaping, the sign, the money bounds and the reply reading.
#include "bridges/sdk_pay.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace VelmarSDK {
namespace {

// The tests copy this order and change single fields. The golden signs below hold for exactly
// these values, so a change here means new expected hashes. The role level, vip, order id and
// extension stay unset, which the JSON and form tests rely on.
SDKPayParams Vector() {
  SDKPayParams p;
  p.productId = "p1";
  p.productName = "Gold";
  p.productDesc = "100 gold";
  p.price = 6;
  p.roleId = "r1";
  p.roleName = "Bob";
  p.serverId = "s1";
  p.serverName = "S 1";
  return p;
}

// Letters, digits and "*-._" pass unchanged, a space becomes "+", and the rest turns into the
// percent codes of its UTF-8 bytes, so "~" is escaped too. A character outside the 16-bit range is
// two units, neither of which has a UTF-8 form, hence two replacement characters for one emoji.
// Malformed input gives one replacement per bad byte in these rows.
TEST(OrderSign, EscapesOneUtf16UnitAtATime) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b&c=é~", "a+b%26c%3D%C3%A9~"},
      {"(x)*-._!'", "(x)*-._%21%27"},
      {"😀", "%EF%BF%BD%EF%BF%BD"},  // each half of the pair alone
      {"!\"#$%&'+,/:;<=>?@[\\]^`{|}", "%21%22%23%24%25%26%27%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"\t\x7f", "%09%7F"},
      {"金", "%E9%87%91"},
      {"\xff" "a", "%EF%BF%BDa"},             // a byte that starts nothing
      {"\xe9\x87", "%EF%BF%BD%EF%BF%BD"},     // cut short
      {"\xc0\xaf", "%EF%BF%BD%EF%BF%BD"},     // overlong form
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncodeForJava(c.first), c.second) << c.first;
}

// The second vector differs only in its product name, which pins how non-ASCII text enters the
// sign. A refused order reads as an empty string here and so fails the comparison.
TEST(OrderSign, GoldenVectors) {
  EXPECT_EQ(GenerateOrderSign(std::string("12"), Vector(), "TESTKEY").value_or(""), "c1ae8c4757efe109a6483eaff8019ecf");
  SDKPayParams gold = Vector();
  gold.productName = "金币";
  EXPECT_EQ(GenerateOrderSign(std::string("12"), gold, "TESTKEY").value_or(""), "3dd0c466f390ed2ae6c85517bede9268");
}

// Money is the price times 100 and must fit a signed 32-bit integer. 21474836 gives 2147483600,
// under the limit of 2147483647, while 21474837 would give 2147483700 and is refused. A nullptr in
// the table marks a refusal.
TEST(OrderSign, MoneyIsTheProductWithinThirtyTwoBits) {
  const std::pair<int32_t, const char*> cases[] = {
      {6, "600"}, {0, "0"}, {21474836, "2147483600"}, {-21474836, "-2147483600"}, {21474837, nullptr},
      {-21474837, nullptr}, {INT32_MAX, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    auto money = OrderMoney(c.first);
    ASSERT_EQ(money.has_value(), c.second != nullptr);
    if (money) {
      EXPECT_EQ(*money, c.second);
    }
    SDKPayParams p = Vector();
    p.price = c.first;
    // The form must refuse exactly the prices that OrderMoney refuses, with no fields and an error
    // text, so a wrapped amount cannot end up in an order.
    OrderForm form = BuildOrderForm(std::string("12"), p, "K");
    EXPECT_EQ(form.fields.empty(), c.second == nullptr);
    if (!c.second) {
      EXPECT_EQ(form.error, "price out of range");
    }
  }
}

TEST(OrderSign, FormFieldsInOrderAndNoneFieldsRefused) {
  OrderForm form = BuildOrderForm(std::string("12"), Vector(), "TESTKEY");
  ASSERT_TRUE(form.error.empty());
  std::vector<std::string> names;
  for (const auto& f : form.fields) names.push_back(f.first);
  // The order is part of the contract, with the sign last. The indexes below depend on it: 4 is
  // the money (6 * 100) and 9 is the extension, which is sent as "none" when unset.
  EXPECT_EQ(names, (std::vector<std::string>{"userID", "productID", "productName", "productDesc", "money", "roleID",
                                             "roleName", "serverID", "serverName", "extension", "signType", "sign"}));
  EXPECT_EQ(form.fields[4].second, "600");
  EXPECT_EQ(form.fields[9].second, "none");
  EXPECT_EQ(form.fields.back().second, "c1ae8c4757efe109a6483eaff8019ecf");
  EXPECT_EQ(EncodeForm({{"a", "x y"}, {"b", "&="}}), "a=x+y&b=%26%3D");

  SDKPayParams missing = Vector();
  // Unlike the extension, an unset role name refuses the whole form, and the error gives the
  // form's field name.
  missing.roleName.reset();
  form = BuildOrderForm(std::string("12"), missing, "TESTKEY");
  EXPECT_TRUE(form.fields.empty());
  EXPECT_EQ(form.error, "field roleName is missing");
  EXPECT_EQ(BuildOrderForm(std::nullopt, Vector(), "K").error, "field userID is missing");
}

// The JSON is compared as text because a parsed comparison would not notice reordered keys. Unset
// optionals are written as null, and the server comes before the role here, the reverse of the
// form.
TEST(OrderSign, PayParamsJsonKeepsItsKeyOrder) {
  SDKPayParams p = Vector();
  p.roleLevel = 3;
  EXPECT_EQ(p.toJSON(),
            R"({"productId":"p1","productName":"Gold","productDesc":"100 gold","price":6,"buyNum":0,"coinNum":0,)"
            R"("serverId":"s1","serverName":"S 1","roleId":"r1","roleName":"Bob","roleLevel":3,"vip":null,)"
            R"("orderID":null,"extension":null})");
}

// The state may be the text "1" or the integer 1, but not 1.0. The data must be an object, though
// it may be empty, and a numeric order id is turned into text.
TEST(OrderReply, AcceptedOnlyForStateOneWithData) {
  struct Case {
    const char* reply;
    bool accepted;
    const char* orderID;
    const char* extension;
  };
  const Case cases[] = {
      {R"({"state":"1","data":{"orderID":"o-7","extension":"ex"}})", true, "o-7", "ex"},
      {R"({"state":1,"data":{"orderID":42}})", true, "42", nullptr},
      {R"({"state":"1","data":{}})", true, nullptr, nullptr},
      {R"({"state":"0","data":{"orderID":"o"}})", false, nullptr, nullptr},
      {R"({"state":1.0,"data":{}})", false, nullptr, nullptr},
      {R"({"state":"1"})", false, nullptr, nullptr},
      {R"({"state":"1","data":"x"})", false, nullptr, nullptr},
      {R"({"state":"1","data":{"orderID":null}})", false, nullptr, nullptr},
      {R"({"state":"1","data":{"orderID":"o-8","extension":null}})", false, "o-8", nullptr},  // kept as copied
      {R"([1])", false, nullptr, nullptr},
      {"<html>", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    SDKPayParams p;
    // A refused reply can still have changed the parameters, as the row with a null extension
    // shows, so the return value decides, not whether an order id is present.
    EXPECT_EQ(ReadOrderReply(c.reply, p), c.accepted);
    EXPECT_EQ(p.orderID.has_value(), c.orderID != nullptr);
    if (c.orderID) {
      EXPECT_EQ(*p.orderID, c.orderID);
    }
    EXPECT_EQ(p.extension.has_value(), c.extension != nullptr);
    if (c.extension) {
      EXPECT_EQ(*p.extension, c.extension);
    }
  }
}

}  // namespace
}  // namespace VelmarSDK
