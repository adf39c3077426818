#pragma once
// The line table: decoded road points by road id, line entries of local fish lines, and those
// lines grouped into waves (taken oldest first). Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fish/road_records.h"

namespace fish {

// Four texts kept as given; readers parse them (delay and offset are seconds, count an integer).
struct FishLineEntry {
  std::string fishType;  // letter followed directly by the template index
  std::string delayTime;
  std::string fishCount;
  std::string fishTime;
};
using SharedLineEntry = std::shared_ptr<const FishLineEntry>;

// Road id to entry, in the order the lines were added.
using WaveLines = std::vector<std::pair<int32_t, SharedLineEntry>>;

class FishOutLine {
 public:
  // Adds a road. Throws (RoadFormatError, or std::invalid_argument for an id already held) and
  // leaves the table unchanged on failure.
  void InitFishLine(int32_t id, std::string_view road);
  // Adds a road with its line entry and wave; same failure rules.
  void InitFishLine(int32_t id, std::string_view road, std::string fishType, std::string delayTime,
                    std::string fishCount, const std::string& roomId, const std::string& waveId,
                    const std::string& callNum, std::string fishTime);

  // Takes the oldest wave out (its roads and entries stay); none when no wave is left.
  std::optional<WaveLines> GetFishLineByWave();

  SharedPoints getfishPoint(int32_t id) const;
  SharedLineEntry getfishType(int32_t id) const;

  const std::unordered_map<int32_t, SharedPoints>& fishline() const { return fishline_; }
  const std::unordered_map<int32_t, SharedLineEntry>& fishlineDict() const { return fishlineDict_; }
  const std::unordered_map<std::string, WaveLines>& fishlineDictByWave() const { return byWave_; }
  const std::vector<std::string>& RoomWaveId() const { return roomWaveId_; }

 private:
  SharedPoints DecodeNew(int32_t id, std::string_view road) const;

  std::unordered_map<int32_t, SharedPoints> fishline_;
  std::unordered_map<int32_t, SharedLineEntry> fishlineDict_;
  std::unordered_map<std::string, WaveLines> byWave_;
  std::vector<std::string> roomWaveId_;
};

}  // namespace fish
