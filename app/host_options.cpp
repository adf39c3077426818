#include "app/host_options.h"

#include <charconv>
#include <cmath>

namespace app {

namespace {

template <class T>
bool Number(const std::string& text, T* out) {
  if constexpr (std::is_floating_point_v<T>) {
    try {
      size_t used = 0;
      double v = std::stod(text, &used);
      if (used != text.size() || !std::isfinite(v)) return false;
      *out = static_cast<T>(v);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  } else {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && p == text.data() + text.size();
  }
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, HostOptions* o, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--content") {
      if (!value(&o->content)) return false;
    } else if (a == "--root") {
      if (!value(&o->root)) return false;
    } else if (a == "--platform") {
      if (!value(&o->platform)) return false;
    } else if (a == "--settings") {
      if (!value(&o->settings)) return false;
    } else if (a == "--log-level") {
      if (!value(&o->logLevel)) return false;
    } else if (a == "--frames") {
      int64_t n = 0;
      if (!value(&v)) return false;
      if (!Number(v, &n) || n <= 0) return *error = "--frames needs a positive whole number", false;
      o->frames = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value(&v)) return false;
      if (!Number(v, &s) || s <= 0) return *error = "--seconds needs a positive number", false;
      o->seconds = s;
    } else if (a == "--fps") {
      int n = 0;
      if (!value(&v)) return false;
      if (!Number(v, &n) || n <= 0 || n > 1000) return *error = "--fps needs a number from 1 to 1000", false;
      o->fps = n;
    } else if (a == "--fixed-dt") {
      o->fixedDt = true;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

}  // namespace app
