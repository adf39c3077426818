/*
 * Exposes the byte buffer, the text helpers and two scene components to Lua. Wrapper lambdas
 * bridge the C++ signatures and script values: they narrow integers, wrap byte vectors in LuaBytes
 * and turn absent results into nil. The buffer and the components are declared in the registry
 * passed in, while the text helpers go into a separate local one.
 */
#include "framework/helpers/helpers_lua.h"

#include <stdexcept>

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/helpers/byte_buffer.h"
#include "framework/helpers/properties.h"
#include "framework/helpers/scene_helpers.h"

namespace framework {

using engine::lua::LuaBytes;
using engine::lua::Value;

namespace {

// Keeps nil and "" apart: nil gives nullopt, an empty string stays an empty string, and other
// kinds of value throw.
std::optional<std::string> OptText(const Value& v) {
  if (auto* s = v.get_if<std::string>()) return *s;
  if (v.is_nil()) return std::nullopt;
  throw std::invalid_argument("string expected");
}

}  // namespace

void RegisterByteBufferLua(engine::lua::Registry& r) {
  // Without an argument, or with nil, the script gets a writer; with bytes or a string it gets a
  // reader, even when they are empty. WriteByte and WriteShort keep only the low bits, so
  // WriteByte(300) stores 44 and WriteShort(-1) stores 65535. WriteBuffer and ReadBuffer do the
  // same as WriteBytes and ReadBytes.
  r.Class<ByteBuffer>("ByteBuffer")
      .CtorWith([] { return std::make_shared<ByteBuffer>(); },
                [](const Value& bytes) {
                  // The bytes are copied, so the script's own LuaBytes value stays intact while
                  // the buffer reads.
                  if (auto* b = bytes.get_if<LuaBytes>()) return std::make_shared<ByteBuffer>(b->data);
                  if (auto* s = bytes.get_if<std::string>())
                    return std::make_shared<ByteBuffer>(std::vector<uint8_t>(s->begin(), s->end()));
                  if (bytes.is_nil()) return std::make_shared<ByteBuffer>();
                  throw std::invalid_argument("LuaBytes expected");
                })
      .Method("WriteByte", [](ByteBuffer& b, int v) { b.WriteByte(static_cast<uint8_t>(v)); })
      .Method("WriteShort", [](ByteBuffer& b, int v) { b.WriteShort(static_cast<uint16_t>(v)); })
      .Method("WriteInt", &ByteBuffer::WriteInt)
      .Method("WriteLong", &ByteBuffer::WriteLong)
      .Method("WriteFloat", &ByteBuffer::WriteFloat)
      .Method("WriteDouble", &ByteBuffer::WriteDouble)
      .Method("WriteString", [](ByteBuffer& b, const std::string& v) { b.WriteString(v); })
      .Method("WriteBytes", [](ByteBuffer& b, const LuaBytes& v) { b.WriteBytes(v.data); })
      .Method("WriteBuffer", [](ByteBuffer& b, const LuaBytes& v) { b.WriteBytes(v.data); })
      .Method("ReadByte", [](ByteBuffer& b) { return static_cast<int>(b.ReadByte()); })
      .Method("ReadShort", [](ByteBuffer& b) { return static_cast<int>(b.ReadShort()); })
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", &ByteBuffer::ReadString)
      .Method("ReadBytes", [](ByteBuffer& b) { return LuaBytes(b.ReadBytes()); })
      .Method("ReadBuffer", [](ByteBuffer& b) { return LuaBytes(b.ReadBytes()); })
      .Method("ToBytes", [](ByteBuffer& b) { return LuaBytes(b.ToBytes()); })
      .Method("Flush", &ByteBuffer::Flush)
      .Method("Close", &ByteBuffer::Close);
}

void DeclarePropertiesTypes(engine::lua::Registry& r) {
  // Built on a null argument and local to this function; the passed registry is asked only for its
  // module path.
  engine::lua::Registry meta_only(nullptr);
  // Opens the same module path as the caller's registry, and has to be paired with the EndModule
  // at the end.
  meta_only.BeginModule(r.ModulePath());
  meta_only.Class<LineReader>("LineReader")
      .CtorWith([](const Value& txt) { return std::make_shared<LineReader>(OptText(txt)); })
      .Method("ReadLine", [](LineReader& l) -> Value {
        auto line = l.ReadLine();
        // No line becomes nil while an empty line stays a string, so a script loop should test for
        // nil.
        return line ? Value(std::move(*line)) : Value();
      })
      .Method("Reset", &LineReader::Reset);
  meta_only.Class<Properties>("Properties")
      .Ctor<>()
      .Method("Read", [](Properties& p, const Value& txt) { p.Read(OptText(txt)); })
      .Method("parseLine", [](Properties& p, const std::string& line) { p.parseLine(line); })
      .Method("ContainsKey", [](Properties& p, const std::string& k) { return p.count(k) != 0; })
      .Method("get_Item", [](Properties& p, const std::string& k) -> Value {
        auto it = p.find(k);
        // A missing key throws instead of giving nil, so scripts should ask ContainsKey first
        // about optional keys.
        if (it == p.end()) throw std::out_of_range("the key " + k + " is not present");
        return it->second;
      })
      .Property("Count", [](Properties& p) { return static_cast<int>(p.size()); });
  meta_only.EndModule();
}

// Unlike the text helpers, these types go into the passed registry. No constructor is declared for
// them; each supplies AsComponent instead, whose type argument must match the class being
// declared.
void DeclareSceneComponentTypes(engine::lua::Registry& r) {
  r.Class<Delay>("Delay")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<Delay>())
      .Field("delayTime", &Delay::delayTime);
  r.Class<ss>("ss").Base<engine::Behaviour>().With(engine::core_lua::AsComponent<ss>()).Field("go", &ss::go);
}

}  // namespace framework
