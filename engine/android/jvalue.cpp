/*
 * Maps boxed values to their Java-style types, names and defaults, which the Android side uses to
 * check calls and word its errors.
 */
#include "engine/android/jvalue.h"

namespace engine::android {

JType TypeOf(const JValue& v) {
  // The numbers are the positions of the alternatives in JValue, so reordering that variant means
  // changing these cases too.
  switch (v.index()) {
    case 0: return JType::Void;
    case 1: return JType::String;
    case 2: return JType::Int;
    case 3: return JType::Long;
    case 4: return JType::Boolean;
    case 5: return JType::ByteArray;
    default: return JType::Object;
  }
}

const char* TypeName(JType t) {
  switch (t) {
    case JType::Void: return "void";
    case JType::String: return "String";
    case JType::Int: return "int";
    case JType::Long: return "long";
    case JType::Boolean: return "boolean";
    case JType::ByteArray: return "byte[]";
    case JType::Object: return "Object";
  }
  return "?";
}

std::string Signature(const std::vector<JType>& args, JType result) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ',';
    s += TypeName(args[i]);
  }
  s += ')';
  s += TypeName(result);
  return s;
}

JValue DefaultOf(JType t) {
  switch (t) {
    case JType::Void: return std::monostate{};
    // An empty string, not a Java null.
    case JType::String: return Str("");
    case JType::Int: return int32_t{0};
    // The exact width selects the variant alternative; a plain 0 would not box as a Long.
    case JType::Long: return int64_t{0};
    case JType::Boolean: return false;
    case JType::ByteArray: return std::vector<uint8_t>{};
    case JType::Object: return JObjectRef{};
  }
  return std::monostate{};
}

}  // namespace engine::android
