#pragma once
// The optional argument of a message sent by method name (SendMessage, Invoke, messages from
// the platform side).

#include <cstdint>
#include <string>
#include <variant>

namespace engine {

class Object;

using MessageArg = std::variant<std::monostate, bool, int64_t, double, std::string, Object*>;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

}  // namespace engine
