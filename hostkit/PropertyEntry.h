// One value of a property list, as a plain C++ record for inspection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/KroGuid.h"
#include "host/KroValueTypes.h"

namespace hostkit {

struct PropertyEntry {
    std::string name;
    KroValueType type = 0;
    std::uint32_t putSize = 0;        // the size argument PutValue was given (0 for strings)
    std::vector<std::uint8_t> bytes;  // the value; for a string its characters, no NUL

    // Typed views; nothing when the type or the stored size does not match.
    std::optional<std::int32_t> AsInt32() const;
    std::optional<bool> AsBool() const;
    std::optional<std::string> AsString() const;
    std::optional<KroGuid> AsGuid() const;
    std::optional<KroRect> AsRect() const;
};

// The first entry of that name, or null.
const PropertyEntry* FindEntry(const std::vector<PropertyEntry>& entries, const std::string& name);

}  // namespace hostkit
