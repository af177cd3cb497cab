// Action descriptors: the self-describing records later documents keep in
// layer blocks (effects, fill layers, adjustments). A descriptor is a
// Unicode class name, a class id and keyed items; an item's four-character
// type says how its value is laid out ('Objc' another descriptor, 'VlLs' a
// list of unkeyed values, 'doub', 'UntF', 'long', 'bool', 'enum', 'TEXT',
// 'obj ' references, 'tdta' raw data, ...). Ids are a 4-byte length and that
// many characters, or a length of 0 and four characters.
//
// The parse reads from bytes already loaded (a block's data) into one arena
// sized once from the bytes' length and capped, nests at most
// kMaxDescriptorDepth objects and lists deep, and checks every count and
// length against the bytes left. Items refer into the bytes (keys, ids,
// text), which must outlive the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/Failure.h"

inline constexpr int kMaxDescriptorDepth = 32;
inline constexpr std::size_t kMaxDescriptorItems = std::size_t{1} << 16;
inline constexpr std::uint32_t kDescriptorVersion = 16;

enum class DescriptorKind : std::uint8_t {
    kObject,        // 'Objc', 'GlbO': children are its items
    kList,          // 'VlLs': children are unkeyed values
    kObjectArray,   // 'ObAr': children are its items
    kDouble,        // 'doub'
    kUnitFloat,     // 'UntF': unit in `word`
    kUnitFloats,    // 'UnFl': unit in `word`, `integer` doubles in `bytes`
    kInteger,       // 'long'
    kLargeInteger,  // 'comp'
    kBoolean,       // 'bool'
    kEnumerated,    // 'enum': type in `classId`, value in `word`
    kText,          // 'TEXT': UTF-16BE units in `bytes`
    kClass,         // 'type', 'GlbC', 'Clss': class id in `classId`
    kReference,     // 'obj ': children are its parts (key = the part's form)
    kReferencePart, // one part of a reference: class in `classId`, key or enum in `word`, offset in `integer`
    kRawData,       // 'tdta', 'alis', 'Pth ': bytes in `bytes`
};

inline constexpr std::uint32_t kNoDescriptorItem = 0xFFFFFFFFu;

struct DescriptorItem {
    std::string_view key;       // the item's key ("" in a list)
    std::uint32_t type = 0;     // the stored four-character type
    DescriptorKind kind = DescriptorKind::kObject;
    std::string_view classId;
    std::string_view word;
    double number = 0;
    std::int64_t integer = 0;
    std::span<const std::uint8_t> bytes;
    std::uint32_t firstChild = kNoDescriptorItem;
    std::uint32_t nextSibling = kNoDescriptorItem;
    std::uint32_t childCount = 0;
};

struct DescriptorFailure {
    Failure cause;
    std::size_t offset;  // into the parsed bytes
};

class DescriptorTree;

// One item of a tree, or none (every accessor of none gives its fallback),
// so that lookups chain without checks: effects.Child("DrSh").Number("Opct", 100).
class DescriptorNode {
public:
    DescriptorNode() = default;
    DescriptorNode(const DescriptorTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

    bool Exists() const { return tree_ != nullptr && index_ != kNoDescriptorItem; }
    const DescriptorItem* Item() const;
    DescriptorKind Kind() const;
    std::string_view ClassId() const;

    // The first child whose key is `key` (objects, object arrays).
    DescriptorNode Child(std::string_view key) const;
    // The child at a position (lists and every kind with children).
    DescriptorNode At(std::uint32_t position) const;
    std::uint32_t Count() const;

    // This item's value: a number of 'doub', 'UntF', 'long' or 'comp'; a
    // truth of 'bool'; the value word of 'enum'; the unit of 'UntF'.
    std::optional<double> AsNumber() const;
    std::optional<bool> AsBool() const;
    std::string_view EnumValue() const;
    std::string_view Unit() const;
    std::string AsUtf8() const;  // 'TEXT' as UTF-8, up to its first zero unit

    // A child's value, or the fallback where it is absent or of another kind.
    double Number(std::string_view key, double fallback) const;
    bool Bool(std::string_view key, bool fallback) const;
    std::string_view Enum(std::string_view key) const;

private:
    const DescriptorTree* tree_ = nullptr;
    std::uint32_t index_ = kNoDescriptorItem;
};

class DescriptorTree {
public:
    // Parses a descriptor from its class name to its last item; the bytes
    // after it are left unread. A failure leaves the tree empty.
    std::optional<DescriptorFailure> Parse(std::span<const std::uint8_t> bytes);
    // The same after a 4-byte descriptor version, which must be 16.
    std::optional<DescriptorFailure> ParseVersioned(std::span<const std::uint8_t> bytes);

    DescriptorNode Root() const { return items_.empty() ? DescriptorNode() : DescriptorNode(this, 0); }
    std::size_t ItemCount() const { return items_.size(); }
    // Where the parse stopped: the descriptor's end within the bytes.
    std::size_t End() const { return end_; }

private:
    friend class DescriptorNode;
    friend class DescriptorParse;
    std::vector<DescriptorItem> items_;
    std::size_t end_ = 0;
};

// 'TEXT' units (UTF-16BE) as UTF-8, up to the first zero unit; unpaired
// surrogates become U+FFFD.
std::string Utf16BEToUtf8(std::span<const std::uint8_t> units);
