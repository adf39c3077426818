// Answers of the Android side and the SDK, of any shape, through the bridges' readers: the login
// result, the WeChat token, user and result answers, the order reply, the native library's
// request JSON and the global config lines. Each gives a result or a clear failure, never a
// crash; where the input carries secrets, no log line quotes it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bridges/native.h"
#include "bridges/qpwx.h"
#include "bridges/sdk_callback.h"
#include "bridges/sdk_interface_default.h"
#include "bridges/sdk_pay.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/log.h"
#include "engine/io/preference_store.h"
#include "framework/core/config.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util_log.h"
#include "framework/util/util_native.h"

namespace {

using engine::android::AndroidSide;

std::string g_config;  // what the activity answers for its global config

enum class Quote { Never, OnFailure, Allowed };
struct Reader {
  void (*run)(const std::string&);
  Quote quote;
  const char* failure;  // the line that marks a failed read, for Quote::OnFailure
};

VelmarSDK::SDKCallback* g_callback = nullptr;
QPWX* g_wechat = nullptr;

const Reader kReaders[] = {
    {[](const std::string& s) { g_callback->SendMessage("OnAuthSuc", s); }, Quote::Never, nullptr},
    {[](const std::string& s) { g_callback->SendMessage("OnAuthGetCode", s); }, Quote::Never, nullptr},
    {[](const std::string& s) { g_callback->SendMessage("OnLoginSuccessed", s); }, Quote::Never, nullptr},
    {[](const std::string& s) { g_wechat->gameToken(s); }, Quote::Never, nullptr},
    {[](const std::string& s) { g_wechat->gameRefresh(s); }, Quote::Never, nullptr},
    // A read user answer logs its nickname and a read result its JSON, as the bridge's log does.
    {[](const std::string& s) { g_wechat->gameInfo(s); }, Quote::OnFailure, "QPWX.gameInfo: invalid user JSON"},
    {[](const std::string& s) { g_wechat->ResultAndType(s); }, Quote::OnFailure,
     "QPWX.ResultAndType: invalid result JSON"},
    {[](const std::string& s) {
       VelmarSDK::SDKPayParams p;
       VelmarSDK::ReadOrderReply(s, p);
     },
     Quote::Allowed, nullptr},
    {[](const std::string& s) { VelmarSDK::SDKInterfaceDefault().RerOrarInit(s); }, Quote::Never, nullptr},
    {[](const std::string& s) { VelmarSDK::SDKInterfaceDefault().GetLink(s); }, Quote::Allowed, nullptr},
    {[](const std::string& s) {
       g_config = s;
       Native::GetGlobalConfig();
     },
     Quote::Never, nullptr},
};

struct World {
  engine::TestRuntime rt;
  engine::PreferenceStore prefs;  // in memory only
  World() {
    framework::AppInfoCfg::OpenLog = true;
    framework::Util::SetLogWriter([](framework::Util::LogType, const std::string& text) { engine::Log::Info(text); });
    framework::CryptoPrefs::UseStore(&prefs);
    framework::Util::SetRerorarLibrary(FH_RERORAR_STANDIN);
    AndroidSide::Get().Reset();
    AndroidSide::Get().SetActivity();
    AndroidSide::Get().On(engine::android::kActivity, "getGlobalConfig", {}, engine::android::JType::String,
                          [](auto) { return engine::android::JValue{std::optional<std::string>(g_config)}; });
    Native::Init();
    g_callback = &VelmarSDK::SDKCallback::Instance();
    g_wechat = &QPWX::FindOrCreate();
  }
};

// Digits made alike, so that a count in a fixed line (a length, a code) is part of the line.
std::string Plain(std::string s) {
  for (char& c : s)
    if (c >= '0' && c <= '9') c = '0';
  return s;
}

// Lines the reader writes for inputs that say nothing: an input that is part of one of them
// shows up in the log without having been quoted.
const std::vector<std::string>& FixedLines(World& w, size_t which) {
  static std::vector<std::vector<std::string>> lines(std::size(kReaders));
  static std::vector<bool> done(std::size(kReaders));
  if (!done[which]) {
    done[which] = true;
    for (const char* probe : {"", "x", "{}", "Velmar_APPKEY", "Velmar_APPKEY=k"}) {
      w.rt.log().Clear();
      try {
        kReaders[which].run(probe);
      } catch (const std::exception&) {
      }
      for (const auto& r : w.rt.log().records()) lines[which].push_back(Plain(r.message));
    }
  }
  return lines[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size == 0) return 0;
  const size_t which = data[0] % std::size(kReaders);
  const Reader& reader = kReaders[which];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string>& fixed = FixedLines(world, which);
  world.rt.log().Clear();
  try {
    reader.run(input);
  } catch (const std::exception&) {
    // A clear failure reaching the caller (a native library refusing, a value out of range).
  }
  if (reader.quote == Quote::Allowed || input.empty()) return 0;
  const auto records = world.rt.log().records();
  if (reader.quote == Quote::OnFailure) {
    bool failed = false;
    for (const auto& r : records) failed = failed || r.message == reader.failure;
    if (!failed) return 0;
  }
  const std::string plain = Plain(input);
  for (const std::string& line : fixed)
    if (line.find(plain) != std::string::npos) return 0;
  for (const auto& r : records)
    if (Plain(r.message).find(plain) != std::string::npos) std::abort();
  return 0;
}
