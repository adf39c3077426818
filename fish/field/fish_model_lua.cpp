/*
 * Binds the 3D and 2D fish models and the line table class to the script registry, and converts
 * the record tables that scripts assign into catalogue records. The readers build on one another:
 * Number accepts the forms a value may take, RecordInt narrows it to 32 bits, EachEntry walks a
 * list, and RoomRecords nests them for a whole reply. Each reader extends a path string, so an
 * error deep in a nested table still names the exact entry. Conversion happens when a script
 * assigns roomFishs, and the model is touched only after it has succeeded.
 */
#include "fish/field/fish_model_lua.h"

#include "engine/lua/bind.h"
#include "engine/ui/text.h"
#include "fish/field/fish_model.h"
#include "fish/field/fish_tweens.h"
#include "fish/number_text.h"

namespace fish {
namespace {

namespace lua = engine::lua;

// A number field of a record table, given as a number or a numeric text.
double Number(const lua::LuaTableRef& t, const char* key, const std::string& where) {
  lua::Value v = t.Get(std::string(key));
  // Integers and doubles are separate alternatives of the Lua value, so both are tried before
  // text. An integer above 2^53 may be rounded here, which does no harm to RecordInt because its
  // range is far smaller.
  if (auto* i = std::get_if<int64_t>(&v.v)) return double(*i);
  if (auto* d = std::get_if<double>(&v.v)) return *d;
  if (auto* s = std::get_if<std::string>(&v.v)) {
    if (auto f = ParseFloat(*s)) return *f;
  }
  // A missing field, a boolean and an unparsable text all end here. With where = "roomFishs[2]"
  // and key "fishTime" the message begins "roomFishs[2].fishTime".
  throw std::invalid_argument(where + "." + key + " is not a number");
}

}  // namespace

int32_t RecordInt(const lua::LuaTableRef& t, const char* key, const std::string& where) {
  double d = Number(t, key, where);
  // The range test is negated so that NaN fails it too, and it comes before the int64_t cast,
  // which is undefined for values that do not fit. The cast then finds fractions: 3.0 passes,
  // while 3.5 becomes 3 and is rejected.
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(int64_t(d)))
    throw std::invalid_argument(where + "." + key + " is not a 32-bit integer");
  return int32_t(d);
}

namespace {

int32_t Int(const lua::LuaTableRef& t, const char* key, const std::string& where) { return RecordInt(t, key, where); }

// Nil throws as well, so callers test is_nil() first wherever the table is optional.
lua::LuaTableRef Table(const lua::Value& v, const std::string& where) {
  auto* t = std::get_if<lua::LuaTableRef>(&v.v);
  if (!t) throw std::invalid_argument(where + " is not a table");
  return *t;
}

template <class F>
void EachEntry(const lua::LuaTableRef& t, const std::string& where, F&& f) {
  // Lua lists start at 1 and the walk ends at the first nil, so entries after a gap are not read:
  // {a, nil, c} yields a alone. An entry that is not a table throws.
  for (int64_t i = 1;; ++i) {
    lua::Value v = t.Get(i);
    if (v.is_nil()) break;
    f(Table(v, where + "[" + std::to_string(i) + "]"), where + "[" + std::to_string(i) + "]");
  }
}

}  // namespace

std::vector<fishIdInfo> FishIdRecords(const lua::LuaTableRef& list, const std::string& where) {
  std::vector<fishIdInfo> out;
  EachEntry(list, where, [&](const lua::LuaTableRef& e, const std::string& we) {
    // The reference stays valid while the record is filled because nothing else is appended during
    // the callback. If a field throws, the local list is dropped and the caller gets no partial
    // result.
    fishIdInfo& id = out.emplace_back();
    id.set_fishid(Int(e, "fishId", we));
    id.set_fishalive(Int(e, "fishAlive", we));
  });
  return out;
}

namespace {

// The room entry reply's fish lines as the scripts hold them (decoded record tables) into
// catalogue records. All or nothing: a bad record leaves the model's list as it was.
std::vector<onRoomFishOut> RoomRecords(const lua::LuaTableRef& list) {
  std::vector<onRoomFishOut> out;
  // An empty table reference gives an empty list, so assigning one clears the model's records.
  if (!list) return out;
  EachEntry(list, "roomFishs", [&](const lua::LuaTableRef& t, const std::string& w) {
    onRoomFishOut r;
    r.set_fishtime(float(Number(t, "fishTime", w)));
    // Unlike the numeric fields, the type has no conversion: a number here is an error, even one
    // that could be written as text.
    lua::Value type = t.Get(std::string("fishType"));
    auto* s = std::get_if<std::string>(&type.v);
    if (!s) throw std::invalid_argument(w + ".fishType is not a text");
    r.set_fishtype(*s);
    r.set_fishblood(Int(t, "fishBlood", w));
    r.set_delaytime(float(Number(t, "delayTime", w)));
    // The road table is required; a record without it throws, whereas is_call, fishIdList and
    // itemInfos below may be absent.
    lua::LuaTableRef road = Table(t.Get(std::string("road")), w + ".road");
    r.mutable_road()->set_roadid(Int(road, "roadID", w + ".road"));
    // Set only when the script gave it, so an absent is_call leaves the record's own default.
    if (!t.Get(std::string("is_call")).is_nil()) r.set_is_call(Int(t, "is_call", w));
    lua::Value ids = t.Get(std::string("fishIdList"));
    if (!ids.is_nil())
      for (auto& id : FishIdRecords(Table(ids, w + ".fishIdList"), w + ".fishIdList")) *r.add_fishidlist() = id;
    lua::Value items = t.Get(std::string("itemInfos"));
    if (!items.is_nil())
      EachEntry(Table(items, w + ".itemInfos"), w + ".itemInfos", [&](const lua::LuaTableRef& e, const std::string& we) {
        auto* item = r.add_iteminfos();
        item->set_fishidx(Int(e, "fishIdx", we));
        lua::Value rewards = e.Get(std::string("rewards"));
        if (!rewards.is_nil())
          EachEntry(Table(rewards, we + ".rewards"), we + ".rewards", [&](const lua::LuaTableRef& rw, const std::string& wr) {
            auto* reward = item->add_rewards();
            reward->set_item_type(Int(rw, "item_type", wr));
            // The amount is kept as text. A text value is stored unchanged without a numeric
            // check; otherwise it must be a 32-bit integer, so 25 becomes "25" while 2.5 or nil
            // throws.
            lua::Value num = rw.Get(std::string("item_num"));
            if (auto* n = std::get_if<std::string>(&num.v)) reward->set_item_num(*n);
            else reward->set_item_num(std::to_string(Int(rw, "item_num", wr)));
          });
      });
    out.push_back(std::move(r));
  });
  return out;
}

// One member list serves both variants, so a member added here reaches the two script classes
// together. The three loaders are wrapped because their result has to go to StartRoutine instead
// of back to the script, and assetDir has no setter.
template <class V>
void RegisterModel(engine::lua::Registry& r, const char* name) {
  using M = FishModelT<V>;
  r.Class<M>(name)
      .template Base<engine::Behaviour>()
      .Method("Awake", &M::Awake)
      .Method("Init", &M::Init)
      .Method("StartLoadTestFishLine", &M::StartLoadTestFishLine)
      .Method("AppContentPath", engine::lua::Static(&M::AppContentPath))
      .Method("TweenColor", [](M&, engine::ui::Text* text, engine::Color color, float time) {
        TweenTextColor(text, color, time);
      })
      .Method("TweenPath", [](M&, engine::Transform* t, float x1, float x2, float y1, float y2, float time,
                              const lua::LuaCallback& callBack) {
        // An empty callback leaves `done` empty, and TweenPathMove then attaches no completion.
        // Otherwise the lambda holds its own copy, since the move ends long after this call has
        // returned.
        std::function<void()> done;
        if (callBack) done = [callBack] { callBack.Call(); };
        TweenPathMove(t, x1, x2, y1, y2, time, std::move(done));
      })
      .Field("fishlineMgr", &M::fishlineMgr)
      .Property("roomTime", &M::roomTime, &M::set_roomTime)
      .Field("userId", &M::userId)
      .Field("isChangeWave", &M::isChangeWave)
      .Field("LoadFishLineCallBack", &M::LoadFishLineCallBack)
      .Field("FishDieToFindTarget", &M::FishDieToFindTarget)
      .Field("RecoverTarget", &M::RecoverTarget)
      .Field("HeBoomDown", &M::HeBoomDown)
      .Property("assetDir", &M::assetDir)
      .Property("roomFishs", [](const M& m) { return m.roomFishsTable; },
                [](M& m, const lua::LuaTableRef& t) {
                  // Conversion comes first because it can throw; in that case both the records and
                  // the table handed back by the getter stay as they were and still agree.
                  m.roomFishs = RoomRecords(t);
                  m.roomFishsTable = t;
                })
      .Method("LoadFishOutLine", [](M& m) { m.StartRoutine(m.LoadFishOutLine()); })
      .Method("LoadFishData", [](M& m) { m.StartRoutine(m.LoadFishData()); })
      .Method("LoadTestFishLine", [](M& m) { m.StartRoutine(m.LoadTestFishLine()); })
      .StaticProperty("Instance", [] { return M::Instance.get(); });
}

}  // namespace

void RegisterFishModelLua(engine::lua::Registry& r) {
  // The two forms differ in argument count: two arguments for a bare road, nine for a full line
  // entry.
  r.Class<FishOutLine>("FishOutLine")
      .Overloads("InitFishLine",
                 [](FishOutLine& t, int32_t id, const std::string& road) { t.InitFishLine(id, road); },
                 [](FishOutLine& t, int32_t id, const std::string& road, const std::string& fishType,
                    const std::string& delayTime, const std::string& fishCount, const std::string& roomId,
                    const std::string& waveId, const std::string& callNum, const std::string& fishTime) {
                   t.InitFishLine(id, road, fishType, delayTime, fishCount, roomId, waveId, callNum, fishTime);
                 });
  RegisterModel<Fish3D>(r, "FishModel");
  RegisterModel<Fish2D>(r, "FishModel2D");
}

}  // namespace fish
