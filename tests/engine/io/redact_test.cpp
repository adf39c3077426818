/*
 * Checks that secret values are hidden in text before it is shown, whether the text is JSON,
 * cut-short JSON or form-style pairs. MaskSecrets replaces values according to their member name,
 * and IsSecretName is the name test checked on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/io/redact.h"

namespace engine::io {
namespace {

TEST(MaskSecrets, SecretLookingMembersAreMaskedAtAnyDepthAndTheRestIsKept) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {R"({"token":"t1","name":"ann"})", R"({"token":"***","name":"ann"})"},
      {R"({"AccessToken": "t2", "n": 1})", R"({"AccessToken": "***", "n": 1})"},
      {R"({"data":{"user":{"PassWord":"p","sessionKey":42}},"list":[{"sign":"s"},{"ok":true}]})",
       R"({"data":{"user":{"PassWord":"***","sessionKey":"***"}},"list":[{"sign":"***"},{"ok":true}]})"},
      {R"({"secret":{"a":"x","b":[1,2]},"after":"kept"})", R"({"secret":"***","after":"kept"})"},
      {R"({"ticket":["a","b"],"code":null,"msg":"the token is \"x\""})",
       R"({"ticket":"***","code":"***","msg":"the token is \"x\""})"},
      {R"([{"token":"t"},"token"])", R"([{"token":"***"},"token"])"},
      {R"({"na\"me":"v","key":"k\"q"})", R"({"na\"me":"v","key":"***"})"},
      {R"({"token":"cut sho)", R"({"token":"***")"},  // a cut-short reply still hides the value
      {"code=123&state=ok&sign=abc", "code=***&state=ok&sign=***"},
      {"plain text, no members", "plain text, no members"},
      {"", ""},
  };
  // Numbers, nulls, arrays and whole objects under a secret name all become the string "***",
  // while spacing elsewhere stays as it was. A bare "token" in an array is a value, not a name,
  // and is kept.
  for (auto& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.want) << c.in;
}

TEST(MaskSecrets, SecretNamesIgnoreLetterCase) {
  // Compound names count too, such as appSign and authCode.
  for (const char* n : {"token", "PASSWORD", "appSign", "apiKey", "Secret", "ticket", "authCode"})
    EXPECT_TRUE(IsSecretName(n)) << n;
  for (const char* n : {"name", "uid", "msg", "nickname"}) EXPECT_FALSE(IsSecretName(n)) << n;
}

}  // namespace
}  // namespace engine::io
