/*
 * Forwards SDK calls to the implementation that Init creates, relays SDK events to the script
 * callbacks and fetches payment orders over HTTP. Forwarded calls go through Sdk(), which throws
 * until an implementation is set, so Init has to come first. ReqOrder does not use the
 * implementation: it needs the root object and the stored login result, and does its network work
 * in a routine over several frames.
 */
#include "bridges/sdk_wrapper.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "bridges/sdk_callback.h"
#include "bridges/sdk_interface_android.h"
#include "engine/core/routine.h"
#include "engine/io/log.h"
#include "engine/io/redact.h"
#include "engine/web/http_client.h"
#include "framework/startup/main_root.h"

namespace VelmarSDK {

std::shared_ptr<SDKWrapper> SDKWrapper::InstancePtr() {
  // The local static is built on the first call, and C++ makes that initialisation thread-safe.
  // Callers get copies of one shared pointer, so all of them see the same callbacks and login
  // result.
  static std::shared_ptr<SDKWrapper> instance = std::make_shared<SDKWrapper>();
  return instance;
}

SDKWrapper& SDKWrapper::Instance() { return *InstancePtr(); }

SDKInterface& SDKWrapper::Sdk() {
  if (!sdk) throw std::runtime_error("SDKWrapper: the SDK has not been initialised (call Init first)");
  return *sdk;
}

void SDKWrapper::Init() {
  // If the constructor throws, the assignment does not happen: an earlier implementation and the
  // relays already installed stay as they were.
  sdk = std::make_shared<SDKInterfaceAndroid>();
  // Each relay reads the script callback when raised, so scripts may set or clear it any time.
  SDKCallback& cb = SDKCallback::Instance();
  // The relays hold a plain pointer to this facade, so it has to outlive their use by SDKCallback.
  // Calling Init on another SDKWrapper points them all at that object.
  cb.OnAuthGetCodeSuccess = Relay(&SDKWrapper::OnAuthGetCodeSuccess);
  cb.OnAuthGetCodeError = Relay(&SDKWrapper::OnAuthGetCodeError);
  cb.OnSDKLoginError = Relay(&SDKWrapper::OnSDKLoginError);
  cb.OnAuthSuccess = Relay(&SDKWrapper::OnAuthSuccess);
  cb.OnSDKLogin = Relay(&SDKWrapper::OnSDKLogin);
  cb.OnLogout = Relay(&SDKWrapper::OnSDKLogout);
  cb.OnSwitchLogin = Relay(&SDKWrapper::OnSwitchLogin);
  cb.OnShareSuccess = Relay(&SDKWrapper::OnShareSuccess);
  cb.OnShareFaileds = Relay(&SDKWrapper::OnShareFaileds);
  cb.OnPaySuccessedEvt = Relay(&SDKWrapper::OnPaySuccessedEvt);
  cb.OnPayFailedEvt = Relay(&SDKWrapper::OnPayFailedEvt);
  cb.OnPayCanceledEvt = Relay(&SDKWrapper::OnPayCanceledEvt);
  cb.OnPayRunningEvt = Relay(&SDKWrapper::OnPayRunningEvt);
  // Comes after the relays are in place, so an event raised while the SDK starts already reaches
  // the scripts.
  sdk->InitSDK();
}

void SDKWrapper::InitSDK() { Sdk().InitSDK(); }
void SDKWrapper::Login() { Sdk().Login(); }
void SDKWrapper::loginCustom(const OptText& customData) { Sdk().loginCustom(customData); }
void SDKWrapper::SharkPhone(int32_t sharklevel) { Sdk().SharkPhone(sharklevel); }
void SDKWrapper::GotoNetworkSet() { Sdk().GotoNetworkSet(); }
void SDKWrapper::CopyClipboard(const OptText& str) { Sdk().CopyClipboard(str); }
OptText SDKWrapper::PasteClipboard() { return Sdk().PasteClipboard(); }
void SDKWrapper::QuitGame() { Sdk().QuitGame(); }
void SDKWrapper::SetScreenLayout(int32_t width, int32_t height) { Sdk().SetScreenLayout(width, height); }
void SDKWrapper::WeChatShare(const OptText& json, const std::vector<uint8_t>& img) { Sdk().WeChatShare(json, img); }
OptText SDKWrapper::RerOrarInit(const OptText& json) { return Sdk().RerOrarInit(json); }
OptText SDKWrapper::GetLink(const OptText& json) { return Sdk().GetLink(json); }
int32_t SDKWrapper::CloudClinkStart(const OptText& key) { return Sdk().CloudClinkStart(key); }
int32_t SDKWrapper::CloudClinkUserStart(const OptText& key, const OptText& userid) {
  return Sdk().CloudClinkUserStart(key, userid);
}
OptText SDKWrapper::CloudClinkGetLocalIp() { return Sdk().CloudClinkGetLocalIp(); }
int32_t SDKWrapper::CloudClinkStartLocListen() { return Sdk().CloudClinkStartLocListen(); }
void SDKWrapper::CloudClinkStop() { Sdk().CloudClinkStop(); }
OptText SDKWrapper::GetAndroidPhone() { return Sdk().GetAndroidPhone(); }
void SDKWrapper::GetAndroidPermissions() { Sdk().GetAndroidPermissions(); }
OptText SDKWrapper::GetUUID() { return Sdk().GetUUID(); }
std::string SDKWrapper::GetFreeDiskSpace() { return std::to_string(Sdk().GetFreeDiskSpace()); }

void SDKWrapper::ReqOrder(const std::string& url, const std::string& appkey, std::shared_ptr<SDKPayParams> data,
                          OrderCallback callback) {
  // A missing root object or order record throws to the caller at once. Later failures arise
  // inside the routine, where the caller has already returned, and go to the log.
  framework::Main* root = framework::Main::inst;
  if (!root) throw std::runtime_error("SDKWrapper.ReqOrder: the root object is not there");
  if (!data) throw std::runtime_error("SDKWrapper.ReqOrder: no order data");
  // What must last from one step of the routine to the next. A null request marks the first step,
  // which sends; later steps poll.
  struct Fetch {
    std::unique_ptr<engine::web::WebDriver> driver;
    std::shared_ptr<engine::web::HttpRequest> request;
  };
  auto fetch = std::make_shared<Fetch>();
  // User and form are fixed at the time of the call, so a new login or a change to the record
  // while the request runs does not alter what is posted.
  const OptText userID = Instance().LoginResult ? Instance().LoginResult->userID : OptText();
  const bool loggedIn = Instance().LoginResult != nullptr;
  // The app key, the signed text and the digest stay inside this call: the digest would let a
  // reader of the log test guesses of the key offline, so only its length is logged.
  OrderForm form = loggedIn ? BuildOrderForm(userID, *data, appkey) : OrderForm{{}, "no login result"};
  // The routine shares ownership of the record, so it stays alive until the reply is written into
  // it even if the caller lets go.
  root->StartRoutine(engine::RoutineStep([url, form = std::move(form), fetch, data,
                                          callback = std::move(callback)]() -> std::optional<engine::Wait> {
    if (!fetch->request) {
      engine::Log::Info("req order url is " + url);
      // A missing login, a none field or a price out of range ends the routine here, before a
      // driver is made or anything is sent.
      if (!form.error.empty()) {
        engine::Log::Error("req order error:" + form.error);
        return std::nullopt;
      }
      // The last field is the sign, because BuildOrderForm appends it after the others.
      engine::Log::Info("The getOrderID sign is (" + std::to_string(form.fields.back().second.size()) +
                        " characters)");
      const std::string body = EncodeForm(form.fields);
      fetch->driver = std::make_unique<engine::web::WebDriver>();
      // Set before Send, so the extra authority is known when the connection is made.
      if (!OrderTrustFile.empty()) fetch->driver->TrustCertificateFile(OrderTrustFile);
      fetch->request = std::make_shared<engine::web::HttpRequest>(url, "POST");
      fetch->request->timeoutSeconds = OrderTimeoutSeconds;
      // The setting is in seconds and the request takes milliseconds: 15 becomes 15000. The upper
      // limit of 3600 in ApplyOrderSetting gives 3600000, which still fits an int.
      fetch->request->connectTimeoutMs = OrderConnectTimeoutSeconds * 1000;
      fetch->request->SetUpload(std::vector<uint8_t>(body.begin(), body.end()), "application/x-www-form-urlencoded");
      fetch->driver->Send(fetch->request);
      return engine::Wait::NextFrame();
    }
    // The transfer is pumped once per step before its state is read, so waiting for the server is
    // spread over frames instead of blocking one.
    fetch->driver->Pump();
    if (!fetch->request->isDone()) return engine::Wait::NextFrame();
    if (!fetch->request->error().empty()) {
      engine::Log::Error("req order error:" + fetch->request->error());
      return std::nullopt;
    }
    const std::string reply = fetch->request->text();
    engine::Log::Info("req order success:" + engine::io::MaskSecrets(reply));
    // The reply is read first, so the record is filled in even when no callback was given. A reply
    // that is not accepted ends the routine without calling back.
    if (ReadOrderReply(reply, *data) && callback) callback(data);
    return std::nullopt;
  }));
}

bool SDKWrapper::ApplyOrderSetting(const std::string& name, const nlohmann::json& value,
                                   const std::function<void(const std::string&)>& report) {
  // Picks the time-out that the name stands for. Null means the setting is not an order time-out,
  // and false lets the caller treat it as something else.
  int* target = name == "orderTimeoutSeconds"          ? &OrderTimeoutSeconds
                : name == "orderConnectTimeoutSeconds" ? &OrderConnectTimeoutSeconds
                                                       : nullptr;
  if (!target) return false;
  // The type test comes first, because get would throw on a text; it also refuses 30.0, which is a
  // floating-point number. The range is checked in 64 bits before narrowing to int.
  if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 3600)
    report("host." + name + " is not a whole number of seconds from 1 to 3600; ignored");
  else
    *target = static_cast<int>(value.get<int64_t>());
  return true;
}

}  // namespace VelmarSDK
