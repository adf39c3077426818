-- The demo package's script entry. The host runs this file, then calls lua_load; from there the
-- scripts lead. This demo shows what the host offers; with a server address set it then plays
-- the demo room, which quits when it ends; without one it quits by itself.

local Demo = require "Demo/Intro"
local Room = require "Demo/Room"

local elapsed = 0
local frames = 0
local quitting = false
local runSeconds = 3
local inRoom = false

function lua_load()
  print("Main.lua: lua_load, the scripts start")
  Demo.Start()
  inRoom = Room.Start()
end

function lua_unload()
  print("Main.lua: lua_unload, the scripts end")
end

function Update(deltaTime, unscaledDeltaTime)
  frames = frames + 1
  elapsed = elapsed + deltaTime
  if inRoom then
    Room.Update()
    return
  end
  if not quitting and elapsed >= runSeconds then
    quitting = true
    print(string.format("Main.lua: %.1f s of script time, quitting", elapsed))
    Demo.Quit()
  end
end
