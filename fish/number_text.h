#pragma once
// Strict, locale-free number reading for road strings and line tables. An integer is optional
// white space, an optional sign, decimal digits and optional white space, in the int32 range; a
// float also allows a '.' fraction and a decimal exponent. Forms that general C/C++ parsers also
// take (nan, inf, hex floats, locale decimal commas) and values beyond the float range are refused,
// so no NaN or infinity enters a road.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fish {

std::optional<int32_t> ParseInt32(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

}  // namespace fish
