#pragma once
// Loading the line table: the records of the XML line table file, the built-in lines, and the
// batched add that the model's loader routines run (a pause after every full batch).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fish/line_table.h"

namespace fish {

// The element texts of one line record; an absent element is nullopt.
struct LineRecordText {
  std::optional<std::string> id, road, fishType, fishIndex, delayTime, fishCount, roomId, waveId, callNum,
      fishTime;
};

// Parses "RECORDS"/"RECORD" (first element of each name counts). Throws std::runtime_error for
// text that is not XML or lacks the root element. No DTD or external entity is ever loaded.
std::vector<LineRecordText> ParseLineTableXml(std::string_view xml);

// One built-in line: road id and road string.
struct FishDataItem {
  int32_t id = 0;
  std::string road;
};
// The built-in lines asset: {"AllFishList": [{"id": 1, "road": "..."}, ...]}. Throws on bad JSON.
std::vector<FishDataItem> ParseFishData(std::string_view json);
std::vector<LineRecordText> ToRecords(const std::vector<FishDataItem>& items);

// Adds one record: road only, or with its line entry and wave when withWaves (the 2D table).
// Throws on a missing element, a bad id, a bad road or a repeated id.
void AddLineRecord(FishOutLine& table, const LineRecordText& record, bool withWaves);

// Adds records in batches; Step() adds until a batch is full (Pause: the routine waits 0.01 s)
// or the records end (Done), or stops at the first failing record (Failed, error() says why).
class BatchedLineLoad {
 public:
  enum class State { Pause, Done, Failed };

  // `table` is asked for the current table at every add, since a later load may replace it.
  BatchedLineLoad(std::vector<LineRecordText> records, size_t batch, bool withWaves,
                  std::function<FishOutLine&()> table);

  State Step();
  const std::string& error() const { return error_; }
  size_t added() const { return next_; }

 private:
  std::vector<LineRecordText> records_;
  size_t batch_;
  bool withWaves_;
  std::function<FishOutLine&()> table_;
  size_t next_ = 0;
  std::string error_;
};

}  // namespace fish
