-- One local roll of the physics roulette on the demo wheel (Component/Roulette/DemoWheel): the
-- ball circles the track, slows, is released at the jump marker, falls onto the pockets and is
-- steered into the pocket the server's result named. The wheel's `rotateEndCall` ends the roll;
-- the pocket is then read from where the ball lies among the wheel's pocket floors.

local Roulette = {}

local WHEEL = "Component/Roulette/DemoWheel"
local DIRECTION = 1
-- The presets of the demo wheel; a roll's type is its index (0 for turning 1, 1 for turning -1).
-- The marker stands ahead of the target by the angle the ball travels between its release and
-- its fall onto the pockets, so it lands two pockets before the target comes round to it.
local PRESETS = {
  { memo = "demo wheel, turning 1", eulerAngleOffset = 52 },
  { memo = "demo wheel, turning -1", eulerAngleOffset = 305 },
}
-- The wheel's objects stand on a layer of their own, which touches no other layer: other
-- colliders of the room (the fish's hit boxes) neither push the ball nor trigger its pockets.
local LAYER = 8
local QUICK_SECONDS = 1.2  -- one lap of the quick phase, then the ball slows
local END_SECONDS = 30     -- script time after which a roll that has not ended is given up

-- The presets as the wheel reads them.
function Roulette.Presets()
  local data = RotateData.New()
  local list = {}
  for i, p in ipairs(PRESETS) do
    local item = RotateDataItem.New()
    item.memo = p.memo
    item.heightLimit = 0.21
    item.distanceCountLimit = 300
    item.eulerAngleOffset = p.eulerAngleOffset
    list[i] = item
  end
  data.AllDataList = list
  return data
end

-- Readies the wheel's roll: its presets, no sound, its layer kept apart.
function Roulette.Prepare(roll)
  roll.rotateData = Roulette.Presets()
  roll:SetSound(true)  -- the demo package carries no roulette clips
  for layer = 0, 31 do
    if layer ~= LAYER then Engine.Physics.IgnoreLayerCollision(LAYER, layer) end
  end
end

-- The number of the pocket whose floor holds the ball, and that floor's name; nil if none does.
-- Names are read from the objects: a transform keeps the name it was made with.
function Roulette.PocketOf(ball, wheel)
  require "Engine.BoxCollider"
  local at = ball.transform.position
  local pockets = wheel:Find("RotateTable/win_zone_triggers")
  for i = 0, pockets.childCount - 1 do
    local pocket = pockets:GetChild(i)
    local number = tonumber(string.match(pocket.sceneObject.name, "^p_num_(%d+)$"))
    local floor = number and pocket:GetChild(0)
    local box = floor and floor:GetComponent("BoxCollider")
    if box then
      local p = floor:InverseTransformPoint(at)
      if math.abs(p.x) <= box.size.x / 2 and math.abs(p.z) <= box.size.z / 2 then return number, floor.sceneObject.name end
    end
  end
  return nil
end

-- Rolls the ball into pocket `number`; `log` gets one line at the start and one at the end,
-- `done` is called once when the roll has ended (or could not run).
function Roulette.Roll(number, log, done)
  local finished = false
  local function finish(text)
    if finished then return end
    finished = true
    log(text)
    done()
  end
  local ok, err = pcall(function()
    local wheel = Skelvarn.LuaHelper.GetResManager():LoadTemplate(WHEEL)
    assert(wheel, "the wheel " .. WHEEL .. " could not be loaded")
    local ball = wheel:Find("Ball")
    local roll = ball:GetComponent("ZRoulette")
    local rollType = DIRECTION == 1 and 0 or 1
    local started = Engine.Time.time
    Roulette.Prepare(roll)
    roll.rotateEndCall = function()
      local pocket, floor = Roulette.PocketOf(ball, wheel)
      finish(string.format("roulette: the ball rests in pocket %s (floor \"%s\") after %.1f s",
                           tostring(pocket), tostring(floor), Engine.Time.time - started))
    end
    roll:StartQuickRotateBall(number, 0, rollType, DIRECTION)
    log(string.format("roulette: the ball rolls for pocket %d (roll type %d, turning %d)", number, rollType, DIRECTION))
    start(function()
      wait(QUICK_SECONDS)
      if not finished then roll:StartSlowRotateBall() end
      wait(END_SECONDS)
      finish(string.format("roulette: the roll did not end within %d s; going on", END_SECONDS))
    end)
  end)
  if not ok then finish("the local roulette roll could not run (" .. tostring(err) .. ")") end
end

return Roulette
