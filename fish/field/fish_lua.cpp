#include "fish/field/fish_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "fish/field/fish_boxes.h"
#include "fish/field/fish_list.h"
#include "fish/field/fish_manager.h"

namespace fish {
namespace {

namespace lua = engine::lua;

bool Truthy(const lua::ValueList& r) {
  if (r.empty() || r[0].is_nil()) return false;
  if (auto* b = std::get_if<bool>(&r[0].v)) return *b;
  return true;
}

// The array part of a script table, in order.
lua::ValueList ArrayPart(const lua::LuaTableRef& t) {
  if (!t) throw std::invalid_argument("a table is expected");
  lua::ValueList out;
  for (int64_t i = 1;; ++i) {
    lua::Value v = t.Get(i);
    if (v.is_nil()) break;
    out.push_back(std::move(v));
  }
  return out;
}

template <class T>
void RegisterList(lua::Registry& r, const char* name) {
  using L = FishListT<T>;
  using Pred = const lua::LuaCallback&;
  auto test = [](Pred f, T* x) { return Truthy(f.Call(x)); };
  r.Class<L>(name)
      .template Ctor<>()
      .Property("Count", &L::Count)
      .Property("Capacity", [](const L& l) { return int(l.items.capacity()); },
                [](L& l, int c) {
                  if (c < int(l.items.size())) throw std::out_of_range("capacity below the count");
                  l.items.reserve(size_t(c));
                })
      .Method("get_Item", [](const L& l, int i) { return l.At(i); })
      .Method("set_Item", [](L& l, int i, T* x) {
        l.At(i);
        l.items[size_t(i)] = x;
      })
      .Method("Add", [](L& l, T* x) { l.items.emplace_back(x); })
      .Method("AddRange", [](L& l, const std::shared_ptr<L>& o) {
        if (o) l.items.insert(l.items.end(), o->items.begin(), o->items.end());
      })
      .Method("Clear", [](L& l) { l.items.clear(); })
      .Method("Contains", [](const L& l, T* x) {
        return std::find(l.items.begin(), l.items.end(), engine::Ref<T>(x)) != l.items.end();
      })
      .Method("IndexOf", [](const L& l, T* x) {
        auto it = std::find(l.items.begin(), l.items.end(), engine::Ref<T>(x));
        return it == l.items.end() ? -1 : int(it - l.items.begin());
      })
      .Method("LastIndexOf", [](const L& l, T* x) {
        for (size_t i = l.items.size(); i-- > 0;)
          if (l.items[i].get() == x) return int(i);
        return -1;
      })
      .Method("Insert", [](L& l, int i, T* x) {
        if (i < 0 || size_t(i) > l.items.size()) throw std::out_of_range("index out of range");
        l.items.insert(l.items.begin() + i, engine::Ref<T>(x));
      })
      .Method("Remove", [](L& l, T* x) {
        auto it = std::find(l.items.begin(), l.items.end(), engine::Ref<T>(x));
        if (it == l.items.end()) return false;
        l.items.erase(it);
        return true;
      })
      .Method("RemoveAt", [](L& l, int i) {
        l.At(i);
        l.items.erase(l.items.begin() + i);
      })
      .Method("RemoveRange", [](L& l, int i, int n) {
        if (i < 0 || n < 0 || size_t(i) + size_t(n) > l.items.size()) throw std::out_of_range("range out of range");
        l.items.erase(l.items.begin() + i, l.items.begin() + i + n);
      })
      .Method("GetRange", [](const L& l, int i, int n) {
        if (i < 0 || n < 0 || size_t(i) + size_t(n) > l.items.size()) throw std::out_of_range("range out of range");
        auto out = std::make_shared<L>();
        out->items.assign(l.items.begin() + i, l.items.begin() + i + n);
        return out;
      })
      .Method("Reverse", [](L& l) { std::reverse(l.items.begin(), l.items.end()); })
      .Method("TrimExcess", [](L& l) { l.items.shrink_to_fit(); })
      .Method("ToArray", [](const L& l) {
        std::vector<T*> out;
        for (auto& x : l.items) out.push_back(x.get());
        return out;
      })
      .Method("Exists", [test](const L& l, Pred f) {
        for (auto& x : std::vector(l.items))
          if (test(f, x.get())) return true;
        return false;
      })
      .Method("TrueForAll", [test](const L& l, Pred f) {
        for (auto& x : std::vector(l.items))
          if (!test(f, x.get())) return false;
        return true;
      })
      .Method("Find", [test](const L& l, Pred f) -> T* {
        for (auto& x : std::vector(l.items))
          if (test(f, x.get())) return x.get();
        return nullptr;
      })
      .Method("FindLast", [test](const L& l, Pred f) -> T* {
        auto items = l.items;
        for (size_t i = items.size(); i-- > 0;)
          if (test(f, items[i].get())) return items[i].get();
        return nullptr;
      })
      .Method("FindIndex", [test](const L& l, Pred f) {
        auto items = l.items;
        for (size_t i = 0; i < items.size(); ++i)
          if (test(f, items[i].get())) return int(i);
        return -1;
      })
      .Method("FindLastIndex", [test](const L& l, Pred f) {
        auto items = l.items;
        for (size_t i = items.size(); i-- > 0;)
          if (test(f, items[i].get())) return int(i);
        return -1;
      })
      .Method("FindAll", [test](const L& l, Pred f) {
        auto out = std::make_shared<L>();
        for (auto& x : std::vector(l.items))
          if (test(f, x.get())) out->items.push_back(x);
        return out;
      })
      .Method("RemoveAll", [test](L& l, Pred f) {
        // The predicate sees the list as it was; the list changes once all answers are in.
        auto items = l.items;
        std::vector<engine::Ref<T>> keep;
        for (auto& x : items)
          if (!test(f, x.get())) keep.push_back(x);
        int removed = int(items.size() - keep.size());
        l.items = std::move(keep);
        return removed;
      })
      .Method("ForEach", [](const L& l, const lua::LuaCallback& f) {
        for (auto& x : std::vector(l.items)) f.Call(x.get());
      })
      .Method("Sort", [](L& l, const lua::LuaCallback& cmp) {
        // Sorted on a copy: a comparison that throws or is inconsistent leaves the list whole.
        auto items = l.items;
        std::stable_sort(items.begin(), items.end(), [&](const engine::Ref<T>& a, const engine::Ref<T>& b) {
          lua::ValueList res = cmp.Call(a.get(), b.get());
          if (res.empty()) return false;
          if (auto* i = std::get_if<int64_t>(&res[0].v)) return *i < 0;
          if (auto* d = std::get_if<double>(&res[0].v)) return *d < 0;
          return false;
        });
        l.items = std::move(items);
      });
}

template <class V>
void RegisterManager(lua::Registry& r, const char* name) {
  using M = FishManagerT<V>;
  using F = FishOf<V>;
  auto c = r.Class<M>(name);
  c.template Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<M>())
      .StaticProperty("Instance", [] { return M::Instance.get(); })
      .Field("fishHolder", &M::fishHolder)
      .Field("fishLineHolder", &M::fishLineHolder)
      .Field("fishTemplate_a", &M::fishTemplate_a)
      .Field("fishTemplate_b", &M::fishTemplate_b)
      .Field("fishTemplate_c", &M::fishTemplate_c)
      .Field("fishTemplate_d", &M::fishTemplate_d)
      .Field("fishTemplate_e", &M::fishTemplate_e)
      .Field("fishTemplate_f", &M::fishTemplate_f)
      .Field("fishTemplate_g", &M::fishTemplate_g)
      .Field("FishLine", &M::FishLine)
      .Field("FishMsg", &M::FishMsg)
      .Field("FishTalk", &M::FishTalk)
      .Field("FishHPBar", &M::FishHPBar)
      .Field("FishDieList", &M::FishDieList)
      .Field("CurFishNum", &M::CurFishNum)
      .Field("FishLinelist", &M::FishLinelist)
      .Field("playerGetNoFish", &M::playerGetNoFish)
      .Field("FishTurnMdoel", &M::FishTurnMdoel)
      .Method("CreatesFishHolders", &M::CreatesFishHolders)
      .Method("TurnFishHolder", &M::TurnFishHolder)
      .Method("MakerFishsFormLua",
              [](M& m, float fishTime, const std::string& fishType, int32_t index, const lua::LuaTableRef& ids,
                 int32_t blood, float delay, int32_t roadId) {
                lua::ValueList list;
                try {
                  list = ArrayPart(ids);
                } catch (const std::exception& e) {
                  engine::Log::Error(std::string("Exception:") + e.what());
                  return;
                }
                m.MakerFishsFormLua(fishTime, fishType, index, list, blood, delay, roadId);
              })
      .Overloads("MakerFishsFormLuaLocal", [](M& m, int32_t roadId) { m.MakerFishsFormLuaLocal(roadId); },
                 [](M& m, int32_t roadId, const std::string& type) { m.MakerFishsFormLuaLocal(roadId, type); })
      .Method("initRoomFish", &M::initRoomFish)
      .Method("addListPlayerGetNoFish", &M::addListPlayerGetNoFish)
      .Method("addFish", &M::addFish)
      .Method("getFishByFishId", &M::getFishByFishId)
      .Overloads("removeFish", [](M& m, F* fish) { m.removeFish(fish, 0); },
                 [](M& m, F* fish, float t) { m.removeFish(fish, t); })
      .Method("ClearAllFish", &M::ClearAllFish)
      .Method("SetFishMoveOut", &M::SetFishMoveOut)
      .Method("SetFishScaleDisable", &M::SetFishScaleDisable)
      .Method("thisFishFastMoveOut", &M::thisFishFastMoveOut)
      .Method("thisFishListFastMoveOut",
              [](M& m, const lua::LuaTableRef& data) { m.thisFishListFastMoveOut(ArrayPart(data)); })
      .Method("FishFastMoveOut", &M::FishFastMoveOut)
      .Method("ClearAllFishLine", &M::ClearAllFishLine)
      .Method("getMaxFishAttr", &M::getMaxFishAttr)
      .Method("getMaxFishAttrsRange", &M::getMaxFishAttrsRange)
      .Method("getCanTalkFish", &M::getCanTalkFish)
      .Method("getListFishInBlood", &M::getListFishInBlood)
      .Property("FishList", [](const M& m) {
        std::vector<F*> out;
        m.FishList.ForEach([&](int32_t, const engine::Ref<F>& f) { out.push_back(f.get()); });
        return out;
      });
  if constexpr (V::is3D) c.Method("SeparateTheFishSingle", &M::SeparateTheFishSingle);
}

// A member of the shared base, seen as one of F.
template <class F, class M>
M F::*Own(M FishAttrBase::*p) {
  return p;
}

template <class F>
void CommonFishFields(lua::ClassBuilder<F>& c) {
  c.Field("FishSound", Own<F>(&FishAttrBase::FishSound))
      .Field("fishTime", Own<F>(&FishAttrBase::fishTime))
      .Field("fishId", Own<F>(&FishAttrBase::fishId))
      .Field("fishType", Own<F>(&FishAttrBase::fishType))
      .Field("templateIndex", Own<F>(&FishAttrBase::templateIndex))
      .Field("fishLineIndex", Own<F>(&FishAttrBase::fishLineIndex))
      .Field("delayTime", Own<F>(&FishAttrBase::delayTime))
      .Field("fishBlood", Own<F>(&FishAttrBase::fishBlood))
      .Field("IsTarget", Own<F>(&FishAttrBase::IsTarget))
      .Field("CanTarget", Own<F>(&FishAttrBase::CanTarget))
      .Field("seatId", Own<F>(&FishAttrBase::seatId))
      .Field("IsDie", Own<F>(&FishAttrBase::IsDie))
      .Field("fishLaughTime", Own<F>(&FishAttrBase::fishLaughTime))
      .Field("FishHolderIndex", Own<F>(&FishAttrBase::FishHolderIndex))
      .Field("ObjName", Own<F>(&FishAttrBase::ObjName))
      .Field("TurnPostion", Own<F>(&FishAttrBase::TurnPostion))
      .Field("TurnRotaion", Own<F>(&FishAttrBase::TurnRotaion))
      .Method("StopSwim", &F::StopSwim)
      .Method("RecoverSwim", &F::RecoverSwim)
      .Method("DesFishOtherObj", [](F& f) { f.DesFishOtherObj(); })
      .Method("ResetFish", &F::ResetFish)
      .Method("SetBlood", &F::SetBlood)
      .Method("PlayHit", &F::PlayHit)
      .Method("PlayFishAnimation", &F::PlayFishAnimation)
      .Method("GetClipLength", lua::Static(&GetClipLength))
      .Field("tAni", &F::tAni);
}

}  // namespace

void RegisterFishLua(lua::Registry& r) {
  auto a3 = r.Class<FishAttr>("FishAttr");
  a3.Base<engine::Behaviour>().With(engine::core_lua::AsComponent<FishAttr>());
  CommonFishFields(a3);
  a3.Field("fishBody", &FishAttr::fishBody)
      .Field("BossEff", &FishAttr::BossEff)
      .Field("IsMeshBake", &FishAttr::IsMeshBake)
      .Method("TakeDamage", &FishAttr::TakeDamage)
      .Overloads("Die", [](FishAttr& f, int32_t uId) { f.Die(uId); },
                 [](FishAttr& f, int32_t uId, float t) { f.Die(uId, t); });
  auto a2 = r.Class<FishAttr2D>("FishAttr2D");
  a2.Base<engine::Behaviour>().With(engine::core_lua::AsComponent<FishAttr2D>());
  CommonFishFields(a2);
  a2.Field("isUpFish", Own<FishAttr2D>(&FishAttrBase::isUpFish))
      .Field("tAni_Shadow", &FishAttr2D::tAni_Shadow)
      .Method("TakeDamage", &FishAttr2D::TakeDamage)
      .Method("Die", &FishAttr2D::Die);
  r.Class<BulletTrigger>("BulletTrigger")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<BulletTrigger>())
      .Method("AddTriggerListener", [](BulletTrigger& b, const lua::LuaCallback& f) {
        if (f) b.SetLuaCallback(f);
      })
      .Property("TriggerCallback", [](const BulletTrigger& b) { return b.luaCallback; },
                [](BulletTrigger& b, const lua::LuaCallback& f) { b.SetLuaCallback(f); });
  r.Class<FishBoxParent>("FishBoxParent")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<FishBoxParent>())
      .Field("FishParent", &FishBoxParent::FishParent);
  r.Class<FishBoxParent2D>("FishBoxParent2D")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<FishBoxParent2D>())
      .Field("FishParent", &FishBoxParent2D::FishParent);
  RegisterList<FishAttr>(r, "List_FishAttr");
  RegisterList<FishAttr2D>(r, "List_FishAttr2D");
  RegisterManager<Fish3D>(r, "FishManager");
  RegisterManager<Fish2D>(r, "FishManager2D");
}

}  // namespace fish
