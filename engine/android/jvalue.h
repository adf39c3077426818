#pragma once
// Boxed values of calls into the Android side: the argument and result types that the host's
// call sites use (String, int, long, boolean, byte[] and opaque Android objects).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine::android {

// An opaque Android-side object (the host activity, a class handle's instance, ...).
class JObject {
 public:
  explicit JObject(std::string class_name) : class_name_(std::move(class_name)) {}
  const std::string& class_name() const { return class_name_; }

 private:
  std::string class_name_;
};
using JObjectRef = std::shared_ptr<JObject>;

enum class JType { Void, String, Int, Long, Boolean, ByteArray, Object };

// A std::nullopt string is a Java null.
using JValue = std::variant<std::monostate, std::optional<std::string>, int32_t, int64_t, bool,
                            std::vector<uint8_t>, JObjectRef>;

// A failure on the Android side; the text is what the Android side reported.
struct AndroidException : std::runtime_error {
  using std::runtime_error::runtime_error;
};

JType TypeOf(const JValue& v);
const char* TypeName(JType t);       // Java-style: "String", "int", "long", "boolean", "byte[]"
std::string Signature(const std::vector<JType>& args, JType result);  // "(String,int)int"
JValue DefaultOf(JType t);           // "", 0, 0L, false, empty array, null object

inline JValue Str(std::string s) { return std::optional<std::string>(std::move(s)); }

}  // namespace engine::android
