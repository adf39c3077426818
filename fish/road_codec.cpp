/*
 * Decodes a road string into points, working from the outside in. getPoints cuts the road into
 * points, getPoint cuts a point into '|' fields, and one getter per field cuts at ';' or ',' and
 * reads the numbers. Structural and scalar errors throw RoadFormatError and end the whole decode,
 * so no partial road is returned. A bad vector is milder: it is logged and replaced by a default
 * one.
 */
#include "fish/road_codec.h"

#include <cmath>
#include <vector>

#include "engine/io/log.h"
#include "fish/number_text.h"

namespace fish {
namespace {

// Splits keeping empty pieces.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  // One piece more than there are separators: "a||b" gives three, and empty text gives one empty
  // piece. Field positions therefore stay fixed when a field is left blank.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

[[noreturn]] void Fail(const std::string& what) { throw RoadFormatError(what); }

std::vector<std::string_view> Pieces(std::string_view field, char sep, size_t need, const char* name) {
  auto p = Split(field, sep);
  // Only a shortage fails; pieces beyond the needed ones are ignored.
  if (p.size() < need)
    Fail(std::string("road field ") + name + " needs " + std::to_string(need) + " pieces separated by '" +
         sep + "'");
  return p;
}

int32_t Int(std::string_view text, const char* name) {
  auto v = ParseInt32(text);
  if (!v) Fail(std::string("road field ") + name + " is not a valid integer");
  return *v;
}

float Float(std::string_view text, const char* name) {
  auto v = ParseFloat(text);
  if (!v) Fail(std::string("road field ") + name + " is not a valid number");
  return *v;
}

}  // namespace

vect3 DecodeFishRoad::getVect(std::string_view text) {
  vect3 v;
  auto p = Split(text, ',');
  // The three numbers are read before any is stored, so a vector with one bad part is not left
  // half filled. Parts after the third are ignored.
  std::optional<float> x, y, z;
  if (p.size() >= 3) {
    x = ParseFloat(p[0]);
    y = ParseFloat(p[1]);
    z = ParseFloat(p[2]);
  }
  if (!x || !y || !z) {
    engine::Log::Error("road vector is not three valid numbers: \"" + std::string(text) + "\"");
    return v;
  }
  v.set_x(*x);
  v.set_y(*y);
  v.set_z(*z);
  return v;
}

movPositionInfo DecodeFishRoad::getPositionInfo(std::string_view field) {
  auto p = Pieces(field, ';', 2, "position");
  movPositionInfo info;
  *info.mutable_position() = getVect(p[0]);
  // The text holds seconds and the span is kept in milliseconds: "1.5" becomes 1500.
  float ms = Float(p[1], "position time") * 1000.0f;
  // Seconds near the float limit overflow when scaled; an infinite span would poison the clock.
  if (!std::isfinite(ms)) Fail("road field position time is out of range");
  info.set_timespan(ms);
  return info;
}

movEffectInfo DecodeFishRoad::getEffectInfo(std::string_view field) {
  auto p = Pieces(field, ',', 2, "effect");
  movEffectInfo info;
  info.set_effectid(Int(p[0], "effect id"));
  info.set_effectspeed(Float(p[1], "effect speed"));
  return info;
}

movFishInfo DecodeFishRoad::getMovInfo(std::string_view field) {
  auto p = Pieces(field, ',', 2, "animation");
  movFishInfo info;
  info.set_movieid(Int(p[0], "animation id"));
  info.set_moviespeed(Float(p[1], "animation speed"));
  return info;
}

movRotaInfo DecodeFishRoad::getRotationInfo(std::string_view field) {
  auto p = Pieces(field, ';', 2, "rotation");
  movRotaInfo info;
  *info.mutable_rota() = getVect(p[0]);
  *info.mutable_rotatime() = getVect(p[1]);
  return info;
}

movScaleInfo DecodeFishRoad::getScaleInfo(std::string_view field) {
  auto p = Pieces(field, ';', 2, "scale");
  movScaleInfo info;
  *info.mutable_scale() = getVect(p[0]);
  *info.mutable_scaletime() = getVect(p[1]);
  return info;
}

talkingInfo DecodeFishRoad::getTalkingInfo(std::string_view field) {
  talkingInfo info;
  // A blank speech field means no speech, whereas a filled one needs all three pieces.
  if (field.empty()) return info;
  auto p = Pieces(field, ',', 3, "speech");
  info.set_fishidx(Int(p[0], "speech fish index"));
  // The text is the third piece, so it ends at the next comma; the time stands before it.
  info.set_talkinfo(std::string(p[2]));
  info.set_talktime(Int(p[1], "speech time"));
  return info;
}

fishPoint DecodeFishRoad::getPoint(std::string_view text) {
  auto f = Split(text, '|');
  // The first five fields are required. Speech, sample count and turn flag may be left off from
  // the end, which lets shorter points decode.
  if (f.size() < 5) Fail("road point needs at least five fields separated by '|'");
  fishPoint pt;
  *pt.mutable_positioninfo() = getPositionInfo(f[0]);
  *pt.mutable_effectinfo() = getEffectInfo(f[1]);
  *pt.mutable_movinfo() = getMovInfo(f[2]);
  *pt.mutable_rotainfo() = getRotationInfo(f[3]);
  *pt.mutable_scaleinfo() = getScaleInfo(f[4]);
  *pt.mutable_talking() = f.size() > 5 ? getTalkingInfo(f[5]) : talkingInfo{};
  // A sample count that is present must be a valid integer, so a blank one fails the road.
  if (f.size() > 6) pt.set_curvepointcount(Int(f[6], "curve sample count"));
  // The turn flag is lenient: unreadable text counts as 0.
  if (f.size() > 7) pt.set_isturn(ParseInt32(f[7]).value_or(0));
  return pt;
}

FishPointList DecodeFishRoad::getPoints(std::string_view road) {
  auto pieces = Split(road, '+');
  // '*' separates points only when the road has no '+'. One '+' anywhere makes it the separator,
  // so numbers in a road cannot carry a plus sign: "1e+5" would be cut in two.
  if (pieces.size() < 2) pieces = Split(road, '*');
  FishPointList points;
  points.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    try {
      points.push_back(getPoint(pieces[i]));
    } catch (const RoadFormatError& e) {
      // Adds the point's index, counted from 0, to the field's own message. A trailing separator
      // leaves an empty last point, which fails here.
      throw RoadFormatError("road point " + std::to_string(i) + ": " + e.what());
    }
  }
  return points;
}

}  // namespace fish
