/*
 * Builds Photoshop descriptors as bytes for the test documents. Each call appends an item to one
 * buffer and counts it, and Bytes() puts the name, class id and count in front at the end, since
 * the count is known only then. Nested objects and lists are filled by a callback on a writer of
 * their own, whose output is then appended to the outer buffer. Items appear in the order of the
 * calls, and numbers are stored high byte first.
 */
#include "tests/support/DescriptorWriter.h"

#include <bit>

namespace psdtest {

// The name is widened character by character, not decoded, so it should be plain ASCII.
DescriptorWriter::DescriptorWriter(std::string_view classId, std::string_view name)
    : name_(name.begin(), name.end()), classId_(classId) {}

void DescriptorWriter::PutU32(std::vector<std::uint8_t>& into, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) into.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Four-character ids are stored with a length of 0, longer ones with theirs.
void DescriptorWriter::PutId(std::vector<std::uint8_t>& into, std::string_view id) {
    // A length of 0 tells the reader that four characters follow, so an id passed here must not be
    // empty.
    PutU32(into, id.size() == 4 ? 0 : static_cast<std::uint32_t>(id.size()));
    into.insert(into.end(), id.begin(), id.end());
}

void DescriptorWriter::PutUnicode(std::vector<std::uint8_t>& into, std::u16string_view text) {
    // The length counts 16-bit units, not bytes, and no terminator is added: "ab" is stored as 0 0
    // 0 2 0 97 0 98.
    PutU32(into, static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) {
        into.push_back(static_cast<std::uint8_t>(unit >> 8));
        into.push_back(static_cast<std::uint8_t>(unit));
    }
}

// Writes the head of a keyed item, so the value has to be appended right after it. The type goes
// out without a length and must be exactly four characters.
void DescriptorWriter::Key(std::string_view key, std::string_view type) {
    PutId(items_, key);
    items_.insert(items_.end(), type.begin(), type.end());
    ++count_;
}

void DescriptorWriter::PutDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    PutU32(items_, static_cast<std::uint32_t>(bits >> 32));
    PutU32(items_, static_cast<std::uint32_t>(bits));
}

DescriptorWriter& DescriptorWriter::Object(std::string_view key, std::string_view classId, const Body& body) {
    Key(key, "Objc");
    DescriptorWriter inner(classId);
    body(inner);
    const std::vector<std::uint8_t> bytes = inner.Bytes();
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

DescriptorWriter& DescriptorWriter::List(std::string_view key, const Body& values) {
    Key(key, "VlLs");
    DescriptorWriter inner;
    values(inner);
    // A list has a count but no name or class id, so the inner buffer is taken directly instead of
    // through Bytes(). Its elements carry no keys; the callback should add them with ObjectValue
    // and IntegerValue.
    PutU32(items_, inner.count_);
    items_.insert(items_.end(), inner.items_.begin(), inner.items_.end());
    return *this;
}

DescriptorWriter& DescriptorWriter::Double(std::string_view key, double value) {
    Key(key, "doub");
    PutDouble(value);
    return *this;
}

DescriptorWriter& DescriptorWriter::UnitFloat(std::string_view key, std::string_view unit, double value) {
    Key(key, "UntF");
    // The unit is a bare four-character code without a length, unlike the ids of Enum.
    items_.insert(items_.end(), unit.begin(), unit.end());
    PutDouble(value);
    return *this;
}

DescriptorWriter& DescriptorWriter::Integer(std::string_view key, std::int32_t value) {
    Key(key, "long");
    // Negative values keep their two's complement bits: -1 becomes four bytes of 255.
    PutU32(items_, static_cast<std::uint32_t>(value));
    return *this;
}

DescriptorWriter& DescriptorWriter::Bool(std::string_view key, bool value) {
    Key(key, "bool");
    items_.push_back(value ? 1 : 0);
    return *this;
}

DescriptorWriter& DescriptorWriter::Enum(std::string_view key, std::string_view type, std::string_view value) {
    Key(key, "enum");
    PutId(items_, type);
    PutId(items_, value);
    return *this;
}

DescriptorWriter& DescriptorWriter::Text(std::string_view key, std::u16string_view text) {
    Key(key, "TEXT");
    PutUnicode(items_, text);
    return *this;
}

DescriptorWriter& DescriptorWriter::RawData(std::string_view key, const std::vector<std::uint8_t>& data) {
    Key(key, "tdta");
    PutU32(items_, static_cast<std::uint32_t>(data.size()));
    items_.insert(items_.end(), data.begin(), data.end());
    return *this;
}

DescriptorWriter& DescriptorWriter::ObjectValue(std::string_view classId, const Body& body) {
    items_.insert(items_.end(), {'O', 'b', 'j', 'c'});
    ++count_;
    DescriptorWriter inner(classId);
    body(inner);
    const std::vector<std::uint8_t> bytes = inner.Bytes();
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

DescriptorWriter& DescriptorWriter::IntegerValue(std::int32_t value) {
    items_.insert(items_.end(), {'l', 'o', 'n', 'g'});
    ++count_;
    PutU32(items_, static_cast<std::uint32_t>(value));
    return *this;
}

// Leaves the writer unchanged, so more items can be added and the bytes taken again.
std::vector<std::uint8_t> DescriptorWriter::Bytes() const {
    std::vector<std::uint8_t> bytes;
    PutUnicode(bytes, name_);
    PutId(bytes, classId_);
    PutU32(bytes, count_);
    bytes.insert(bytes.end(), items_.begin(), items_.end());
    return bytes;
}

std::vector<std::uint8_t> DescriptorWriter::Versioned() const {
    std::vector<std::uint8_t> bytes;
    // The descriptor version, 16, comes before the outermost descriptor only; nested ones are
    // written by Bytes() without it.
    PutU32(bytes, 16);
    const std::vector<std::uint8_t> body = Bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

}  // namespace psdtest
