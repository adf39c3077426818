#pragma once
// Fills a catalogue record with non-default values in every member, for round trips.

#include <google/protobuf/message.h>

namespace fishproto::testing {

// Every scalar gets a value unlike its default (negative int32, int64 beyond 2^31, fractional
// float, true, non-ASCII text), every message member a filled record, every list two elements.
void FillNonDefault(google::protobuf::Message& record, int depth = 0);

}  // namespace fishproto::testing
