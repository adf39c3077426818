#include "app/script_exports.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "exports/lua_binder.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/startup/main_root.h"
#include "net/dns_service.h"
#include "net/framework_host.h"
#include "net/web/web_services.h"
#include "engine/core/runtime.h"
#include "framework/util/util.h"
#include "framework/util/util_post.h"

namespace app {

void InstallScriptExports() { exports::Install(); }

void ProvideNetworkManagers() {
  framework::StartUpCommand::Provide<net::DnsService>(framework::ManagerName::Dns);

  // The network clients reach the root object's lists and map texts through the host; before
  // the root object exists that is a clear error, not a null dereference.
  auto root = [] {
    framework::Main* m = framework::Main::inst;
    if (!m) throw std::runtime_error("root object not created");
    return m;
  };
  net::FrameworkNetHost::Hooks hooks;
  hooks.addUpdate = [root](const void* key, std::function<void()> fn) {
    root()->AddUpdateEvent({key, "NetUpdate", std::move(fn)});
  };
  hooks.removeUpdate = [](const void* key) {
    if (framework::Main* m = framework::Main::inst) m->RemoveUpdateEvent({key, "NetUpdate", nullptr});
  };
  hooks.addClose = [root](const void* key, std::function<void()> fn) {
    root()->AddCloseEvent({key, "NetClose", std::move(fn)});
  };
  hooks.mapTexts = [root] {
    framework::Main* m = root();
    return std::array<std::string, 8>{m->g_cbHeadEncryptMap, m->g_cbHeadCrevasseMap,
                                      m->g_cbCheckCodeEncryptMap, m->g_cbCheckCodeCrevasseMap,
                                      m->g_cbEncryptMap, m->g_cbEncryptMap2,
                                      m->g_cbCrevasseMap, m->g_cbCrevasseMap2};
  };
  net::SetNetHost(std::make_shared<net::FrameworkNetHost>(std::move(hooks)));

  // The scripts' web requests: one driver, pumped at the start of every frame.
  auto web = std::make_shared<net::web::WebServices>();
  web->updateDataPath = [] { return framework::Util::UpdateDataPath(); };
  web->dataFolder = [] { return framework::Util::DataPath(); };
  net::web::SetWebServices(web);
  framework::Util::UseWebDriver(&web->driver);  // Util's form posts share the pumped driver
  if (engine::Runtime* rt = engine::Runtime::Current())
    rt->AddHook(engine::FramePhase::Input, [web] {
      web->driver.Pump();
      web->mainQueue->Drain();
    });
}

}  // namespace app
