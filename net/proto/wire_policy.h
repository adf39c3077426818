#pragma once
// The catalogue's wire policy over the generated records (protos::fishproto::*).
//
// libprotobuf's own presence model differs from the catalogue's: it writes an optional member
// whenever it was set (even to its default) and refuses to invent unset required members. Every
// encode goes through Encode() so that required members are always on the wire (zero-filled when
// unset), optional members only when they differ from their default, repeated members unpacked,
// and the record's unknown fields written back after the known ones.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

namespace fishproto {

// Package of every catalogue message.
inline constexpr std::string_view kPackage = "protos.fishproto";

// The descriptor of a catalogue message by full name ("protos.fishproto.login") or short name
// ("login"); nullptr when the catalogue has no such message.
const google::protobuf::Descriptor* FindMessage(std::string_view name);

// A new, empty record of the named message; nullptr when unknown.
std::unique_ptr<google::protobuf::Message> NewRecord(std::string_view name);

// All catalogue messages, in no particular order.
std::vector<const google::protobuf::Descriptor*> AllMessages();

// The record's extension slot: the buffer of fields whose tags (or wire types) the record does
// not know. Empty slot and createIfMissing false: nullptr. Otherwise the slot is created on demand
// and the same buffer is returned for the record's whole life.
google::protobuf::UnknownFieldSet* GetExtensionObject(google::protobuf::Message& record,
                                                      bool createIfMissing);

// Brings a record into its wire form in place: unset required members get their zero value (0,
// false, "" or an empty record, itself prepared), optional members at their default are cleared,
// and nested records are prepared in turn.
void PrepareForWire(google::protobuf::Message& record);

// The record's encoding under the catalogue's rules. The record itself is left unchanged.
std::string Encode(const google::protobuf::Message& record);

struct DecodeResult {
  bool ok = false;
  // On failure: what was wrong and where ("fishRoad.points: truncated field"); never a value.
  std::string error;
  // Required members the payload lacked, as paths below the record ("road.roadID",
  // "points[0].positionInfo"). Such a payload is still accepted; the members read as zero.
  std::vector<std::string> missingRequired;
};

// Replaces the record's contents with the decoded payload. Malformed input (truncated, lengths past
// the end, nesting deeper than 100) fails with an error naming the message and member; fields
// with unknown tags or mismatched wire types are kept in the extension slot.
DecodeResult Decode(std::string_view bytes, google::protobuf::Message& record);

}  // namespace fishproto
