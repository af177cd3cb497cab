// The action-descriptor parse: values of every kind read back, and damaged
// descriptors (cut short anywhere, counts and lengths that lie, unknown types,
// nesting past the bound) refused as bad descriptors, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/Descriptor.h"
#include "tests/support/DescriptorWriter.h"

namespace {

using psdtest::DescriptorWriter;

// One descriptor with every kind of value the tests read, nested both in objects and in a list.
// The reading test depends on its exact keys, values and order in the list, and the cut-short test
// on it parsing when whole.
std::vector<std::uint8_t> Sample() {
    DescriptorWriter d("null");
    d.UnitFloat("Scl ", "#Prc", 100);
    d.Bool("masterFXSwitch", true);
    d.Object("DrSh", "DrSh", [](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("Md  ", "BlnM", "Mltp");
        s.Object("Clr ", "RGBC", [](DescriptorWriter& c) {
            c.Double("Rd  ", 255);
            c.Double("Grn ", 128.5);
            c.Double("Bl  ", 0);
        });
        s.UnitFloat("Opct", "#Prc", 75);
        s.Integer("long", -7);
        s.Text("Nm  ", u"Schatten\u00e9");
    });
    d.List("Clrs", [](DescriptorWriter& l) {
        l.IntegerValue(1);
        l.IntegerValue(2);
        l.ObjectValue("Clrt", [](DescriptorWriter& s) { s.Integer("Lctn", 4096); });
    });
    d.RawData("tdta", {1, 2, 3});
    return d.Versioned();
}

TEST(DescriptorTest, ReadsEveryKindBack) {
    const std::vector<std::uint8_t> bytes = Sample();
    DescriptorTree tree;
    // The parse returns a failure or nothing, so an empty optional is success.
    ASSERT_FALSE(tree.ParseVersioned(bytes).has_value());
    // The end offset must equal the size: a parser that stopped early could still have the right
    // values so far.
    EXPECT_EQ(tree.End(), bytes.size());
    const DescriptorNode root = tree.Root();
    EXPECT_EQ(root.ClassId(), "null");
    // Counts the root's direct items only; what lies inside the shadow object and the list is not
    // included.
    EXPECT_EQ(root.Count(), 5u);
    EXPECT_EQ(root.Number("Scl ", 0), 100);
    EXPECT_EQ(root.Child("Scl ").Unit(), "#Prc");
    EXPECT_TRUE(root.Bool("masterFXSwitch", false));
    const DescriptorNode shadow = root.Child("DrSh");
    EXPECT_EQ(shadow.ClassId(), "DrSh");
    EXPECT_EQ(shadow.Enum("Md  "), "Mltp");
    // For an enumerated value the class id gives the enumeration's type, while Enum gives the
    // value chosen from it.
    EXPECT_EQ(shadow.Child("Md  ").ClassId(), "BlnM");
    EXPECT_EQ(shadow.Child("Clr ").ClassId(), "RGBC");
    EXPECT_EQ(shadow.Child("Clr ").Number("Grn ", 0), 128.5);
    EXPECT_EQ(shadow.Number("Opct", 0), 75);
    EXPECT_EQ(shadow.Number("long", 0), -7);
    // The text is written as UTF-16 and read back as UTF-8, so the one unit U+00E9 becomes the two
    // bytes C3 A9.
    EXPECT_EQ(shadow.Child("Nm  ").AsUtf8(), "Schatten\xC3\xA9");
    const DescriptorNode list = root.Child("Clrs");
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(1).AsNumber(), 2.0);
    EXPECT_EQ(list.At(2).Number("Lctn", 0), 4096);
    // An index just past the end yields a node that does not exist, not a failure.
    EXPECT_FALSE(list.At(3).Exists());
    EXPECT_EQ(root.Child("tdta").Item()->bytes.size(), 3u);
    // What is absent or of another kind gives the fallback.
    EXPECT_EQ(root.Child("none").Child("deeper").Number("x", 5), 5);
    // The key is there but holds an enumerated value, so asking for a number returns the fallback
    // 9.
    EXPECT_EQ(shadow.Number("Md  ", 9), 9);
}

TEST(DescriptorTest, RefusesEveryCutShortCopy) {
    const std::vector<std::uint8_t> bytes = Sample();
    // Runs from the empty input to one byte short of the whole, which puts a cut inside every
    // field at least once. The full length is left out because it parses.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        DescriptorTree tree;
        const std::optional<DescriptorFailure> failure = tree.ParseVersioned(cut);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, Failure::kBadDescriptor);
        // The reported offset may be the cut itself but not beyond it, which would mean that the
        // parser had moved past its input.
        EXPECT_LE(failure->offset, length);
        // After a refusal the tree must not offer the part parsed before the damage.
        EXPECT_FALSE(tree.Root().Exists());
    }
}

// Patches the big-endian word at `at`.
std::vector<std::uint8_t> WithWord(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    // Testing at > size first keeps the subtraction from wrapping; at + 4 > size could itself
    // overflow. The bytes come back unchanged, with the test marked as failed.
    if (at > bytes.size() || bytes.size() - at < 4) {
        ADD_FAILURE() << "no word at " << at;
        return bytes;
    }
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return bytes;
}

TEST(DescriptorTest, RefusesLyingCountsLengthsAndTypes) {
    DescriptorWriter d("null");
    d.Integer("Lctn", 1);
    const std::vector<std::uint8_t> good = d.Bytes();
    // Layout: name count (0) at 0, class id length 0 and "null" at 4, item
    // count at 12, key length at 16 and "Lctn" at 20, type at 24, value at 28.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // Where the parser must stand when it notices the lie. For a false length or count that is
        // just after the word, so a bad class id length at 4 gives 8; for an unknown type it is
        // the type word itself. With the count raised to 2, the second item would start at 32, the
        // end of the bytes.
        std::size_t offset;
    } cases[] = {
        {"name longer than the bytes", WithWord(good, 0, 0x7FFFFFFF), 4},
        {"class id longer than the bytes", WithWord(good, 4, 0xFFFFFFFF), 8},
        {"more items than could fit", WithWord(good, 12, 1000), 16},
        {"a key of a huge length", WithWord(good, 16, 0x80000000), 20},
        {"an unknown type", WithWord(good, 24, 0x7A7A7A7A), 24},
        {"one item more than stored", WithWord(good, 12, 2), 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorTree tree;
        const std::optional<DescriptorFailure> failure = tree.Parse(c.bytes);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->cause, Failure::kBadDescriptor);
        EXPECT_EQ(failure->offset, c.offset);
    }
    DescriptorTree tree;
    // The unpatched bytes parse, so each refusal above comes from the patched word alone.
    EXPECT_FALSE(tree.Parse(good).has_value());
    // In the versioned form the word at 0 is the version, and 15 is not one the parser accepts.
    EXPECT_TRUE(tree.ParseVersioned(WithWord(d.Versioned(), 0, 15)).has_value());
}

// `levels` objects nested below the root.
std::vector<std::uint8_t> Nested(int levels) {
    // Built from the inside out: each pass wraps the bytes so far as the single item of a new
    // outer descriptor. Zero levels gives the leaf alone.
    std::vector<std::uint8_t> inner = DescriptorWriter("leaf").Integer("x", 1).Bytes();
    for (int i = 0; i < levels; ++i) {
        std::vector<std::uint8_t> outer;
        DescriptorWriter::PutUnicode(outer, u"");
        DescriptorWriter::PutId(outer, "null");
        DescriptorWriter::PutU32(outer, 1);
        DescriptorWriter::PutId(outer, "next");
        // The type is four bare bytes, without the length word that PutId writes before a key.
        outer.insert(outer.end(), {'O', 'b', 'j', 'c'});
        outer.insert(outer.end(), inner.begin(), inner.end());
        inner = std::move(outer);
    }
    return inner;
}

TEST(DescriptorTest, NestsOnlyToItsBound) {
    DescriptorTree tree;
    // The root counts as one level, so bound - 1 objects below it is the deepest nesting accepted,
    // and one more is refused.
    EXPECT_FALSE(tree.Parse(Nested(kMaxDescriptorDepth - 1)).has_value());
    const std::optional<DescriptorFailure> failure = tree.Parse(Nested(kMaxDescriptorDepth));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Failure::kBadDescriptor);
}

}  // namespace
