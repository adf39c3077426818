-- Queued host messages arrive here as "On" .. name .. "SocketReceieveMessage".

function OnWebSocketSocketReceieveMessage(...)
  print("Message: WebSocket post with " .. select("#", ...) .. " values")
end

function OnSocketSocketReceieveMessage(mainCommand, subCommand, stream)
  print("Message: packet " .. tostring(mainCommand) .. "/" .. tostring(subCommand))
end
