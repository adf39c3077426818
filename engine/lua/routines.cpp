// The script routines every state runs, embedded as Lua source.

#include "engine/lua/vm_impl.h"

namespace engine::lua::detail {

// Script routines: started with start(fn, ...); wait(s), step(n), endOfFrame(), waitRequest(r)
// yield inside them; stop(co) drops one. Waits work only inside routine bodies.
const char* const kRoutines = R"lua(
local routines, log = {}, ...
local create, resume, yield, status = coroutine.create, coroutine.resume, coroutine.yield, coroutine.status
local function run(r, ...)
  local ok, kind, arg = resume(r.co, ...)
  if not ok then
    log(2, debug.traceback(r.co, tostring(kind)))
    routines[r.co] = nil
  elseif status(r.co) == "dead" then
    routines[r.co] = nil
  else
    r.kind, r.arg = kind or "step", arg or 1
  end
end
function start(fn, ...)
  local r = { co = create(fn) }
  routines[r.co] = r
  run(r, ...)
  return r.co
end
function stop(co) if co then routines[co] = nil end end
function wait(s) return yield("wait", s) end
function step(n) return yield("step", n or 1) end
function endOfFrame() return yield("end", 0) end
function waitRequest(req) return yield("request", req) end
local function due(kind, dt)
  local list = {}
  for co, r in pairs(routines) do
    if r.kind == kind then
      if kind == "wait" then r.arg = r.arg - dt; if r.arg <= 0 then list[#list + 1] = r end
      elseif kind == "step" then r.arg = r.arg - 1; if r.arg <= 0 then list[#list + 1] = r end
      elseif kind == "request" then
        local q = r.arg
        if q == nil or (type(q) ~= "number" and q.isDone) then list[#list + 1] = r end
      else list[#list + 1] = r end
    end
  end
  for _, r in ipairs(list) do if routines[r.co] then run(r) end end
end
local function count() local n = 0 for _ in pairs(routines) do n = n + 1 end return n end
return function(dt) due("wait", dt) due("step", dt) due("request", dt) end,
       function() due("end", 0) end, count
)lua";

}  // namespace engine::lua::detail
