#pragma once
// Road string codec: a road is points joined by '+' (or '*'), a point is '|'-separated fields.
// Stateless; every failure except a bad vector throws RoadFormatError and yields no point.

#include <stdexcept>
#include <string_view>

#include "fish/road_records.h"

namespace fish {

class RoadFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DecodeFishRoad {
 public:
  DecodeFishRoad() = delete;

  static FishPointList getPoints(std::string_view road);
  static fishPoint getPoint(std::string_view point);
  static movPositionInfo getPositionInfo(std::string_view field);
  static movEffectInfo getEffectInfo(std::string_view field);
  static movFishInfo getMovInfo(std::string_view field);
  static movRotaInfo getRotationInfo(std::string_view field);
  static movScaleInfo getScaleInfo(std::string_view field);
  static talkingInfo getTalkingInfo(std::string_view field);
  // A vector that is not three valid floats logs one error line and reads (0, 0, 0).
  static vect3 getVect(std::string_view text);
};

}  // namespace fish
