/*
 * Stores named, typed values in the order first put and hands them back by name or by index,
 * counting the puts and failing them on request. PutValue asks the shared faults, then the list's
 * own, and only then checks its arguments and copies the value into two parallel vectors: entries_
 * holds the bytes, stringValues_ the text, which is empty for other types. Index i means the same
 * value in both, so they must change together. EntriesOf turns such a list, or another
 * implementation of the interface, into plain copies.
 */
#include "hostkit/PropertyList.h"

#include <cstring>
#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {
namespace {

// A size of exactly this many bytes is still accepted. The cap keeps a stored length within the
// std::uint32_t that GetValueAt reports.
constexpr std::uint32_t kMaxValueBytes = 1u << 28;

// The size a fixed-size type must be passed with, or 0 for the others.
std::uint32_t FixedSize(KroValueType type) {
    switch (type) {
    case kKroValue_Int32: return 4;
    case kKroValue_Bool: return 1;
    case kKroValue_Guid: return 16;
    case kKroValue_Rect: return 16;
    default: return 0;
    }
}

// The string's length, bounded by size (or, measured for size 0, by
// kMaxStringBytes: nothing when no NUL comes within that bound).
std::optional<std::size_t> StringLength(const char* text, std::uint32_t size) {
    // With size 5, the bytes a, b, NUL, c, d give 2, and five bytes without a NUL give 5.
    if (size != 0) {
        const void* end = std::memchr(text, 0, size);
        return end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : std::size_t{size};
    }
    const std::size_t length = strnlen(text, kMaxStringBytes);
    // strnlen stops at the bound, so reaching it means no NUL was seen; the longest text accepted
    // is 1048575 bytes.
    if (length == kMaxStringBytes) return std::nullopt;
    return length;
}

}  // namespace

KroResult PutValueFaults::Check(const char* name) {
    ++puts_;
    KroResult code = kKroOk;
    // PutValue asks for faults before it checks its arguments, so a null name can arrive here.
    if (!failName_.empty() && name && failName_ == name) code = nameCode_;
    // The countdown also moves on a call already failed by name, and its code wins when both
    // apply. After FailPutAt(3) it goes 3, 2, 1, 0: the third call fails, and 0 leaves it switched
    // off.
    if (failIn_ != 0 && --failIn_ == 0) code = countCode_;
    if (code != kKroOk) ++failedPuts_;
    return code;
}

PropertyList* PropertyList::Create(std::shared_ptr<Accounting> accounting, std::shared_ptr<PutValueFaults> faults) {
    return new (std::nothrow) PropertyList(std::move(accounting), std::move(faults));
}

PropertyList::PropertyList(std::shared_ptr<Accounting> accounting, std::shared_ptr<PutValueFaults> faults)
    : SelfDeleting(std::move(accounting)), sharedFaults_(std::move(faults)) {
    // The parameter hides the base's accounting() and has been moved from, so the member is
    // reached through this.
    this->accounting().propertyLists.Born();
}

PropertyList::~PropertyList() { accounting().propertyLists.Died(); }

KroResult KRO_CALL PropertyList::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroPropertyList) {
        AddRef();
        *out = static_cast<IKroPropertyList*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL PropertyList::CountValues(std::int32_t* count) {
    if (!count) return kKroErr_BadArgument;
    *count = static_cast<std::int32_t>(entries_.size());
    return kKroOk;
}

// Each out pointer may be null. The value and name pointers lead into the list's own storage, so a
// later PutValue can invalidate them.
KroResult KRO_CALL PropertyList::GetValueAt(std::int32_t index, KroValueType* type, const void** value,
                                            std::uint32_t* size, const char** name) {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return kKroErr_BadArgument;
    const PropertyEntry& entry = entries_[static_cast<std::size_t>(index)];
    if (type) *type = entry.type;
    if (value) {
        *value = entry.type == kKroValue_String ? static_cast<const void*>(stringValues_[index].c_str())
                                                : static_cast<const void*>(entry.bytes.data());
    }
    if (size) *size = static_cast<std::uint32_t>(entry.bytes.size());
    if (name) *name = entry.name.c_str();
    return kKroOk;
}

KroResult KRO_CALL PropertyList::GetValue(KroValueType type, void* value, std::uint32_t size, const char* name) {
    ++getCalls_;
    if (!value || !name) return kKroErr_BadArgument;
    const PropertyEntry* entry = FindEntry(entries_, name);
    if (!entry || entry->type != type) return kKroErr_BadArgument;
    // The string "abc" is stored as 3 bytes and needs 4 here; the NUL is added on the way out.
    const std::size_t needed = entry->bytes.size() + (type == kKroValue_String ? 1 : 0);
    if (size < needed) return kKroErr_BadArgument;
    if (!entry->bytes.empty()) std::memcpy(value, entry->bytes.data(), entry->bytes.size());
    if (type == kKroValue_String) static_cast<char*>(value)[entry->bytes.size()] = '\0';
    return kKroOk;
}

KroResult KRO_CALL PropertyList::PutValue(KroValueType type, const void* value, std::uint32_t size,
                                          const char* name) {
    ++putCalls_;
    if (sharedFaults_) {
        // A shared failure returns before the own faults are asked, so their counts and countdown
        // stand still for that put.
        if (const KroResult code = sharedFaults_->Check(name); code != kKroOk) return code;
    }
    if (const KroResult code = ownFaults_.Check(name); code != kKroOk) return code;
    // A null value with size 0 gets past this for non-strings, but the fixed-size types then fail
    // the size check below; the remaining types store an empty value.
    if (!name || (!value && (size != 0 || type == kKroValue_String))) return kKroErr_BadArgument;
    const std::uint32_t fixed = FixedSize(type);
    if (fixed != 0 && size != fixed) return kKroErr_BadArgument;
    if (size > kMaxValueBytes) return kKroErr_BadArgument;

    std::size_t length = size;
    if (type == kKroValue_String) {
        const auto measured = StringLength(static_cast<const char*>(value), size);
        if (!measured) return kKroErr_BadArgument;
        length = *measured;
    }
    try {
        PropertyEntry entry;
        entry.name = name;
        entry.type = type;
        entry.putSize = size;
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        if (length != 0) entry.bytes.assign(bytes, bytes + length);
        // Both copies are built before the list is touched, so running out of memory here leaves
        // an existing value as it was.
        std::string text = type == kKroValue_String ? std::string(entry.bytes.begin(), entry.bytes.end()) : std::string();

        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].name == entry.name) {
                entries_[i] = std::move(entry);
                stringValues_[i] = std::move(text);
                return kKroOk;
            }
        }
        // Both vectors get their room before either grows; a failed allocation between the two
        // push_back calls would otherwise leave them with different lengths.
        entries_.reserve(entries_.size() + 1);
        stringValues_.reserve(stringValues_.size() + 1);
        entries_.push_back(std::move(entry));
        stringValues_.push_back(std::move(text));
        return kKroOk;
    } catch (const std::bad_alloc&) {
        return kKroErr_OutOfMemory;
    }
}

std::vector<PropertyEntry> EntriesOf(IKroPropertyList* list) {
    if (!list) return {};
    if (auto* ours = dynamic_cast<PropertyList*>(list)) return ours->Entries();
    std::vector<PropertyEntry> entries;
    std::int32_t count = 0;
    if (list->CountValues(&count) != kKroOk) return entries;
    for (std::int32_t i = 0; i < count; ++i) {
        KroValueType type = 0;
        const void* value = nullptr;
        std::uint32_t size = 0;
        const char* name = nullptr;
        // An entry that cannot be read is skipped, so the result may be shorter than count and
        // later positions shift down.
        if (list->GetValueAt(i, &type, &value, &size, &name) != kKroOk) continue;
        PropertyEntry entry;
        entry.name = name ? name : "";
        entry.type = type;
        // GetValueAt does not tell which size a string was put with, so it is noted as 0, the form
        // that is measured.
        entry.putSize = type == kKroValue_String ? 0 : size;
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        if (bytes && size != 0) entry.bytes.assign(bytes, bytes + size);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace hostkit
