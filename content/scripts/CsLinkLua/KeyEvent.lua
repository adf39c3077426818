-- Input and pause events of the root object.

function OnEvent(name, ...)
  print("KeyEvent: " .. tostring(name))
end
