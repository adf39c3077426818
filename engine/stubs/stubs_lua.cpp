// Script faces of the crash-report agent and web-view panel stand-ins.
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/stubs/crash_report.h"
#include "engine/stubs/web_view.h"

namespace engine::stubs {

namespace lua = engine::lua;

// The agent's functions are static, so each is wrapped with lua::Static and a script needs no
// instance. The initialized property calls through a lambda, so it reports the agent's state at
// the time of reading.
void RegisterCrashReportLua(lua::Registry& r) {
  using A = CrashReportAgent;
  r.Class<A>("CrashReportAgent")
      .Method("Init", lua::Static(&A::Init))
      .Method("SetUserId", lua::Static(&A::SetUserId))
      .Method("SetScene", lua::Static(&A::SetScene))
      .Method("PutUserData", lua::Static(&A::PutUserData))
      .Method("RemoveUserData", lua::Static(&A::RemoveUserData))
      .Method("SetLogLevel", lua::Static(&A::SetLogLevel))
      .Method("Log", lua::Static(&A::Log))
      .Method("ReportException", lua::Static(&A::ReportException))
      .Method("RegisterLogCallback", lua::Static(&A::RegisterLogCallback))
      .StaticProperty("initialized", [] { return A::initialized(); });
  // The script values come from the C++ enumerators themselves, so renumbering the enum needs no
  // change here, while a new enumerator needs its own line.
  r.Enum<CrashLogSeverity>("CrashLogSeverity")
      .Value("Silent", CrashLogSeverity::Silent)
      .Value("Error", CrashLogSeverity::Error)
      .Value("Warning", CrashLogSeverity::Warning)
      .Value("Info", CrashLogSeverity::Info)
      .Value("Debug", CrashLogSeverity::Debug)
      .Value("Verbose", CrashLogSeverity::Verbose);
}

void RegisterCrashReportModuleLua(lua::Registry& r) {
  // Kept apart from the class registration so that the callback's constructor can go into a
  // different registry scope than CrashReportAgent.
  lua::DelegateCtor<void(std::string, std::string, CrashLogSeverity)>(r, "LogCallback");
}

namespace {
// The plug-in's callback types: f(signature, name, names the type).
template <class F>
void ForEachWebViewDelegate(F&& f) {
  // The last argument is true on the first row of each signature and false on repeats:
  // OnPageFinished and OnMessageReceived share the type of OnPageStarted, and OnOrientationChanged
  // that of OnKeyCodeReceived. Signatures must match the delegate aliases of the panel's fields,
  // or a constructed callback would have another type than the field.
  f(std::type_identity<void(WebViewPanel*, std::string)>{}, "OnPageStarted", true);
  f(std::type_identity<void(WebViewPanel*, std::string)>{}, "OnPageFinished", false);
  f(std::type_identity<void(WebViewPanel*, int32_t, std::string)>{}, "OnPageError", true);
  f(std::type_identity<void(WebViewPanel*, std::string)>{}, "OnMessageReceived", false);
  // The one callback with a result: Close asks it for permission and stays open on false.
  f(std::type_identity<bool(WebViewPanel*)>{}, "OnShouldClose", true);
  f(std::type_identity<void(WebViewPanel*, int32_t)>{}, "OnKeyCodeReceived", true);
  f(std::type_identity<void(WebViewPanel*, int32_t)>{}, "OnOrientationChanged", false);
  f(std::type_identity<void(WebViewPanel*)>{}, "OnContentProcessTerminated", true);
  f(std::type_identity<void(WebViewPanel*, float)>{}, "ChangeTop", true);
}
}  // namespace

void RegisterWebViewLua(lua::Registry& r) {
  using W = WebViewPanel;
  // Has a default constructor, so scripts can create results as well as receive them from
  // EvaluateJS. A new one counts as failed, because succeed starts as false.
  r.Class<WebViewNativeResult>("WebViewNativeResult")
      .Ctor<>()
      .Field("succeed", &WebViewNativeResult::succeed)
      .Field("message", &WebViewNativeResult::message)
      .Field("data", &WebViewNativeResult::data);
  // Url has only a getter; navigation goes through LoadURL and the history calls. It reads as an
  // empty string before the first accepted load and after a successful Close.
  r.Class<W>("WebViewPanel")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<W>())
      .Method("LoadURL", &W::LoadURL)
      .Method("Reload", &W::Reload)
      .Method("GoBack", &W::GoBack)
      .Method("GoForward", &W::GoForward)
      .Method("CanGoBack", &W::CanGoBack)
      .Method("CanGoForward", &W::CanGoForward)
      .Method("SetVisibility", &W::SetVisibility)
      .Method("GetVisibility", &W::GetVisibility)
      .Method("SetMargins", &W::SetMargins)
      .Method("EvaluateJS", &W::EvaluateJS)
      .Method("Close", &W::Close)
      .Property("Url", &W::Url)
      .Field("OnPageStarted", &W::OnPageStarted)
      .Field("OnPageFinished", &W::OnPageFinished)
      .Field("OnPageError", &W::OnPageError)
      .Field("OnMessageReceived", &W::OnMessageReceived)
      .Field("OnShouldClose", &W::OnShouldClose)
      .Field("OnKeyCodeReceived", &W::OnKeyCodeReceived)
      .Field("OnOrientationChanged", &W::OnOrientationChanged)
      .Field("OnContentProcessTerminated", &W::OnContentProcessTerminated)
      .Field("ChangeTop", &W::ChangeTop);
}

void RegisterWebViewModuleLua(lua::Registry& r) {
  ForEachWebViewDelegate([&](auto sig, const char* name, bool names) {
    // All nine names get a constructor here, including those that share a signature; the flag is
    // just passed along.
    lua::DelegateCtor<typename decltype(sig)::type>(r, name, names);
  });
}

void RegisterWebViewDelegateTypes(const char* module) {
  using Table = lua::DelegateFactory;
  ForEachWebViewDelegate([&](auto sig, const char* name, bool names) {
    // Registers six types for the nine rows, as "M.OnPageStarted" for module "M". A row that
    // brings in a new signature must be marked true, or its type is skipped here.
    if (names) Table::Register<typename decltype(sig)::type>(std::string(module) + "." + name);
  });
}

}  // namespace engine::stubs
