-- What the demo does once the scripts start: it reads the copied content, talks JSON and
-- protocol buffers and loads a few assets, logging each step.

local cjson = require "cjson"
local Intro = {}

local function step(text) print("Demo: " .. text) end

local function try(name, fn)
  local ok, err = pcall(fn)
  if not ok then step(name .. " failed: " .. tostring(err)) end
end

function Intro.Start()
  local S = Skelvarn
  try("manager lookup", function()
    local gm = S.LuaHelper.GetGameManager()
    step(string.format("the content copy named %d files", gm.maxFileNumber))
  end)
  try("JSON", function()
    local text = cjson.encode({ game = "fish", rooms = { 1, 2, 3 } })
    local back = cjson.decode(text)
    step("JSON round trip of " .. #back.rooms .. " rooms")
  end)
  try("protocol buffers", function()
    local pb = require "pb"
    local bytes = S.Util.ReadBytes(S.Util.DataPath .. "proto/fishproto.pb")
    assert(bytes, "proto/fishproto.pb was not copied")
    assert(pb.load(bytes), "pb.load refused the catalogue")
    local wire = pb.encode("protos.fishproto.vect3", { x = 1.5, y = -2, z = 0 })
    local point = pb.decode("protos.fishproto.vect3", wire)
    step(string.format("catalogue loaded; a record went %d bytes and back (x = %.1f)", #wire, point.x))
  end)
  try("host resolution", function()
    local dns = S.LuaHelper.GetDnsService()
    step("DnsService resolves 127.0.0.1 to " .. tostring(dns:ParseIpFromHost("127.0.0.1")))
  end)
  try("assets", function()
    local res = S.LuaHelper.GetResManager()
    res:Initialize()  -- the Component module's dependency manifest
    local tex = res:LoadAssetTexture("Component/Textures/logo.png")
    local panel = res:LoadTemplate("Component/UI/LoadingPanel")
    step("assets loaded: " .. tostring(tex) .. ", " .. tostring(panel))
  end)
end

function Intro.Quit()
  Skelvarn.Util.QuitGame()
end

return Intro
