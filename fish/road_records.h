#pragma once
// The fish road records are the catalogue's generated records; the fish engine only builds and
// reads them in memory, never puts them on the wire.

#include <memory>
#include <vector>

#include "net/proto/FishPathMessages.pb.h"

namespace fish {

using protos::fishproto::fishIdInfo;
using protos::fishproto::fishLineItemInfo;
using protos::fishproto::fishPoint;
using protos::fishproto::fishRoad;
using protos::fishproto::movEffectInfo;
using protos::fishproto::movFishInfo;
using protos::fishproto::movPositionInfo;
using protos::fishproto::movRotaInfo;
using protos::fishproto::movScaleInfo;
using protos::fishproto::onRoomFishOut;
using protos::fishproto::talkingInfo;
using protos::fishproto::vect3;

// Decoded road points are immutable once decoded and shared by the line table and every line
// and fish on the road, so a table reload never pulls a road from under a swimming fish.
using FishPointList = std::vector<fishPoint>;
using SharedPoints = std::shared_ptr<const FishPointList>;

}  // namespace fish
