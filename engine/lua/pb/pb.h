#pragma once
// The scripts' protocol-buffer module "pb", on a descriptor pool of its own.
//
//   pb.load(bytes)            adds a serialized FileDescriptorSet (protoc --descriptor_set_out
//                             --include_imports); a file of the same name replaces the earlier one.
//                             Returns true, or false and an error text (the schema is then unchanged).
//   pb.loadfile(path)         the same, reading the bytes from a file.
//   pb.encode(type, table)    -> bytes. `type` is the full message name, with or without a leading dot.
//   pb.decode(type[, bytes])  -> table, missing. `missing` is nil when the payload held every required
//                             member, else the list of the lacking members' paths ("road",
//                             "roomFishs[2].road"). No bytes decode as the empty payload.
//   pb.defaults(type)         -> the table an empty payload decodes to.
//   pb.type(name)             -> full name, short name, "message" | "enum"; nil when unknown.
//   pb.types()                iterator over every loaded type, yielding what pb.type returns.
//   pb.field(type, name|tag)  -> name, tag, type name, default, "required" | "optional" | "repeated";
//                             nil when unknown. The type name is the scalar's ("int32") or the
//                             full name of the record or enum type.
//   pb.fields(type)           iterator over a message's members in declared order, as pb.field.
//   pb.enum(type, name|number) -> the number of a name, or the name of a number; nil when unknown.
//   pb.option(name)           "enum_as_name": decode enums to their names (numbers they do not name
//                             stay numbers); "enum_as_value": decode enums to numbers (the default).
//   pb.clear([name])          forgets every loaded file; with a message, enum or file name, only the
//                             file that holds it and the files that import it.
//   pb.tohex(bytes)           -> "08 AC 02": upper-case hex bytes separated by spaces.
//
// Wire rules: required members are always written, one the table lacks as its zero value (0, false,
// "", an empty record); optional members only when not at their default; a oneof member whenever
// set; lists one key per element, never packed (packed input is read). Members are written in tag
// order. On decode, unknown tags and tags with a mismatched wire type are skipped; absent members
// read as their defaults (0, false, "", an empty list; an absent record or oneof member is nil); a record that
// arrives twice is merged.
// Values: integers are Lua numbers with no fraction and in the member's range. 64-bit members take
// and give a "#"-prefixed decimal string ("#-9007199254740993") beyond +-2^53 and accept one at any
// size. Enums are numbers; a name of the enum is accepted on encode. Bools are booleans, strings and
// bytes strings. Groups are not supported (skipped on decode).
// Errors: a wrong type, a value out of range, truncated or malformed input, nesting beyond 100 or
// input beyond 64 MiB raise a Lua error naming the message and member, never the value.

#include <lua.hpp>

int luaopen_pb(lua_State* L);
