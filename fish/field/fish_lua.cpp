/*
 * Binds the fish, their hit boxes, the bullet trigger and the two managers to the script registry.
 * Two Traits carry reward records and the built-in lines across the border, each converted both on
 * the Lua stack (Get, Push) and through engine values (From, To). The 3D and 2D classes share
 * their binding templates, and what only one of them has is added beside the shared part. Tables
 * handed to the managers' spawn and move-out methods are unpacked here, so a malformed table is
 * met before the manager acts on it.
 */
#include "fish/field/fish_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "fish/field/fish_boxes.h"
#include "fish/field/fish_list.h"
#include "fish/field/fish_map.h"
#include "fish/field/fish_manager.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_model_lua.h"

namespace fish {
// The manager's built-in lines in the shape of their asset.
struct FishDataView {
  // Copied from and to the manager's FishData by the property below, so the struct itself holds
  // nothing between calls.
  std::vector<FishDataItem> AllFishList;
};
}  // namespace fish

// A reward record as scripts hold it (a decoded catalogue record): a table with `item_type`, a
// 32-bit integer, and `item_num`, a text (a number is taken as its text). The fish keep the
// records for the scripts and never read them.
namespace engine::lua {
// Get and Push work on raw stack slots, From and To on engine values. Both readers must accept the
// same field names, so a new field has to be added in all of Get, Push and From.
template <>
struct Traits<fish::rewardInfo> {
  using R = fish::rewardInfo;
  static constexpr const char* word = "table";
  // Looks at the type alone. A table with missing or wrong fields still matches and then fails in
  // Get, with a message that names the field.
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static R Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    // A negative index counts from the top and would point elsewhere after the first push below,
    // so it is made absolute: with 3 values on the stack, -1 becomes 3 + (-1) + 1 = 3.
    const int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    // The fields fetched below are not popped by hand; the scope covers the normal return and the
    // throws alike.
    StackScope keep(L);
    R r;
    lua_getfield(L, abs, "item_type");
    int32_t type = 0;
    const double d = lua_tonumber(L, -1);
    // lua_tonumber also converts numeric text and gives 0 for other types, so the type is tested
    // as well. The comparison back to double refuses fractions: no integer equals 2.5.
    if (lua_type(L, -1) != LUA_TNUMBER || !detail::ToInt(d, type) || double(type) != d)
      throw std::invalid_argument("rewardInfo.item_type is not a 32-bit integer");
    r.set_item_type(type);
    lua_getfield(L, abs, "item_num");
    const int t = lua_type(L, -1);
    if (t != LUA_TSTRING && t != LUA_TNUMBER) throw std::invalid_argument("rewardInfo.item_num is not a text");
    size_t n = 0;
    // lua_tolstring turns a number into text in place, but only in the stack slot; the field in
    // the script's table stays a number. The length is taken along so that zero bytes inside the
    // text survive.
    const char* text = lua_tolstring(L, -1, &n);
    r.set_item_num(std::string(text, n));
    return r;
  }
  // Builds a new table on each call, so a script that changes it does not change the record it
  // came from.
  static void Push(lua_State* L, const R& r) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, r.item_type());
    lua_setfield(L, -2, "item_type");
    lua_pushlstring(L, r.item_num().data(), r.item_num().size());
    lua_setfield(L, -2, "item_num");
  }
  // A host object scores without a look at what it holds; one that is not a reward record is
  // refused later, in From.
  static int Score(const Value& v) { return v.is<LuaTableRef>() || v.is<HostObject>() ? 2 : 0; }
  // Takes either a wrapped record, which is copied out, or a script table, which is read field by
  // field. Anything else, an empty table reference included, throws.
  static R From(const Value& v) {
    if (auto* h = v.get_if<HostObject>()) {
      if (auto* r = h->As<R>()) return *r;
    }
    auto* t = v.get_if<LuaTableRef>();
    if (!t || !*t) throw std::runtime_error("rewardInfo expected");
    R r;
    r.set_item_type(fish::RecordInt(*t, "item_type", "rewardInfo"));
    Value num = t->Get(std::string("item_num"));
    // A text is kept as it is; any other value goes through RecordInt and back to decimal, so 12
    // becomes "12".
    if (auto* s = num.get_if<std::string>()) r.set_item_num(*s);
    else r.set_item_num(std::to_string(fish::RecordInt(*t, "item_num", "rewardInfo")));
    return r;
  }
  // Wraps a copy, so the script's object lives on its own after the source record is gone.
  static Value To(const R& r) { return Value(HostObject::Of(std::make_shared<R>(r))); }
};

// The built-in lines asset as scripts see it: a table {AllFishList = {{id = n, road = text}, ...}},
// read as a copy and written whole. A missing road is the empty text.
template <>
struct Traits<fish::FishDataView> {
  using D = fish::FishDataView;
  static constexpr const char* word = "table";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  // Reads the whole list or throws; a half-read list never reaches the manager, because the
  // property setter runs on the finished result.
  static D Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    const int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    StackScope keep(L);
    D out;
    lua_getfield(L, abs, "AllFishList");
    // No list at all counts as an empty one, so assigning {} to FishData clears the built-in
    // lines.
    if (lua_isnil(L, -1)) return out;
    if (lua_type(L, -1) != LUA_TTABLE) throw std::invalid_argument("FishData.AllFishList is not a table");
    const int list = lua_gettop(L);
    // Lua arrays start at 1, and the first nil ends the list: entries at 1, 2 and 4 give two
    // lines, and the fourth is not seen.
    for (int k = 1;; ++k) {
      lua_rawgeti(L, list, k);
      if (lua_isnil(L, -1)) break;
      // Prefix for the messages below, so a bad third entry is reported as
      // FishData.AllFishList[3].
      const std::string where = "FishData.AllFishList[" + std::to_string(k) + "]";
      if (lua_type(L, -1) != LUA_TTABLE) throw std::invalid_argument(where + " is not a table");
      fish::FishDataItem item;
      lua_getfield(L, -1, "id");
      const double d = lua_tonumber(L, -1);
      if (lua_type(L, -1) != LUA_TNUMBER || !detail::ToInt(d, item.id) || double(item.id) != d)
        throw std::invalid_argument(where + ".id is not a 32-bit integer");
      // The id now lies on top, which puts the entry's table at -2.
      lua_getfield(L, -2, "road");
      if (lua_type(L, -1) == LUA_TSTRING) {
        size_t n = 0;
        const char* text = lua_tolstring(L, -1, &n);
        item.road.assign(text, n);
      } else if (!lua_isnil(L, -1)) {
        // Unlike item_num above, a number is not taken as text here.
        throw std::invalid_argument(where + ".road is not a text");
      }
      // Drops the road, the id and the entry's table. Without this the stack would grow by three
      // slots for every line in the list.
      lua_pop(L, 3);
      out.AllFishList.push_back(std::move(item));
    }
    return out;
  }
  static void Push(lua_State* L, const D& d) {
    lua_createtable(L, 0, 1);
    // The list is sized in advance from the vector. It stays at -2 while each entry is stored and
    // is itself stored in the outer table at the end.
    lua_createtable(L, static_cast<int>(d.AllFishList.size()), 0);
    for (size_t k = 0; k < d.AllFishList.size(); ++k) {
      const fish::FishDataItem& item = d.AllFishList[k];
      lua_createtable(L, 0, 2);
      lua_pushnumber(L, item.id);
      lua_setfield(L, -2, "id");
      lua_pushlstring(L, item.road.data(), item.road.size());
      lua_setfield(L, -2, "road");
      // Shifts the zero-based index to Lua's: element 0 goes to slot 1. The call also pops the
      // entry, leaving the list on top for the next round.
      lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
    lua_setfield(L, -2, "AllFishList");
  }
  // A plain table scores 0 here, although Get accepts one from the stack; on this route only a
  // wrapped FishDataView can be converted.
  static int Score(const Value& v) { return v.is<HostObject>() ? 2 : 0; }
  static D From(const Value& v) {
    if (auto* h = v.get_if<HostObject>()) {
      if (auto* d = h->As<D>()) return *d;
    }
    throw std::runtime_error("FishData expected");
  }
  static Value To(const D& d) { return Value(HostObject::Of(std::make_shared<D>(d))); }
};
}  // namespace engine::lua

namespace fish {
namespace {

namespace lua = engine::lua;

// Argument check for TouchThePos: its two arguments stand in for out values, the handler does not
// read them, and so whatever the script passes is accepted.
bool AnyValue(lua_State*, int) { return true; }

// The array part of a script table, in order.
lua::ValueList ArrayPart(const lua::LuaTableRef& t) {
  // The caller decides what the throw means: MakerFishsFormLua logs it and gives up,
  // thisFishListFastMoveOut lets it go on to the script call.
  if (!t) throw std::invalid_argument("a table is expected");
  lua::ValueList out;
  // Stops at the first nil, so entries behind a gap are left out.
  for (int64_t i = 1;; ++i) {
    lua::Value v = t.Get(i);
    if (v.is_nil()) break;
    out.push_back(std::move(v));
  }
  return out;
}

// MakerFishs with the id list and the road as the record tables scripts hold. The road's points
// are those of its roadID in the fish model's line table, as for the room records (scripts add
// roads of their own with InitFishLine); the award list is taken and, as everywhere, not read.
template <class V>
void MakerFishsFromScript(FishManagerT<V>& m, float fishTime, const std::string& fishType, int32_t index,
                          const lua::LuaTableRef& ids, int32_t blood, float delay, const lua::LuaTableRef& road,
                          bool init) {
  // Both tables are tested before either is read, so the message names the argument that is wrong.
  if (!ids) throw std::invalid_argument("fishId_Lish is not a table");
  if (!road) throw std::invalid_argument("road is not a table");
  const int32_t roadId = RecordInt(road, "roadID", "road");
  std::vector<protos::fishproto::fishIdInfo> list = FishIdRecords(ids, "fishId_Lish");
  auto* model = FishModelT<V>::Instance.get();
  // A missing model or line table leaves the points null. MakerFishs only logs that and goes on,
  // whereas MakerFishsFormLua refuses a road without points.
  SharedPoints points = model && model->fishlineMgr ? model->fishlineMgr->getfishPoint(roadId) : nullptr;
  // The template index is passed on unchecked; the line spawner tests it when the first fish is
  // due.
  m.MakerFishs(fishTime, fishType, index, list, blood, delay, {roadId, points}, init);
}

// One binding serves both managers: V picks the manager and its fish type, and name is the class
// name the scripts use.
template <class V>
void RegisterManager(lua::Registry& r, const char* name) {
  using M = FishManagerT<V>;
  using F = FishOf<V>;
  auto c = r.Class<M>(name);
  // Instance is read anew at each access, so scripts see the current manager and not the one
  // present at registration.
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
      .Property("FishData", [](const M& m) { return FishDataView{m.FishData}; },
                [](M& m, const FishDataView& d) { m.FishData = d.AllFishList; })
      .Method("CreatesFishHolders", &M::CreatesFishHolders)
      .Method("TurnFishHolder", &M::TurnFishHolder)
      .Method("MakerFishsFormLua",
              [](M& m, float fishTime, const std::string& fishType, int32_t index, const lua::LuaTableRef& ids,
                 int32_t blood, float delay, int32_t roadId) {
                // Only the unpacking needs a catch here, since the manager's own method logs its
                // exceptions. A bad id table therefore ends the call with a log line and no script
                // error.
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
      .Overloads("MakerFishs",
                 [](M& m, float fishTime, const std::string& fishType, int32_t index, const lua::LuaTableRef& ids,
                    int32_t blood, float delay, const lua::LuaTableRef& road, const lua::Value&) {
                   // The short form has no catch-up: fish that are already due come out one per
                   // frame from the line's Update.
                   MakerFishsFromScript(m, fishTime, fishType, index, ids, blood, delay, road, false);
                 },
                 [](M& m, float fishTime, const std::string& fishType, int32_t index, const lua::LuaTableRef& ids,
                    int32_t blood, float delay, const lua::LuaTableRef& road, const lua::Value&, bool init) {
                   MakerFishsFromScript(m, fishTime, fishType, index, ids, blood, delay, road, init);
                 })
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
      .Method("GetTouchCount", &M::GetTouchCount)
      .Method("FingerTouchTheFish", &M::FingerTouchTheFish)
      // The two out values of the aiming point come back as the second and third results.
      .Manual(
          "TouchThePos",
          [](lua::ManualCall& c) {
            // A manual call has to fetch and test its own object.
            M* m = c.Self<M>();
            if (!m) throw lua::ScriptError("attempt to index TouchThePos on a nil value");
            engine::Vector3 p;
            try {
              p = m->TouchThePos();
            } catch (const std::runtime_error& e) {
              // A failure in the manager is passed on as a script error with the same text.
              throw lua::ScriptError(e.what());
            }
            // The number of pushes must agree with c.ret below.
            lua_pushnumber(c.L, p.x);
            lua_pushnumber(c.L, p.y);
            lua_pushnumber(c.L, p.z);
            c.ret = 3;
          },
          false, {{&AnyValue, &AnyValue}})
      // The registry itself, keyed by fish id; assigning a map replaces the registry's entries
      // (nil is refused: the manager always has its registry).
      .Property("FishList", [](M& m) { return std::make_shared<FishMapT<V>>(&m); },
                [](M& m, const std::shared_ptr<FishMapT<V>>& other) {
                  if (!other) throw std::invalid_argument("FishList cannot be nil");
                  FishMapT<V>(&m).Assign(*other);
                });
  // Bound for 3D alone, where the manager builds the depth holders this method moves fish between
  // once the lines are loaded.
  if constexpr (V::is3D) c.Method("SeparateTheFishSingle", &M::SeparateTheFishSingle);
}

// A member of the shared base, seen as one of F.
template <class F, class M>
M F::*Own(M FishAttrBase::*p) {
  // A pointer to a base member converts to one of the derived class by itself. The step is spelled
  // out because the address of a base member has the base's type, while the class builder works on
  // F.
  return p;
}

// Holds what FishAttr and FishAttr2D have in common. Base members go through Own; the ones taken
// as &F:: are looked up in the concrete fish, so their types may differ between the two.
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
      .Field("FishObj", Own<F>(&FishAttrBase::FishObj))
      .Field("rewards", Own<F>(&FishAttrBase::rewards))
      .Field("AllBox", Own<F>(&FishAttrBase::AllBox))
      .Field("TargetTrans", Own<F>(&FishAttrBase::TargetTrans))
      .Field("SkinmeshRenderer", &F::SkinmeshRenderer)
      .Field("tAnima", &F::tAnima)
      .Field("IsMeshBake", &F::IsMeshBake)
      .Overloads("SetFishWikiStatus", [](F& f) { f.SetFishWikiStatus(); },
                 [](F& f, int32_t layer) { f.SetFishWikiStatus(layer); })
      .Method("InitMessagePos", &F::InitMessagePos)
      .Method("SetFishTalk", &F::SetFishTalk)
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

// The fish classes come before the managers, whose methods take and return them. The shared fields
// go in first, then what only the one kind exposes.
void RegisterFishLua(lua::Registry& r) {
  auto a3 = r.Class<FishAttr>("FishAttr");
  a3.Base<engine::Behaviour>().With(engine::core_lua::AsComponent<FishAttr>());
  CommonFishFields(a3);
  // Die has two forms because a member pointer cannot carry a C++ default argument; the short form
  // calls Die(uId) and lets C++ fill in the time.
  a3.Field("fishBody", &FishAttr::fishBody)
      .Field("BossEff", &FishAttr::BossEff)
      .Field("CallFishMaterial", &FishAttr::CallFishMaterial)
      .Method("TakeDamage", &FishAttr::TakeDamage)
      .Overloads("Die", [](FishAttr& f, int32_t uId) { f.Die(uId); },
                 [](FishAttr& f, int32_t uId, float t) { f.Die(uId, t); });
  auto a2 = r.Class<FishAttr2D>("FishAttr2D");
  a2.Base<engine::Behaviour>().With(engine::core_lua::AsComponent<FishAttr2D>());
  CommonFishFields(a2);
  // isUpFish lies in the shared base but is exposed for 2D only; the spawner also consults it for
  // 2D fish alone, to decide whether a fish turns along its road.
  a2.Field("isUpFish", Own<FishAttr2D>(&FishAttrBase::isUpFish))
      .Field("tAni_Shadow", &FishAttr2D::tAni_Shadow)
      .Method("TakeDamage", &FishAttr2D::TakeDamage)
      .Method("Die", &FishAttr2D::Die);
  r.Class<BulletTrigger>("BulletTrigger")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<BulletTrigger>())
      .Method("AddTriggerListener", [](BulletTrigger& b, const lua::LuaCallback& f) {
        // An empty function is ignored here, so a listener cannot be cleared this way. Assigning
        // TriggerCallback hands on an empty one too.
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
  RegisterManager<Fish3D>(r, "FishManager");
  RegisterManager<Fish2D>(r, "FishManager2D");
}

}  // namespace fish
