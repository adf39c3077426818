#pragma once
// Device services a phone has and this host does not: location and a 128-bit content hash.
// The location service keeps what the host or a test sets (no hardware is asked); the hash
// parses and prints the 32 hex digits bundle manifests carry.

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

struct LocationInfo {
  float latitude = 0;
  float longitude = 0;
  float altitude = 0;
  float horizontalAccuracy = 0;
  float verticalAccuracy = 0;
  double timestamp = 0;
};

enum class LocationServiceStatus { Stopped = 0, Initializing = 1, Running = 2, Failed = 3 };

class LocationService {
 public:
  // Off unless the host says the user allowed it; then Start runs at once with lastData.
  bool isEnabledByUser = false;
  LocationInfo lastData;
  LocationServiceStatus status() const { return status_; }
  int startCount() const { return start_count_; }
  void Start() {
    ++start_count_;
    status_ = isEnabledByUser ? LocationServiceStatus::Running : LocationServiceStatus::Failed;
  }
  void Stop() { status_ = LocationServiceStatus::Stopped; }

  static const std::shared_ptr<LocationService>& Current() {
    static const auto s = std::make_shared<LocationService>();
    return s;
  }

 private:
  LocationServiceStatus status_ = LocationServiceStatus::Stopped;
  int start_count_ = 0;
};

struct Hash128 {
  uint64_t hi = 0, lo = 0;
  bool isValid() const { return hi != 0 || lo != 0; }
  // 32 hex digits, either case; anything else gives the invalid (all-zero) hash.
  static Hash128 Parse(const std::string& text);
  std::string ToString() const;
  bool operator==(const Hash128&) const = default;
};

}  // namespace engine
