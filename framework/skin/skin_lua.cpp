/*
 * Binds the skin behaviour and the skin manager to the script registry. Scripts reach the manager
 * through GetInstance, the same instance that a behaviour attaches itself to in Init.
 */
#include "framework/skin/skin_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/skin/skin_manager.h"

namespace framework {

void RegisterSkinLua(engine::lua::Registry& r) {
  using engine::lua::Static;
  using B = SkinBehaviour;
  r.Class<B>("SkinBehaviour")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<B>())
      .Field("skinName", &B::skinName)
      .Method("Init", &B::Init)
      // The scripts choose the form by the argument's type.
      .Overloads("ReplaceSkin", static_cast<void (B::*)(int)>(&B::ReplaceSkin),
                 static_cast<void (B::*)(const std::string&)>(&B::ReplaceSkin));
  using M = SkinManager;
  // Setting skinIndex alone repaints nothing. Replace stores the number and tells the attached
  // behaviours, but returns at once when the number is already the current one.
  r.Class<M>("SkinManager")
      .Method("GetInstance", Static(&M::GetInstance))
      .Field("skinIndex", &M::skinIndex)
      .Method("SetLoadPath", &M::SetLoadPath)
      .Method("LoadSprite", &M::LoadSprite)
      .Method("GetSprite", &M::GetSprite)
      .Method("AttachBehaviour", &M::AttachBehaviour)
      .Method("DetachBehaviour", &M::DetachBehaviour)
      .Method("Clear", &M::Clear)
      .Method("Replace", &M::Replace);
}

}  // namespace framework
