#pragma once
// Util's conversions for scripts: numbers and time, MD5 and Base64 of texts, code-point texts of
// nick names, and the plain (not enciphered) preferences.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/meta/value.h"

namespace framework::Util {

// Reals round to the nearest integer, halves to even; texts parse as decimal integers (white space
// around and a sign allowed); nil gives 0. Other values, out-of-range values and texts that do
// not parse throw std::invalid_argument.
int32_t Int(const engine::lua::Value& o);
int64_t Long(const engine::lua::Value& o);
// To a 32-bit real, rounded to 2 decimals (halves to even).
float Float(const engine::lua::Value& o);
// Integer form: min included, max excluded (min when the range is empty). Real form: both included.
int32_t Random(int32_t min, int32_t max);
float Random(float min, float max);
// The part after the last "_".
std::string Uid(const std::string& uid);
// Milliseconds since 1970-01-01 UTC.
int64_t GetTime();
bool IsNullOrEmpty(const std::optional<std::string>& str);

std::string GetMd5(const std::string& source);
// `encoding` names a character set ("utf-8" when empty, else any name iconv knows, such as
// "gb2312" or "utf-16le"); an unknown name throws std::invalid_argument.
std::string Base64Encode(const std::string& source, const std::string& encoding = "");
// Invalid Base64 throws; bytes that are not valid text in the encoding give `text` unchanged.
std::string Base64Decode(const std::string& text, const std::string& encoding = "");
// Code points as lower-case hexadecimal (4 digits up to U+FFFF), joined by "_", with every
// "_0000" removed afterwards.
std::string toUnicode(const std::string& s);
std::string GetNickToUnicode(const std::string& nick);
// AppInfoCfg.wxHead followed by wxopenid.
std::string SpliceWxInfo(const std::string& wxopenid);
// A random (version 4) GUID as 32 lower-case hexadecimal digits.
std::string GetGuid();

void SaveToPrefs(const std::string& key, const std::string& data);
std::string GetFromPrefs(const std::string& key);

}  // namespace framework::Util
