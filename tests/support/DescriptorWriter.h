// A writer of action descriptors for tests: each test states the items it
// needs and gets the bytes a document's layer block would hold.
//
//     psdtest::DescriptorWriter d("null");
//     d.Object("DrSh", "DrSh", [](psdtest::DescriptorWriter& s) {
//         s.Bool("enab", true);
//         s.UnitFloat("Opct", "#Prc", 75);
//     });
//     std::vector<std::uint8_t> bytes = d.Versioned();  // 16, then the descriptor
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace psdtest {

class DescriptorWriter {
public:
    using Body = std::function<void(DescriptorWriter&)>;

    explicit DescriptorWriter(std::string_view classId, std::string_view name = {});

    // Keyed items (in a descriptor).
    DescriptorWriter& Object(std::string_view key, std::string_view classId, const Body& body);
    DescriptorWriter& List(std::string_view key, const Body& values);
    DescriptorWriter& Double(std::string_view key, double value);
    DescriptorWriter& UnitFloat(std::string_view key, std::string_view unit, double value);
    DescriptorWriter& Integer(std::string_view key, std::int32_t value);
    DescriptorWriter& Bool(std::string_view key, bool value);
    DescriptorWriter& Enum(std::string_view key, std::string_view type, std::string_view value);
    DescriptorWriter& Text(std::string_view key, std::u16string_view text);
    DescriptorWriter& RawData(std::string_view key, const std::vector<std::uint8_t>& data);

    // Unkeyed values (in a list's body).
    DescriptorWriter& ObjectValue(std::string_view classId, const Body& body);
    DescriptorWriter& IntegerValue(std::int32_t value);

    // The descriptor (class name, class id, count, items), or after version 16.
    std::vector<std::uint8_t> Bytes() const;
    std::vector<std::uint8_t> Versioned() const;

    static void PutU32(std::vector<std::uint8_t>& into, std::uint32_t value);
    static void PutId(std::vector<std::uint8_t>& into, std::string_view id);
    static void PutUnicode(std::vector<std::uint8_t>& into, std::u16string_view text);

private:
    DescriptorWriter() = default;
    void Key(std::string_view key, std::string_view type);
    void PutDouble(double value);

    std::u16string name_;
    std::string classId_;
    std::uint32_t count_ = 0;
    std::vector<std::uint8_t> items_;
};

}  // namespace psdtest
