// The default implementation's native calls, through the loader, against a stand-in library.
#include <gtest/gtest.h>

#include "bridges/sdk_interface_default.h"
#include "engine/core/test_runtime.h"
#include "framework/util/util_native.h"

namespace VelmarSDK {
namespace {

TEST(RerorarBridge, AnswersFromTheLoadedLibrary) {
  engine::TestRuntime rt;
  // Has to come before the first native call, which is when the library is needed; the path comes
  // from the build.
  framework::Util::SetRerorarLibrary(FH_RERORAR_STANDIN);
  SDKInterfaceDefault sdk;
  // A missing key, plain text and a JSON array all answer code -1, the same as a wrong key, so
  // malformed input does not throw.
  const std::pair<const char*, const char*> inits[] = {
      {R"({"key":"good-key","uuid":"dev-1"})", R"({"code":0})"},
      {R"({"key":"bad-key","uuid":"dev-1"})", R"({"code":-1})"},
      {R"({"uuid":"dev-1"})", R"({"code":-1})"},
      {"good-key", R"({"code":-1})"},
      {R"(["good-key"])", R"({"code":-1})"},
  };
  for (const auto& c : inits) EXPECT_EQ(sdk.RerOrarInit(std::string(c.first)).value_or(""), c.second) << c.first;
  const std::pair<const char*, const char*> links[] = {
      {R"({"ip":"10.1.2.3","port":80})", R"({"port":81,"ip":"10.1.2.3"})"},
      {R"({"ip":"h","port":"443"})", R"({"port":444,"ip":"h"})"},
      {R"({"ip":"fill","port":1})", R"({"port":2,"ip":"77777777777777777777777777777777"})"},  // no zero in the buffer
      {R"({"ip":"h","port":"x"})", R"({"port":0})"},               // port 0: the library refuses
      {R"({"ip":"h","port":99999999999})", R"({"port":0})"},       // past 32 bits: 0
      {R"({"ip":"h"})", R"({"port":0})"},
      {"{", R"({"port":0})"},
  };
  for (const auto& c : links) EXPECT_EQ(sdk.GetLink(std::string(c.first)).value_or(""), c.second) << c.first;
  EXPECT_TRUE(rt.log().Contains("sdk初始化："));
  EXPECT_FALSE(rt.log().Contains("good-key"));
}

TEST(RerorarBridge, AMissingLibraryIsAClearError) {
  engine::TestRuntime rt;
  framework::Util::SetRerorarLibrary("librerorar-not-here.so");
  SDKInterfaceDefault sdk;
  try {
    // Naming a missing library raises nothing by itself; the error comes with the first call that
    // needs a function from it.
    sdk.RerOrarInit(std::string(R"({"key":"k","uuid":"u"})"));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "rerorar: cannot load init from librerorar-not-here.so");
  }
  // A loading failure is thrown here too and is not turned into the {"port":0} answer given for
  // bad input.
  EXPECT_THROW(sdk.GetLink(std::string(R"({"ip":"h","port":1})")), std::runtime_error);
}

}  // namespace
}  // namespace VelmarSDK
