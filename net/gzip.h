#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace net {
// Inflates gzip data; throws std::runtime_error for data that is not valid gzip.
std::vector<uint8_t> GzipInflate(std::span<const uint8_t> data);
}
