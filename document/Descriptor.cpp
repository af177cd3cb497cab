/*
 * Parses a big-endian descriptor into a flat array of items and answers lookups on it.
 * DescriptorParse moves a single cursor forward, adds each value as an item and recurses into
 * containers, whose children are chained by index through firstChild and nextSibling. Keys, ids,
 * text and raw data stay as views into the input, so those bytes must outlive the tree's use.
 * DescriptorNode then walks the chains, and a lookup that finds nothing gives a node whose
 * accessors return empty values or fallbacks. A failed parse empties the tree and reports the
 * offset where it stopped.
 */
#include "document/Descriptor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "document/BigEndian.h"

namespace {

// Packs four characters in the byte order LoadUInt32BE uses, so a type read from the data compares
// directly with a literal: "long" is 0x6C6F6E67. Going through uint8_t keeps a character above
// 0x7F from sign-extending over the others.
constexpr std::uint32_t TypeKey(const char (&key)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

// The fewest bytes any item or list value takes (a type and a 'bool'), by
// which a stored count is checked against the bytes left before anything of
// it is parsed, and the arena is sized.
constexpr std::size_t kSmallestValue = 5;

// A view, not a copy: it is valid only as long as the parsed bytes are.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Appends one code point in one to four bytes; 0xE9 becomes C3 A9. It does not check for
// surrogates, so the caller must replace them first.
void AppendUtf8(std::string& into, std::uint32_t code) {
    if (code < 0x80) {
        into.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        into.push_back(static_cast<char>(0xC0 | (code >> 6)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        into.push_back(static_cast<char>(0xE0 | (code >> 12)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        into.push_back(static_cast<char>(0xF0 | (code >> 18)));
        into.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

// One parse: a cursor over the bytes and the arena it fills. Every read
// checks the bytes left; the first failure stops the parse.
class DescriptorParse {
public:
    DescriptorParse(DescriptorTree& tree, std::span<const std::uint8_t> bytes) : tree_(tree), bytes_(bytes) {
        tree_.items_.clear();
        // Asks for room for the most items the bytes could hold, plus one for the root, which has
        // no type of its own in the data: 100 bytes ask for 21, unless kMaxDescriptorItems is
        // lower. NewItem never grows the array past its capacity.
        tree_.items_.reserve(std::min(kMaxDescriptorItems, bytes.size() / kSmallestValue + 1));
    }

    std::optional<DescriptorFailure> Run() {
        // The data begins directly with an object body, without a type before it, so the root is
        // made up here as item 0 with an empty key.
        const std::uint32_t root = NewItem({}, TypeKey("Objc"), DescriptorKind::kObject);
        if (root == kNoDescriptorItem || !ReadObjectBody(root, 1)) return Fail();
        // Bytes after the root object are not an error; end_ tells the caller where they begin.
        tree_.end_ = at_;
        return std::nullopt;
    }

private:
    std::optional<DescriptorFailure> Fail() {
        // Drops the half-built items, so no lookup can see part of a failed parse.
        tree_.items_.clear();
        tree_.end_ = 0;
        return DescriptorFailure{Failure::kBadDescriptor, failedAt_};
    }
    bool Refuse() {
        // Take and the count checks refuse before moving past the field in question, so this is
        // where the data that does not fit would start.
        failedAt_ = at_;
        return false;
    }

    std::size_t Left() const { return bytes_.size() - at_; }

    bool Take(std::size_t count, std::span<const std::uint8_t>& taken) {
        // Comparing with the bytes left, instead of adding count to the position, cannot overflow
        // however large the stored count is.
        if (count > Left()) return Refuse();
        taken = bytes_.subspan(at_, count);
        at_ += count;
        return true;
    }
    bool ReadU32(std::uint32_t& value) {
        std::span<const std::uint8_t> b;
        if (!Take(4, b)) return false;
        value = LoadUInt32BE(b.data());
        return true;
    }
    bool ReadU64(std::uint64_t& value) {
        std::uint32_t high = 0, low = 0;
        if (!ReadU32(high) || !ReadU32(low)) return false;
        value = (std::uint64_t{high} << 32) | low;
        return true;
    }
    bool ReadDouble(double& value) {
        std::uint64_t bits = 0;
        if (!ReadU64(bits)) return false;
        // The eight bytes are the bit pattern of a double, most significant first:
        // 3FF0000000000000 gives 1.0.
        value = std::bit_cast<double>(bits);
        return true;
    }
    // An id: a length and that many characters, or 0 and four characters.
    bool ReadId(std::string_view& id) {
        std::uint32_t length = 0;
        if (!ReadU32(length)) return false;
        std::span<const std::uint8_t> b;
        if (!Take(length == 0 ? 4 : length, b)) return false;
        id = AsText(b);
        return true;
    }
    // A Unicode string: a count of UTF-16 units and the units.
    bool ReadUnicode(std::span<const std::uint8_t>& units) {
        std::uint32_t count = 0;
        if (!ReadU32(count)) return false;
        // Halving the bytes left rounds down, so 7 bytes allow at most 3 units.
        if (count > Left() / 2) return Refuse();
        return Take(std::size_t{count} * 2, units);
    }
    // `smallest` is the least number of bytes one entry can take. With 12 bytes left and a
    // smallest of 5, a count of 3 is refused before the loop over entries begins.
    bool ReadCount(std::uint32_t& count, std::size_t smallest) {
        if (!ReadU32(count)) return false;
        if (count > Left() / smallest) return Refuse();
        return true;
    }

    std::uint32_t NewItem(std::string_view key, std::uint32_t type, DescriptorKind kind) {
        auto& items = tree_.items_;
        // A full arena fails the parse instead of growing, so items do not move while it runs.
        if (items.size() == items.capacity()) {
            Refuse();
            return kNoDescriptorItem;
        }
        DescriptorItem item;
        item.key = key;
        item.type = type;
        item.kind = kind;
        items.push_back(item);
        return static_cast<std::uint32_t>(items.size() - 1);
    }
    DescriptorItem& At(std::uint32_t index) { return tree_.items_[index]; }

    // Links `child` after `last` (or first) under `parent`.
    void Link(std::uint32_t parent, std::uint32_t& last, std::uint32_t child) {
        // Siblings are chained by index because they need not be adjacent: a child's own
        // descendants lie between it and the next sibling. The caller keeps `last`, so appending
        // needs no walk along the chain.
        if (last == kNoDescriptorItem) {
            At(parent).firstChild = child;
        } else {
            At(last).nextSibling = child;
        }
        last = child;
        ++At(parent).childCount;
    }

    // Class name, class id, item count and the keyed items.
    bool ReadObjectBody(std::uint32_t object, int depth) {
        // The name is read only to move past it; just the class id is kept.
        std::span<const std::uint8_t> name;
        std::string_view classId;
        std::uint32_t count = 0;
        if (!ReadUnicode(name) || !ReadId(classId) || !ReadCount(count, kSmallestValue)) return false;
        At(object).classId = classId;
        std::uint32_t last = kNoDescriptorItem;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string_view key;
            std::uint32_t type = 0;
            if (!ReadId(key) || !ReadU32(type)) return false;
            // The child's whole subtree is parsed before it is linked, so a failure inside it
            // never leaves a link to an incomplete child.
            const std::uint32_t child = ReadValue(key, type, depth);
            if (child == kNoDescriptorItem) return false;
            Link(object, last, child);
        }
        return true;
    }

    // Entries carry a type but no key, so they get an empty key and are meant to be reached by
    // position through DescriptorNode::At.
    bool ReadListBody(std::uint32_t list, int depth) {
        std::uint32_t count = 0;
        if (!ReadCount(count, kSmallestValue)) return false;
        std::uint32_t last = kNoDescriptorItem;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t type = 0;
            if (!ReadU32(type)) return false;
            const std::uint32_t child = ReadValue({}, type, depth);
            if (child == kNoDescriptorItem) return false;
            Link(list, last, child);
        }
        return true;
    }

    bool ReadReferenceBody(std::uint32_t reference) {
        std::uint32_t count = 0;
        // The shortest part is 8 bytes: a four-byte form and a 32-bit integer.
        if (!ReadCount(count, 8)) return false;
        std::uint32_t last = kNoDescriptorItem;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::span<const std::uint8_t> form;
            if (!Take(4, form)) return false;
            // The form is stored twice, as the key so that Child can find a part by it, and as the
            // type that ReadReferencePart branches on.
            const std::uint32_t part = NewItem(AsText(form), LoadUInt32BE(form.data()), DescriptorKind::kReferencePart);
            if (part == kNoDescriptorItem || !ReadReferencePart(part)) return false;
            Link(reference, last, part);
        }
        return true;
    }

    bool ReadReferencePart(std::uint32_t part) {
        const std::uint32_t form = At(part).type;
        std::uint32_t value = 0;
        // These two forms hold just an integer, without the name and class id that start the
        // others.
        if (form == TypeKey("Idnt") || form == TypeKey("indx")) {
            if (!ReadU32(value)) return false;
            At(part).integer = static_cast<std::int32_t>(value);
            return true;
        }
        std::span<const std::uint8_t> name;
        std::string_view classId;
        if (!ReadUnicode(name) || !ReadId(classId)) return false;
        At(part).classId = classId;
        // Holds the class name for now; the "name" form below replaces it with its own text.
        At(part).bytes = name;
        std::string_view word;
        if (form == TypeKey("Clss")) return true;
        if (form == TypeKey("prop")) {
            if (!ReadId(word)) return false;
        } else if (form == TypeKey("Enmr")) {
            // The enumeration's type id is read to reach the value after it and is not kept.
            std::string_view type;
            if (!ReadId(type) || !ReadId(word)) return false;
        } else if (form == TypeKey("rele")) {
            if (!ReadU32(value)) return false;
            At(part).integer = static_cast<std::int32_t>(value);
        } else if (form == TypeKey("name")) {
            std::span<const std::uint8_t> text;
            if (!ReadUnicode(text)) return false;
            At(part).bytes = text;
        } else {
            // An unknown form has no stored length to skip by, so nothing after it could be
            // located and the parse ends.
            return Refuse();
        }
        At(part).word = word;
        return true;
    }

    // The value of `type` as a new item, or kNoDescriptorItem on failure.
    std::uint32_t ReadValue(std::string_view key, std::uint32_t type, int depth) {
        // Both callers have just read the type, so the cursor stands right after it and the type
        // began four bytes earlier. An unknown type reports that place, not the value's.
        const std::size_t start = at_;
        const std::optional<DescriptorKind> kind = KindOf(type);
        if (!kind) {
            failedAt_ = start >= 4 ? start - 4 : 0;  // at the type itself
            return kNoDescriptorItem;
        }
        const std::uint32_t item = NewItem(key, type, *kind);
        if (item == kNoDescriptorItem || !ReadValueBody(item, depth)) return kNoDescriptorItem;
        return item;
    }

    // Several types share a kind because their layouts match; the item keeps its original type, so
    // they can still be told apart. Reference parts have no entry, since only ReadReferenceBody
    // creates them.
    static std::optional<DescriptorKind> KindOf(std::uint32_t type) {
        struct Entry {
            std::uint32_t type;
            DescriptorKind kind;
        };
        static constexpr Entry kKinds[] = {
            {TypeKey("Objc"), DescriptorKind::kObject},       {TypeKey("GlbO"), DescriptorKind::kObject},
            {TypeKey("VlLs"), DescriptorKind::kList},         {TypeKey("ObAr"), DescriptorKind::kObjectArray},
            {TypeKey("doub"), DescriptorKind::kDouble},       {TypeKey("UntF"), DescriptorKind::kUnitFloat},
            {TypeKey("UnFl"), DescriptorKind::kUnitFloats},   {TypeKey("long"), DescriptorKind::kInteger},
            {TypeKey("comp"), DescriptorKind::kLargeInteger}, {TypeKey("bool"), DescriptorKind::kBoolean},
            {TypeKey("enum"), DescriptorKind::kEnumerated},   {TypeKey("TEXT"), DescriptorKind::kText},
            {TypeKey("type"), DescriptorKind::kClass},        {TypeKey("GlbC"), DescriptorKind::kClass},
            {TypeKey("Clss"), DescriptorKind::kClass},        {TypeKey("obj "), DescriptorKind::kReference},
            {TypeKey("tdta"), DescriptorKind::kRawData},      {TypeKey("alis"), DescriptorKind::kRawData},
            {TypeKey("Pth "), DescriptorKind::kRawData},
        };
        for (const Entry& entry : kKinds) {
            if (entry.type == type) return entry.kind;
        }
        return std::nullopt;
    }

    // Bounds the recursion, and with it the stack that nested data can use. The root body runs at
    // depth 1, an object inside it at 2, and a container met at kMaxDescriptorDepth is refused.
    bool Nested(int depth) {
        if (depth >= kMaxDescriptorDepth) return Refuse();
        return true;
    }

    // Fills the item that ReadValue has just added, leaving the cursor right after the value.
    // Items are addressed by index throughout, since reading a container adds more of them.
    bool ReadValueBody(std::uint32_t item, int depth) {
        std::uint32_t u32 = 0;
        std::uint64_t u64 = 0;
        std::span<const std::uint8_t> bytes;
        std::string_view id;
        switch (At(item).kind) {
        case DescriptorKind::kObject: return Nested(depth) && ReadObjectBody(item, depth + 1);
        case DescriptorKind::kList: return Nested(depth) && ReadListBody(item, depth + 1);
        case DescriptorKind::kObjectArray:
            if (!Nested(depth) || !ReadU32(u32)) return false;
            // The leading number goes into integer; the keyed items that follow are counted
            // separately in childCount.
            At(item).integer = u32;
            return ReadObjectBody(item, depth + 1);
        case DescriptorKind::kReference: return Nested(depth) && ReadReferenceBody(item);
        case DescriptorKind::kDouble: return ReadDouble(At(item).number);
        case DescriptorKind::kUnitFloat:
            if (!Take(4, bytes)) return false;
            At(item).word = AsText(bytes);
            return ReadDouble(At(item).number);
        case DescriptorKind::kUnitFloats:
            if (!Take(4, bytes)) return false;
            At(item).word = AsText(bytes);
            if (!ReadCount(u32, 8)) return false;
            At(item).integer = u32;
            // The doubles stay as raw big-endian bytes, eight for each; integer holds how many
            // there are.
            return Take(std::size_t{u32} * 8, At(item).bytes);
        case DescriptorKind::kInteger:
            if (!ReadU32(u32)) return false;
            // The cast through int32_t restores the sign before widening: FFFFFFFF becomes -1, not
            // 4294967295.
            At(item).integer = static_cast<std::int32_t>(u32);
            // The copy in number lets AsNumber treat integers and doubles alike.
            At(item).number = static_cast<double>(At(item).integer);
            return true;
        case DescriptorKind::kLargeInteger:
            if (!ReadU64(u64)) return false;
            At(item).integer = static_cast<std::int64_t>(u64);
            // A double holds integers exactly up to 2^53; beyond that number may be rounded, while
            // integer keeps the full value.
            At(item).number = static_cast<double>(At(item).integer);
            return true;
        case DescriptorKind::kBoolean:
            if (!Take(1, bytes)) return false;
            // Any nonzero byte counts as true and is stored as 1.
            At(item).integer = bytes[0] != 0;
            return true;
        case DescriptorKind::kEnumerated:
            if (!ReadId(id)) return false;
            // The enumeration's type goes into classId and the chosen value into word, which
            // EnumValue returns.
            At(item).classId = id;
            if (!ReadId(id)) return false;
            At(item).word = id;
            return true;
        // Kept as UTF-16 units; AsUtf8 converts them on each call.
        case DescriptorKind::kText: return ReadUnicode(At(item).bytes);
        case DescriptorKind::kClass:
            if (!ReadUnicode(bytes) || !ReadId(id)) return false;
            At(item).bytes = bytes;
            At(item).classId = id;
            return true;
        case DescriptorKind::kRawData:
            if (!ReadU32(u32)) return false;
            return Take(u32, At(item).bytes);
        // KindOf never yields this kind, so reaching it ends in the refusal below.
        case DescriptorKind::kReferencePart: break;
        }
        return Refuse();
    }

    DescriptorTree& tree_;
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    std::size_t failedAt_ = 0;
};

// Replaces whatever the tree held, so nodes taken from an earlier parse must not be used
// afterwards.
std::optional<DescriptorFailure> DescriptorTree::Parse(std::span<const std::uint8_t> bytes) {
    return DescriptorParse(*this, bytes).Run();
}

std::optional<DescriptorFailure> DescriptorTree::ParseVersioned(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || LoadUInt32BE(bytes.data()) != kDescriptorVersion) {
        // The parse does not start on a wrong version, so the earlier contents are cleared here,
        // as a failed parse would do.
        items_.clear();
        end_ = 0;
        return DescriptorFailure{Failure::kBadDescriptor, 0};
    }
    const std::optional<DescriptorFailure> failure = Parse(bytes.subspan(4));
    // Parse sees the bytes after the version, so its offsets are four short: 10 there is 14 in the
    // caller's data. The end position is shifted in the same way.
    if (failure) return DescriptorFailure{failure->cause, failure->offset + 4};
    end_ += 4;
    return std::nullopt;
}

const DescriptorItem* DescriptorNode::Item() const { return Exists() ? &tree_->items_[index_] : nullptr; }

// A missing node also reports kRawData, so the kind alone does not show that a raw value exists.
DescriptorKind DescriptorNode::Kind() const { return Exists() ? Item()->kind : DescriptorKind::kRawData; }

std::string_view DescriptorNode::ClassId() const { return Exists() ? Item()->classId : std::string_view(); }

// Searches the direct children in stored order, and the first of several equal keys wins. A miss
// returns an empty node instead of failing, so calls can be chained and checked once at the end.
DescriptorNode DescriptorNode::Child(std::string_view key) const {
    if (!Exists()) return {};
    for (std::uint32_t i = Item()->firstChild; i != kNoDescriptorItem; i = tree_->items_[i].nextSibling) {
        if (tree_->items_[i].key == key) return {tree_, i};
    }
    return {};
}

// Walks from the first child on each call, so the cost grows with the position. A position past
// the last child ends on kNoDescriptorItem, which the returned node then carries.
DescriptorNode DescriptorNode::At(std::uint32_t position) const {
    if (!Exists()) return {};
    std::uint32_t i = Item()->firstChild;
    for (std::uint32_t n = 0; n < position && i != kNoDescriptorItem; ++n) i = tree_->items_[i].nextSibling;
    return {tree_, i};
}

std::uint32_t DescriptorNode::Count() const { return Exists() ? Item()->childCount : 0; }

// Booleans are not numbers here, and a unit float comes back without its unit, which Unit gives
// separately.
std::optional<double> DescriptorNode::AsNumber() const {
    switch (Kind()) {
    case DescriptorKind::kDouble:
    case DescriptorKind::kUnitFloat:
    case DescriptorKind::kInteger:
    case DescriptorKind::kLargeInteger:
        if (Exists()) return Item()->number;
        break;
    default: break;
    }
    return std::nullopt;
}

std::optional<bool> DescriptorNode::AsBool() const {
    if (Kind() != DescriptorKind::kBoolean || !Exists()) return std::nullopt;
    return Item()->integer != 0;
}

std::string_view DescriptorNode::EnumValue() const {
    return Exists() && Kind() == DescriptorKind::kEnumerated ? Item()->word : std::string_view();
}

std::string_view DescriptorNode::Unit() const {
    return Exists() && Kind() == DescriptorKind::kUnitFloat ? Item()->word : std::string_view();
}

std::string DescriptorNode::AsUtf8() const {
    return Exists() && Kind() == DescriptorKind::kText ? Utf16BEToUtf8(Item()->bytes) : std::string();
}

// The fallback covers both a missing key and a value that is not numeric, so the two cannot be
// distinguished here.
double DescriptorNode::Number(std::string_view key, double fallback) const {
    return Child(key).AsNumber().value_or(fallback);
}

bool DescriptorNode::Bool(std::string_view key, bool fallback) const { return Child(key).AsBool().value_or(fallback); }

std::string_view DescriptorNode::Enum(std::string_view key) const { return Child(key).EnumValue(); }

std::string Utf16BEToUtf8(std::span<const std::uint8_t> units) {
    std::string text;
    // An odd byte at the end is ignored.
    const std::size_t count = units.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t code = LoadUInt16BE(units.data() + 2 * i);
        // Text ends at the first zero unit, so a stored terminator never reaches the result.
        if (code == 0) break;
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = LoadUInt16BE(units.data() + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair, ten bits from each half: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = 0x1F600. The extra step of i consumes the low half.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Only an unpaired surrogate can still be in this range, as joined pairs start at 0x10000.
        // It becomes the replacement character, because UTF-8 may not encode surrogates.
        if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
        AppendUtf8(text, code);
    }
    return text;
}
