/*
 * Turns XML or JSON text into line records and feeds them to the line table. Both sources end up
 * as LineRecordText, XML directly and JSON through ToRecords, so AddLineRecord is the one place
 * where required elements and the id are checked. BatchedLineLoad calls it record by record and
 * keeps its position between steps, which lets a caller spread a long load over time.
 */
#include "fish/line_table_load.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <stdexcept>

#include "fish/number_text.h"

namespace fish {
namespace {

// An element that is present but empty gives an empty string, which passes Need; only an absent
// element gives nullopt.
std::optional<std::string> Child(const pugi::xml_node& rec, const char* name) {
  pugi::xml_node n = rec.child(name);
  if (!n) return std::nullopt;
  return std::string(n.text().get());
}

const std::string& Need(const std::optional<std::string>& v, const char* name) {
  if (!v) throw std::runtime_error(std::string("line record has no \"") + name + "\" element");
  return *v;
}

}  // namespace

std::vector<LineRecordText> ParseLineTableXml(std::string_view xml) {
  pugi::xml_document doc;
  // Plain element parsing: pugixml never fetches external entities or DTDs.
  pugi::xml_parse_result res =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
  if (!res) throw std::runtime_error(std::string("line table is not valid XML: ") + res.description());
  pugi::xml_node root = doc.child("RECORDS");
  if (!root) throw std::runtime_error("line table has no \"RECORDS\" root element");
  std::vector<LineRecordText> out;
  for (pugi::xml_node rec : root.children("RECORD")) {
    LineRecordText r;
    r.id = Child(rec, "id");
    r.road = Child(rec, "road");
    r.fishType = Child(rec, "fishType");
    r.fishIndex = Child(rec, "fishIndex");
    r.delayTime = Child(rec, "delayTime");
    r.fishCount = Child(rec, "fishCount");
    r.roomId = Child(rec, "roomId");
    r.waveId = Child(rec, "waveId");
    r.callNum = Child(rec, "callNum");
    r.fishTime = Child(rec, "fishTime");
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<FishDataItem> ParseFishData(std::string_view json) {
  nlohmann::json j = nlohmann::json::parse(json.begin(), json.end());
  std::vector<FishDataItem> out;
  for (const auto& it : j.at("AllFishList")) {
    FishDataItem item;
    item.id = it.at("id").get<int32_t>();
    // A missing road becomes an empty string here and is refused later, when the record is added
    // and decoded.
    item.road = it.value("road", std::string());
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<LineRecordText> ToRecords(const std::vector<FishDataItem>& items) {
  std::vector<LineRecordText> out;
  out.reserve(items.size());
  for (const auto& it : items) {
    // Only the id and the road are filled, so these records must be added with withWaves false;
    // otherwise Need throws on fishType.
    LineRecordText r;
    r.id = std::to_string(it.id);
    r.road = it.road;
    out.push_back(std::move(r));
  }
  return out;
}

void AddLineRecord(FishOutLine& table, const LineRecordText& r, bool withWaves) {
  auto id = ParseInt32(Need(r.id, "id"));
  if (!id) throw std::runtime_error("line record \"id\" is not an integer");
  const std::string& road = Need(r.road, "road");
  if (!withWaves) {
    table.InitFishLine(*id, road);
    return;
  }
  // Type and index are joined without a separator: "A" and "12" become "A12".
  table.InitFishLine(*id, road, Need(r.fishType, "fishType") + Need(r.fishIndex, "fishIndex"),
                     Need(r.delayTime, "delayTime"), Need(r.fishCount, "fishCount"), Need(r.roomId, "roomId"),
                     Need(r.waveId, "waveId"), Need(r.callNum, "callNum"), Need(r.fishTime, "fishTime"));
}

// A batch of 0 becomes 1, because the count in Step is at least 1 when compared and would never
// equal 0.
BatchedLineLoad::BatchedLineLoad(std::vector<LineRecordText> records, size_t batch, bool withWaves,
                                 std::function<FishOutLine&()> table)
    : records_(std::move(records)), batch_(batch ? batch : 1), withWaves_(withWaves), table_(std::move(table)) {}

BatchedLineLoad::State BatchedLineLoad::Step() {
  // A failure is final: later calls return Failed without trying the record again.
  if (!error_.empty()) return State::Failed;
  size_t inBatch = 0;
  while (next_ < records_.size()) {
    try {
      AddLineRecord(table_(), records_[next_], withWaves_);
    } catch (const std::exception& e) {
      // The index counts from 0. next_ stays on the failing record, so added() counts only the
      // records that went in.
      error_ = "line record " + std::to_string(next_) + ": " + e.what();
      return State::Failed;
    }
    ++next_;
    // With 4 records and a batch of 2, Step returns Pause twice and then Done without adding
    // anything.
    if (++inBatch == batch_) return State::Pause;
  }
  return State::Done;
}

}  // namespace fish
