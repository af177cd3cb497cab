// Property-list values as text and as JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/KroGuid.h"
#include "hostkit/PropertyEntry.h"

namespace psd30 {

// "{C73A9E10-4B2D-4F88-9E61-0D5B3AF28719}".
std::string GuidText(const KroGuid& guid);
// The value for people: numbers, yes/no, "t,l,b,r", quoted strings, hex bytes.
std::string EntryValueText(const hostkit::PropertyEntry& entry);
// {"key", "type", "size", "value"}; strings decoded by what they hold (PropertyText.h), with their raw bytes as "bytes" (hex).
nlohmann::json EntryJson(const hostkit::PropertyEntry& entry);
nlohmann::json RectJson(const KroRect& rect);

}  // namespace psd30
