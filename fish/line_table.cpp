/*
 * Stores decoded roads by id and queues their line entries by wave. Both InitFishLine forms decode
 * and check through DecodeNew before they touch a container. The longer form also files one shared
 * entry under the road id and under the wave key, so taking a wave out leaves the lookup by id
 * intact.
 */
#include "fish/line_table.h"

#include <stdexcept>

#include "engine/io/log.h"
#include "fish/road_codec.h"

namespace fish {

SharedPoints FishOutLine::DecodeNew(int32_t id, std::string_view road) const {
  auto points = std::make_shared<const FishPointList>(DecodeFishRoad::getPoints(road));
  // Decoding comes first, so a malformed road with a repeated id reports the format error.
  if (fishline_.count(id)) throw std::invalid_argument("road id " + std::to_string(id) + " is already in the line table");
  return points;
}

void FishOutLine::InitFishLine(int32_t id, std::string_view road) { fishline_.emplace(id, DecodeNew(id, road)); }

void FishOutLine::InitFishLine(int32_t id, std::string_view road, std::string fishType, std::string delayTime,
                               std::string fishCount, const std::string& roomId, const std::string& waveId,
                               const std::string& callNum, std::string fishTime) {
  SharedPoints points = DecodeNew(id, road);
  auto entry = std::make_shared<const FishLineEntry>(
      FishLineEntry{std::move(fishType), std::move(delayTime), std::move(fishCount), std::move(fishTime)});
  // Room "3", wave "1" and call "2" give the key "3_1_2".
  std::string key = roomId + "_" + waveId + "_" + callNum;
  // Everything that can throw is done; commit.
  fishline_.emplace(id, std::move(points));
  fishlineDict_.emplace(id, entry);
  auto it = byWave_.find(key);
  if (it != byWave_.end()) {
    it->second.emplace_back(id, entry);
    return;
  }
  byWave_.emplace(key, WaveLines{{id, entry}});
  // A key is queued once, when its wave is created. If it appears again after the wave was taken,
  // it starts a new wave at the end.
  roomWaveId_.push_back(key);
  engine::Log::Warning("fishlineDictByWave的Key是：" + key);
}

std::optional<WaveLines> FishOutLine::GetFishLineByWave() {
  if (roomWaveId_.empty()) return std::nullopt;
  std::string key = roomWaveId_.front();
  engine::Log::Warning("获取新的鱼线，roomwaveID：" + key);
  // The lookup needs no end check because byWave_ and roomWaveId_ gain and lose their keys
  // together.
  auto it = byWave_.find(key);
  WaveLines lines = std::move(it->second);
  byWave_.erase(it);
  roomWaveId_.erase(roomWaveId_.begin());
  return lines;
}

SharedPoints FishOutLine::getfishPoint(int32_t id) const {
  auto it = fishline_.find(id);
  return it == fishline_.end() ? nullptr : it->second;
}

SharedLineEntry FishOutLine::getfishType(int32_t id) const {
  auto it = fishlineDict_.find(id);
  return it == fishlineDict_.end() ? nullptr : it->second;
}

}  // namespace fish
