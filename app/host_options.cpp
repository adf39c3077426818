/*
 * Turns the command line into HostOptions and produces the help and version texts. ParseOptions
 * walks the arguments once from left to right and writes into the caller's struct as it goes, so a
 * repeated option replaces the earlier value and an error leaves the earlier options stored.
 * Defaults live in the struct itself, and UsageText reads several of them from a fresh instance,
 * so the help follows when those change.
 */
#include "app/host_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace {

// Succeeds only if the whole text is a number: "45x" fails, and so does "4.5" for an integer type.
// The integer branch may have written *out before it fails on trailing characters, so callers
// parse into a local and copy it on success.
template <class T>
bool Number(const std::string& text, T* out) {
  if constexpr (std::is_floating_point_v<T>) {
    try {
      size_t used = 0;
      double v = std::stod(text, &used);
      // stod stops at the first character it cannot use, hence the length check; it also reads
      // "inf" and "nan", which isfinite turns away. Empty or out-of-range text throws and ends as
      // false below.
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
    // Advances the loop's own index, so the next round starts after the value. The next argument
    // is taken whatever it looks like: "--root --help" stores "--help" as the root.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o->help = true;
      return true;
    } else if (a == "--version") {
      o->version = true;
      return true;
    } else if (a == "--content") {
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
      // The comma expression stores the message and then yields false as the return value.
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
      // The lower bound also protects the host, which divides by fps for fixed frame times.
      if (!Number(v, &n) || n <= 0 || n > 1000) return *error = "--fps needs a number from 1 to 1000", false;
      o->fps = n;
    } else if (a == "--touch") {
      // ParseTouches replaces the list, so a second --touch does not add to the first.
      if (!value(&v) || !ParseTouches(v, &o->touches, error)) return false;
    } else if (a == "--fixed-dt") {
      o->fixedDt = true;
    } else {
      *error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

std::string UsageText() {
  const HostOptions d;
  const struct {
    const char* name;
    const char* meaning;
    std::string fallback;
  } rows[] = {
      {"--content DIR", "package content folder", "the demo package beside the program, <program folder>/../package"},
      {"--root DIR", "where the host writes: data folder, drive folders, preferences", d.root},
      {"--platform NAME", "android, windows, osx, ios or unknown", d.platform},
      {"--frames N", "run N frames, then end", "until the scripts quit, at most 60 seconds"},
      {"--seconds S", "run S seconds, then end", "until the scripts quit, at most 60 seconds"},
      {"--fps N", "target frame rate, 1 to 1000", std::to_string(d.fps)},
      {"--fixed-dt", "every frame exactly 1/fps seconds long", d.fixedDt ? "on" : "off"},
      {"--settings FILE", "one JSON object of settings", "none"},
      {"--touch X,Y@F[,...]", "touch the screen at pixel X,Y (from the bottom left) on frame F, lift 5 frames later",
       "no touches"},
      {"--log-level L", "info, warning or error", d.logLevel},
      {"--help, -h", "print this text and end", ""},
      {"--version", "print the version and end", ""},
  };
  std::string out = "usage: fishhost [options]\n";
  for (const auto& r : rows) {
    std::string line = "  " + std::string(r.name);
    // Pads the name column to 20 characters but leaves at least one space: "--frames N" with its
    // indent is 12 long and grows to 20, while the --touch row is 21 long and becomes 22.
    line.resize(std::max<size_t>(line.size() + 1, 20), ' ');
    line += r.meaning;
    if (!r.fallback.empty()) line += " (default: " + r.fallback + ")";
    out += line + "\n";
  }
  return out;
}

std::string VersionText() { return std::string("fishhost ") + FISHHOST_VERSION; }

}  // namespace app
