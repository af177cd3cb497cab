/*
 * Turns the raw bytes of a property value back into typed values, checking the type tag first, and
 * finds entries by name.
 */
#include "hostkit/PropertyEntry.h"

#include <cstring>

namespace hostkit {
namespace {

template <class T>
std::optional<T> Fixed(const PropertyEntry& entry, KroValueType type) {
    if (entry.type != type || entry.bytes.size() != sizeof(T)) return std::nullopt;
    T value;
    // Copied rather than cast because the byte buffer need not be aligned for T; the size check
    // above keeps the read in bounds.
    std::memcpy(&value, entry.bytes.data(), sizeof value);
    return value;
}

}  // namespace

std::optional<std::int32_t> PropertyEntry::AsInt32() const { return Fixed<std::int32_t>(*this, kKroValue_Int32); }

std::optional<bool> PropertyEntry::AsBool() const {
    // Does not go through Fixed, since a byte such as 2 is not a valid bool to copy; here it reads
    // as true.
    if (type != kKroValue_Bool || bytes.size() != 1) return std::nullopt;
    return bytes[0] != 0;
}

std::optional<std::string> PropertyEntry::AsString() const {
    if (type != kKroValue_String) return std::nullopt;
    // An empty value gives an empty string, not nullopt.
    return std::string(bytes.begin(), bytes.end());
}

std::optional<KroGuid> PropertyEntry::AsGuid() const { return Fixed<KroGuid>(*this, kKroValue_Guid); }

std::optional<KroRect> PropertyEntry::AsRect() const { return Fixed<KroRect>(*this, kKroValue_Rect); }

// The pointer refers into the caller's vector and lasts only while that is unchanged.
const PropertyEntry* FindEntry(const std::vector<PropertyEntry>& entries, const std::string& name) {
    for (const PropertyEntry& entry : entries) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace hostkit
