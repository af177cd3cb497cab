// The text of string properties, decoded by what each property holds: the
// Unicode name is UTF-8; Pascal names and other strings are in the legacy
// encoding of the machine that wrote the document, which the tool takes to be
// this platform's, and Mac Roman where the platform has none or the bytes do
// not fit it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostkit/PropertyEntry.h"

namespace psd30 {

// Whether the property holds a layer's Unicode name (whatever prefix a module gives its key).
bool IsUnicodeNameKey(std::string_view key);
// A Pascal name (or other legacy string) as UTF-8.
std::string LegacyStringToUtf8(std::span<const std::uint8_t> bytes);
// A string property's value as UTF-8.
std::string PropertyStringToUtf8(const hostkit::PropertyEntry& entry);

}  // namespace psd30
