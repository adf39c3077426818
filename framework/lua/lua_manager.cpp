/*
 * Runs the Lua state from creation to disposal. Awake makes the loader and the state and installs
 * the calls that carry queued messages to the scripts. InitStart chooses the file source, runs the
 * start script and adds a LuaLooper, which passes the frame phases on. OnDestroy lets the scripts
 * unload, then Close takes down looper, state and loader in that order. The looper holds a raw
 * pointer to the state, so Close must clear it first.
 */
#include "framework/lua/lua_manager.h"

#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "engine/res/bundle_names.h"
#include "engine/res/bundle_settings.h"
#include "framework/core/config.h"
#include "framework/core/message_center.h"
#include "framework/core/platform_facts.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace framework {

using engine::lua::LuaVm;
using engine::lua::ValueList;

// ---- LuaLooper ------------------------------------------------------------------------------

void LuaLooper::Update() {
  // Tested in each phase, because Close clears the pointer and the looper may still receive calls
  // before it is destroyed.
  if (luaState && luaState->IsOpen()) {
    auto& t = engine::Runtime::Get().time();
    luaState->Update(t.deltaTime(), t.unscaledDeltaTime());
  }
}

void LuaLooper::LateUpdate() {
  if (luaState && luaState->IsOpen()) luaState->LateUpdate();
}

void LuaLooper::FixedUpdate() {
  if (luaState && luaState->IsOpen())
    luaState->FixedUpdate(engine::Runtime::Get().time().fixedDeltaTime());
}

void LuaLooper::OnEnable() {
  // The hook captures a Ref instead of this, so a run after the looper is gone finds null.
  engine::Ref<LuaLooper> self(this);
  end_hook_ = engine::Runtime::Get().AddHook(engine::FramePhase::EndOfFrame, [self] {
    if (LuaLooper* l = self.get())
      if (l->luaState && l->luaState->IsOpen()) l->luaState->EndOfFrame();
  });
}

void LuaLooper::OnDisable() {
  // -1 stands for no hook, so a repeated disable removes nothing.
  if (end_hook_ >= 0) engine::Runtime::Get().RemoveHook(end_hook_);
  end_hook_ = -1;
}

// ---- LuaManager -----------------------------------------------------------------------------

void LuaManager::Awake() {
  // The loader registers itself as the Lua file source in its constructor, so it is in place
  // before the state exists. It also copies LuaBundleMode into beZip there, so the mode must be
  // set before Awake.
  loader_ = std::make_unique<LuaLoader>();
  lua_ = std::make_unique<LuaVm>();
  lua_->OpenHostLibraries();
  if (const auto& hook = engine::lua::GetExportHook()) hook(*lua_);
  // Queued messages without a bound handler go to "CsLinkLua/Message", once the scripts run.
  engine::Ref<LuaManager> self(this);
  MessageCenter::SetScriptCall([self](const std::string& file, const std::string& func, const ValueList& args) {
    LuaManager* m = self.get();
    if (m && isStartOk) m->CallFunction(file, func, args);
  });
  MessageCenter::SetLuaInvoke([](const engine::lua::LuaCallback& fn, const ValueList& args) {
    if (fn) fn.CallList(args);
  });
}

void LuaManager::InitStart() {
  if (!lua_ || !loader_) throw std::runtime_error("LuaManager: the Lua state is closed");
  const std::string data = Util::DataPath();
  // Debug mode without bundles reads the configured source folders, other runs without bundles
  // read the data folder, and bundle mode opens the bundles under "lua/" ahead of use.
  if (AppConst::DebugMode && !AppConst::LuaBundleMode) {
    const FrameworkCfg& cfg = FrameworkCfg::Get();
    loader_->searchPaths = {cfg.coreLuaDir, cfg.extraLuaDir, cfg.baseLuaDir, cfg.componentRootPath,
                            PlatformFacts::Current().dataPath + "/GameModule/"};
    if (Util::HasDirectory(cfg.moduleLuaDir)) loader_->searchPaths.push_back(cfg.moduleLuaDir);
  } else if (!AppConst::LuaBundleMode) {
    loader_->searchPaths = {data + "lua"};
    if (Util::HasDirectory(data + AppInfoCfg::nodeDirName)) loader_->searchPaths.push_back(data);
  } else if (loader_->beZip) {
    AddLuaBundleFromPath(data + "lua/");
  }
  // Folder sources are read by the Lua layer's own file lookup, which knows nothing of the
  // drive and folder map: hand it the folders where the files really are.
  for (auto& dir : loader_->searchPaths) dir = Util::MapPath(dir).string();
  lua_->DoFile("Main.lua");
  if (!lua_->CallFunction("lua_load")) engine::Log::Warning("Lua function lua_load does not exist");
  // An exception from Main.lua or lua_load skips this line and the looper, so no frame calls reach
  // scripts that failed to start.
  isStartOk = true;
  LuaLooper* looper = sceneObject()->AddComponent<LuaLooper>();
  looper->luaState = lua_.get();
  loop_ = engine::Ref<LuaLooper>(looper);
}

ValueList LuaManager::DoFile(const std::string& fileName) {
  if (!lua_ || !lua_->IsOpen()) throw std::runtime_error("LuaManager: the Lua state is closed");
  return lua_->DoFile(fileName);
}

void LuaManager::CallFunction(const std::string& fileName, const std::string& funcName,
                              const ValueList& args) {
  if (!lua_ || !lua_->IsOpen()) return;
  // The file runs again on each call, so its top-level code must bear repetition. "Main" with
  // "lua_unload" runs Main.lua and then calls lua_unload.
  lua_->DoFile(fileName + ".lua");
  if (!lua_->CallFunction(funcName, args)) engine::Log::Warning("Lua function " + funcName + " does not exist");
}

std::optional<ValueList> LuaManager::CallFunction(const std::string& dotted, const ValueList& args) {
  if (!lua_ || !lua_->IsOpen()) return std::nullopt;
  return lua_->CallFunction(dotted, args);
}

void LuaManager::AddLuaBundleFromPath(const std::string& folder) {
  if (!Util::HasDirectory(folder)) {
    Util::Log("----------lua目录不存在：" + folder);
    return;
  }
  const std::string ext(engine::res::kBundleExtension);
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(Util::MapPath(folder), ec)) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the extension.
    if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) continue;
    std::string lower = engine::res::ToLowerAscii(name);
    // The key uses the lower-case name, but the path keeps the real spelling, which case-sensitive
    // file systems need.
    loader_->AddBundle(lower, folder + name);
  }
}

void LuaManager::ReloadLuaBundle(const std::string& bundleName, const std::string& filePath) {
  if (loader_) loader_->ReloadLuaBundle(bundleName, filePath);
}

void LuaManager::RemoveLuaBundleByGame(const std::string& gameName) {
  if (loader_) loader_->RemoveLuaBundByGame(gameName);
}

void LuaManager::LuaGC() {
  if (lua_ && lua_->IsOpen()) lua_->CollectGarbage();
}

void LuaManager::Close() {
  if (LuaLooper* l = loop_.get()) {
    l->luaState = nullptr;
    engine::Object::Destroy(l);
  }
  loop_.reset();
  if (lua_) {
    lua_->Close();
    // The state object itself must outlive a script call that is still on the stack.
    std::shared_ptr<LuaVm> dying(lua_.release());
    // The posted empty function shares ownership, so the state is deleted only once that function
    // has been dropped. Without a runtime, dying is the last owner and deletes it at the end of
    // this block.
    if (auto* rt = engine::Runtime::Current()) rt->Post([dying] {});
  }
  loader_.reset();
}

void LuaManager::OnDestroy() {
  if (isStartOk && lua_ && lua_->IsOpen()) {
    // An error in lua_unload is logged here, since letting it out would skip Close.
    try {
      CallFunction("Main", "lua_unload", {});
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
    }
  }
  Close();
}

}  // namespace framework
