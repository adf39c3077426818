-- The demo room: logs in to the server named by AppInfoCfg.webIp ("127.0.0.1:port"), joins a
-- room, swims the fish the server sends out along their roads on the fish engine, fires at the
-- fish a touch on the screen lands on, takes the hit and a roulette roll, fetches one file over
-- HTTP and quits. Each step logs one "Room:" line.
--
-- A WebSocket binary frame carries one catalogue message: one byte with the length of the
-- message name, the name, then the message bytes.

local Room = {}

local pb = require "pb"
local Roulette = require "Demo/Roulette"
local S = Skelvarn
local CATALOGUE = "protos.fishproto."
-- Waits for the server in wall-clock seconds: with fixed-length frames, script time runs far
-- ahead of the network.
local ANSWER_SECONDS = 20

local ws
local drain  -- a framed TCP client, used only to drain the message queue each frame
local address
local active = false
local lastAnswer = 0  -- os.time() of the last message or of the connection start
local fish = {}  -- fish id -> { type, road }
local target

-- The fish field: a main camera looking at the field (one world unit a screen pixel, the
-- field's origin in the middle of the screen), the pool front, the 3D fish manager with the
-- package's fish templates and line object, and the roads of the package's line table.
local FISH_TEMPLATES = { "Component/Fish/Shark", "Component/Fish/Turtle" }  -- letter c, 0 and 1
local FISH_LINE = "Component/Fish/FishLine"
local WATCH_FRAMES = 90  -- frames a fish of the room entry is followed before it is reported
local manager
local linesLoaded = false
local watch  -- { id, road, frames } of the fish followed after the room entry
local touching = false  -- a touch seen on the frame before
local awaitingTouch = false  -- the target is in the field; the next touch aims

local function step(text) print("Room: " .. text) end

local function finish(text)
  if not active then return end
  active = false
  step(text)
  if ws then ws:Destroy() end
  S.Util.QuitGame()
end

local function send(name, fields)
  local body = pb.encode(CATALOGUE .. name, fields)
  ws:SendBytes(string.char(#name) .. name .. body, 2)
end

local function addFish(out)
  local id = out.fishIdList and out.fishIdList[1] and out.fishIdList[1].fishId or 0
  local road = out.road and out.road.roadID or 0
  fish[id] = { type = out.fishType, road = road }
  step(string.format("fish %d (%s) comes out on road %d", id, tostring(out.fishType), road))
  return id
end

local function buildField()
  local res = S.LuaHelper.GetResManager()
  res:Initialize()
  local camera = Engine.SceneObject.New("FishCamera")
  camera.tag = "MainCamera"
  camera.transform.position = Engine.Vector3.New(0, 0, -10000)
  local cam = camera:AddComponent("Camera")
  cam.orthographic = true
  cam.orthographicSize = Engine.Screen.height / 2
  cam.farClipPlane = 20000
  local pool = Engine.SceneObject.New("FishPool")
  pool:AddComponent("SpawnPool")
  pool:AddComponent("PoolCtrl")
  local holder = Engine.SceneObject.New("FishManager")
  holder:SetActive(false)  -- the manager wakes once its templates are set
  manager = holder:AddComponent("FishManager")
  local fishHolder = Engine.SceneObject.New("fishHolder")
  fishHolder.transform:SetParent(holder.transform, false)
  local lineHolder = Engine.SceneObject.New("fishLineHolder")
  lineHolder.transform:SetParent(holder.transform, false)
  manager.fishHolder = fishHolder.transform
  manager.fishLineHolder = lineHolder.transform
  local templates = {}
  for i, name in ipairs(FISH_TEMPLATES) do
    templates[i] = assert(res:LoadTemplateOnly(name), name .. " is not in the package").sceneObject
  end
  manager.fishTemplate_c = templates
  manager.FishLine = assert(res:LoadTemplateOnly(FISH_LINE), FISH_LINE .. " is not in the package").sceneObject
  holder:SetActive(true)
  -- The roads: the package's line table, read by the fish model.
  local model = FishModel.Instance
  model.LoadFishLineCallBack = function() linesLoaded = true end
  model:LoadFishOutLine()
  return #templates
end

local function fishName(id)
  local o = manager:getFishByFishId(id)
  return o and o:GetComponent("FishAttr").ObjName or "?"
end

-- Where the followed fish is, once it has swum WATCH_FRAMES frames; the room goes on then.
local function followFish()
  if not watch then return end
  watch.frames = watch.frames + 1
  if watch.frames < WATCH_FRAMES then return end
  local o = manager:getFishByFishId(watch.id)
  local w = watch
  watch = nil
  if not o then
    step(string.format("fish %d left the field before %d frames", w.id, WATCH_FRAMES))
  else
    local p = o.transform.position
    step(string.format("fish %d (%s) swam along road %d to (%.1f, %.1f) in %d frames", w.id, fishName(w.id),
                       w.road, p.x, p.y, WATCH_FRAMES))
  end
  send("gameScenceInitOK", { roomId = w.room })
end

-- A touch on the screen, as a player aims: the fish under it is the one fired at.
local function pollTouch()
  local down = manager:GetTouchCount() > 0
  local began = down and not touching
  touching = down
  if not began or not awaitingTouch then return end
  local x, y = manager:TouchThePos(0, 0)
  local hit = manager:FingerTouchTheFish()
  local box = hit and hit:GetComponent("FishBoxParent")
  local found = box and box.FishParent
  if not found then
    step(string.format("the touch at (%.1f, %.1f) found no fish", x, y))
    return
  end
  awaitingTouch = false
  lastAnswer = os.time()
  local p = found.transform.position
  step(string.format("the touch at (%.1f, %.1f) found fish %d (%s), which is at (%.1f, %.1f)", x, y, found.fishId,
                     found.ObjName, p.x, p.y))
  send("playerFire", { fireType = 1, fireLevel = 1, fireGold = 10, angle = 0, aimFishId = found.fishId,
                       fireStatus = 0, fireIndex = 1 })
  step(string.format("fired at fish %d", found.fishId))
end

local handlers = {}

function handlers.loginResult(m)
  step(string.format("logged in as user %d (%s)", m.userId, m.message))
  send("joinRoom", { roomId = 7001 })
end

function handlers.joinRoomResult(m)
  local outs = m.roomFishs or {}
  step(string.format("joined room %d, seat %d, %d fish in the room", m.roomId, m.seatId, #outs))
  for _, out in ipairs(outs) do addFish(out) end
  -- The room entry's fish lines go to the fish engine, which swims them on the room clock.
  FishModel.Instance.roomFishs = outs
  manager:initRoomFish()
  local first = outs[1]
  if first then
    watch = { id = first.fishIdList[1].fishId, road = first.road.roadID, frames = 0, room = m.roomId }
  else
    send("gameScenceInitOK", { roomId = m.roomId })
  end
end

function handlers.onRoomFishOut(m)
  target = addFish(m)
  local letter, index = tostring(m.fishType):match("^(%a)_(%d+)$")
  manager:MakerFishs(m.fishTime, letter or "", tonumber(index) or 0, m.fishIdList or {}, m.fishBlood,
                     m.delayTime, m.road, m.itemInfos or {})
  awaitingTouch = true
  step(string.format("fish %d is due at room clock %.0f ms (now %.0f ms); waiting for a touch on the screen", target,
                     m.fishTime, FishModel.Instance.roomTime))
end

function handlers.playerGetFishResult(m)
  local got = m.getFish or {}
  step(string.format("hit: fish %d caught by user %d, %d exp", got.fishId or 0, got.userId or 0, got.exp or 0))
  local caughtFish = manager:getFishByFishId(got.fishId or 0)
  if caughtFish then
    manager:removeFish(caughtFish:GetComponent("FishAttr"))
    step(string.format("fish %d taken out of the field, %d left", got.fishId, manager.CurFishNum))
  end
  -- The catch: the caught fish rises on a tween; the roulette roll follows when it ends.
  local ok, err = pcall(function()
    local caught = Engine.SceneObject.New("caught fish " .. tostring(got.fishId))
    LuaTween.LocalMoveTo(caught.transform, Engine.Vector3.New(0, 2, 0), 0.5)
      :OnComplete(function()
        local p = caught.transform.localPosition
        step(string.format("catch tween ended: the fish rose to y = %.1f", p.y))
        Room.PlayCatchEffect(got.fishId or 0)
      end)
      :Play()
  end)
  if not ok then
    step("the catch tween could not run (" .. tostring(err) .. ")")
    send("getLotteryReward", { lotteryType = 1 })
  end
end

local CATCH_EFFECT = "Component/Effects/CatchSplash"

-- The catch effect from the package, played by the effect manager; the roulette follows its end.
function Room.PlayCatchEffect(fishId)
  local function roulette()
    lastAnswer = os.time()
    send("getLotteryReward", { lotteryType = 1 })
  end
  local ok, err = pcall(function()
    AnimatorManager.inst:PlayEffect(CATCH_EFFECT,
      function(root) step(string.format("catch effect %s (%s) plays over fish %d", CATCH_EFFECT, root.name, fishId)) end,
      function(root)
        step(string.format("catch effect %s ended", root.name))
        roulette()
      end, 0)
  end)
  if not ok then
    step("the catch effect could not play (" .. tostring(err) .. ")")
    roulette()
  end
end

-- A granted result (0) names the pocket in its reward's item type; the wheel rolls the ball there.
function handlers.getLotteryRewardResult(m)
  local pocket = m.rewards and m.rewards.item_type
  step(string.format("roulette roll: %s, pocket %s", tostring(m.message), tostring(pocket)))
  if m.result ~= 0 or pocket == nil then
    step(string.format("no local roll: the result is %s with %s", tostring(m.result), pocket and "a pocket" or "no pocket"))
    Room.Download()
    return
  end
  Roulette.Roll(pocket, step, function()
    lastAnswer = os.time()
    Room.Download()
  end)
end

local download  -- the HTTP request of the last step, polled each frame

function Room.Download()
  local url = "http://" .. address .. "/demo-note.txt"
  if Skelvarn == nil or Skelvarn.WebHttp == nil then
    finish("HTTP requests are not in this build: " .. url .. " is skipped; done, quitting")
    return
  end
  download = Skelvarn.WebHttp.New(url)
  download:SendWebRequest()
  step("downloading " .. url)
end

local function pollDownload()
  if not download or not download.isDone then return end
  local req = download
  download = nil
  lastAnswer = os.time()
  if req.responseCode ~= 200 then
    finish(string.format("download failed (%s %s); quitting", tostring(req.responseCode), tostring(req.error)))
    return
  end
  local text = req.text or ""
  step(string.format("downloaded %d bytes: %s", #text, (text:gsub("%s+$", ""))))
  req:Dispose()
  finish("done, quitting")
end

-- Queued posts of the client (see CsLinkLua/Message).
function OnRoomStateSocketReceieveMessage(_, code)
  if code == 0 then
    step("connected to " .. address)
    send("login", { username = "demo" })
  elseif active then
    finish("connection ended with code " .. tostring(code) .. "; quitting")
  end
end

function OnRoomMsgSocketReceieveMessage(_, opcode, bytes)
  if opcode ~= 2 or type(bytes) ~= "string" or #bytes < 1 then return end
  local n = bytes:byte(1)
  local name = bytes:sub(2, 1 + n)
  local ok, m = pcall(pb.decode, CATALOGUE .. name, bytes:sub(2 + n))
  if not ok or not handlers[name] then
    step("unexpected message " .. name)
    return
  end
  lastAnswer = os.time()
  handlers[name](m)
end

-- True when the room runs (a server address is set); the caller then leaves quitting to it.
function Room.Start()
  address = S.AppInfoCfg.webIp
  if address == nil or address == "" then
    step("no server address (AppInfoCfg.webIp); the room is skipped")
    return false
  end
  local bytes = S.Util.ReadBytes(S.Util.DataPath .. "proto/fishproto.pb")
  if not bytes or not pb.load(bytes) then
    step("the catalogue could not be loaded; the room is skipped")
    return false
  end
  local ok, n = pcall(buildField)
  if not ok then
    step("the fish field could not be built (" .. tostring(n) .. "); the room is skipped")
    return false
  end
  step(string.format("fish field ready: %d fish templates, camera %dx%d", n, Engine.Screen.width, Engine.Screen.height))
  lastAnswer = os.time()
  active = true
  return true
end

-- Connects on the first frame after lua_load: the client's posts are handed to the scripts
-- only once lua_load has returned.
local function connect()
  ws = ZelWebsocket.New("ws://" .. address .. "/room", "RoomMsg", "RoomState", {})
  ws:StartConnect()
  drain = SocketHelper.New()
  step("connecting to " .. address)
end

function Room.Update()
  if not active then return end
  if not ws then
    if not linesLoaded then  -- the roads come first
      if os.time() - lastAnswer > ANSWER_SECONDS then finish("the fish line table did not load; quitting") end
      return
    end
    step("fish line table loaded")
    lastAnswer = os.time()
    connect()
  end
  drain:NotifyClientToReceieveData()  -- the client's posts reach the handlers above
  followFish()
  pollTouch()
  if awaitingTouch then lastAnswer = os.time() end  -- the wait is for the player, not the server
  pollDownload()
  if active and os.time() - lastAnswer > ANSWER_SECONDS then finish("no answer from the server in " .. ANSWER_SECONDS .. " s; quitting") end
end

return Room
