// Image resources: the walk over resource blocks (names, odd sizes, the empty
// block that ends it, malformed blocks), the resolution and the guides.
#include <gtest/gtest.h>

#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using psdtest::Guide;
using psdtest::Resource;

using ParseResources = ParseTest;

// Tests how image resource blocks are walked and what they leave in the document's file state.
// Many tests build blocks with Blocks() and pass them straight to WalkImageResources through
// Walk(), without a stream; others run Parse on a whole document, which also covers loading the
// section and freeing its handle. A resolution block is often put behind the block under test,
// since its value arrives only if the walk stepped over the earlier one correctly. The document
// keeps its values from one walk to the next, so loops reset those that could hide a failure.
Bytes Blocks(const std::vector<Resource>& resources) {
    psdtest::Document document;
    document.resources = resources;
    psdtest::Layout layout;
    const Bytes file = document.Build(&layout);
    // The blocks sit between the section's length field and the layer section.
    return Bytes(file.begin() + layout.resourcesStart + 4, file.begin() + layout.layerSectionStart - 4);
}

KroResult Walk(CPS30Document& doc, const Bytes& blocks) {
    return doc.WalkImageResources(blocks.data(), static_cast<std::int32_t>(blocks.size()));
}

// Works on its own copy and replaces the name alone, so the block's data and id stay as given.
Resource Named(Resource resource, std::size_t nameLength) {
    resource.name = Bytes(nameLength, 'n');
    return resource;
}

// The data is filled with 0x5A and not with zeros, so a walk that lands inside it does not find
// something that looks like an empty block.
Resource Other(std::uint16_t id, std::size_t dataBytes) {
    Resource resource;
    resource.id = id;
    resource.data = Bytes(dataBytes, 0x5A);
    return resource;
}

TEST_F(ParseResources, ResolutionIsFixedPoint) {
    struct Case {
        std::int32_t fixed;
        double expected;
    };
    // The value is signed with 16 fraction bits: 0x00968000 is 150 + 0x8000 / 65536 = 150.5, and
    // 0xFFFF0000 is -65536 / 65536 = -1. A negative resolution is stored as it stands.
    const Case cases[] = {{0x00480000, 72.0}, {0x00968000, 150.5}, {static_cast<std::int32_t>(0xFFFF0000), -1.0},
                          {0x012C0000, 300.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_EQ(Walk(*doc, Blocks({psdtest::ResolutionResourceFixed(c.fixed)})), kKroOk);
        EXPECT_EQ(doc->file.resolution, c.expected);
    }
}

TEST_F(ParseResources, BlocksBeforeTheResolutionAreWalkedOver) {
    struct Case {
        const char* name;
        Resource before;
    };
    // The name's length byte and characters together are padded to an even size: lengths 0 and 1
    // take 2 bytes, 2 and 3 take 4, and 255 takes 256. Data is padded too, so 5 bytes occupy 6. A
    // mistake in either puts the next block one byte off.
    const Case cases[] = {
        {"name length 0", Named(Other(1000, 4), 0)},  {"name length 1", Named(Other(1000, 4), 1)},
        {"name length 2", Named(Other(1000, 4), 2)},  {"name length 3", Named(Other(1000, 4), 3)},
        {"name length 255", Named(Other(1000, 4), 255)}, {"data size 5 (padded)", Other(1000, 5)},
        {"data size 1", Other(1000, 1)},              {"another signature", [] {
             Resource r = Other(1000, 6);
             r.signature = {'M', 'e', 'S', 'a'};
             return r;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left 150.5 here, which would hide a resolution block that was not
        // reached.
        doc->file.resolution = 72.0;
        ASSERT_EQ(Walk(*doc, Blocks({c.before, psdtest::ResolutionResource(150.5)})), kKroOk);
        EXPECT_EQ(doc->file.resolution, 150.5);
    }
}

TEST_F(ParseResources, AnEmptyBlockEndsTheWalk) {
    // A size of 0 ends the walk successfully, so the 300 behind it is not reached and the default
    // of 72 remains.
    Resource empty = Other(1000, 0);
    ASSERT_EQ(Walk(*doc, Blocks({empty, psdtest::ResolutionResource(300.0)})), kKroOk);
    EXPECT_EQ(doc->file.resolution, 72.0);
}

TEST_F(ParseResources, MalformedBlocks) {
    Resource negative = Other(1000, 8);
    // With the top bit set the size is negative as a signed number, and the block is refused.
    negative.size = 0x80000000u;
    Resource runsPast = Other(1000, 8);
    runsPast.size = 1000;  // the walk moves past the section's end and stops there
    Resource shortResolution = psdtest::ResolutionResource(150.0);
    // These four bytes are the whole fixed-point value. It is still refused, because the check
    // wants the value to end before the section does.
    shortResolution.data.resize(4);  // the value ends exactly at the section's end
    Resource guidesWithoutCount = psdtest::GuidesResource({});
    // The guide count lies in bytes 12 to 15 of the data, so 12 bytes stop just before it.
    guidesWithoutCount.data.resize(12);
    Resource guidesCutShort = psdtest::GuidesResource({{32, 0}, {64, 1}, {96, 0}});
    // Entries follow the first 16 bytes and take 5 each, four for the position and one for the
    // direction. Three need 15 bytes, and 14 cuts the last one short.
    guidesCutShort.data.resize(16 + 14);

    struct Case {
        const char* name;
        Bytes blocks;
        KroResult expected;
    };
    // The size field is at 16 because signature, id, length byte, name and padding take 4 + 2 + 1
    // + 8 + 1 bytes.
    Bytes sizeInLastBytes = Blocks({Named(Other(1000, 4), 8)});  // size field at 16
    sizeInLastBytes.resize(20);                                  // the last 4 bytes
    // A size that runs past the section is no error in itself; the walk simply ends. Errors come
    // from a negative size, from a size field too near the end and from values that do not fit. A
    // remainder as short as 10 bytes is left alone, whatever it contains.
    const Case cases[] = {
        {"negative size", Blocks({negative}), kKroErr_BadResourceBlock},
        {"size field in the last four bytes", sizeInLastBytes, kKroErr_BadResourceBlock},
        {"size beyond the section", Blocks({runsPast}), kKroOk},
        {"resolution value at the end", Blocks({shortResolution}), kKroErr_BadResourceBlock},
        {"guide count outside", Blocks({guidesWithoutCount}), kKroErr_BadResourceBlock},
        {"guide entries outside", Blocks({guidesCutShort}), kKroErr_BadResourceBlock},
        {"10 bytes are not examined", Bytes(10, 0xFF), kKroOk},
        {"nothing", Bytes{}, kKroOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Walk(*doc, c.blocks), c.expected);
    }
    EXPECT_EQ(doc->file.guideCount, 0) << "guides that could not be read are not reported";
}

TEST_F(ParseResources, ValuesOfEarlierBlocksStayOnFailure) {
    Resource negative = Other(1000, 8);
    // This size is -1 as a signed number. The failure it causes does not undo the 200 stored by
    // the block before it.
    negative.size = 0xFFFFFFFFu;
    EXPECT_EQ(Walk(*doc, Blocks({psdtest::ResolutionResource(200.0), negative})), kKroErr_BadResourceBlock);
    EXPECT_EQ(doc->file.resolution, 200.0);
}

// Positions start at -100 and rise by 32 while the direction alternates between 0 and 1, so a
// shifted or swapped entry is noticed and negative positions are covered too.
std::vector<Guide> ManyGuides(int n) {
    std::vector<Guide> guides;
    for (int i = 0; i < n; ++i) guides.push_back({i * 32 - 100, static_cast<std::uint8_t>(i % 2)});
    return guides;
}

TEST_F(ParseResources, GuideCounts) {
    struct Case {
        const char* name;
        int entries;                        // entries written
        std::optional<std::int32_t> count;  // count written (default: entries)
        std::int32_t expectedCount;
    };
    // At most 256 guides are kept. A count of 300 with 260 entries is accepted, because the 256 to
    // be stored are present, and a negative count is taken as none.
    const Case cases[] = {
        {"three", 3, {}, 3},
        {"none", 0, {}, 0},
        {"300 of 300", 300, {}, 256},
        {"count 300, 260 entries", 260, 300, 256},
        {"256", 256, {}, 256},
        {"negative count", 2, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case stored, so that the count and resolution checked below
        // come from this walk.
        doc->file.guideCount = 0;
        doc->file.resolution = 72.0;
        // A resolution block after the guides shows that the walk went on.
        ASSERT_EQ(Walk(*doc, Blocks({psdtest::GuidesResource(ManyGuides(c.entries), c.count),
                                     psdtest::ResolutionResource(96.0)})),
                  kKroOk);
        EXPECT_EQ(doc->file.guideCount, c.expectedCount);
        EXPECT_EQ(doc->file.resolution, 96.0);
        for (int i = 0; i < c.expectedCount; ++i) {
            ASSERT_EQ(doc->file.guides[i].position, i * 32 - 100);
            ASSERT_EQ(doc->file.guides[i].direction, i % 2);
        }
    }
}

TEST_F(ParseResources, MoreGuidesThanTheSectionHolds) {
    // Count 300, room for 200 entries: the 256 to be stored run past the end.
    EXPECT_EQ(Walk(*doc, Blocks({psdtest::GuidesResource(ManyGuides(200), 300)})), kKroErr_BadResourceBlock);
    // Entries beyond the resource's own size but inside the section are read.
    Resource guides = psdtest::GuidesResource(ManyGuides(2), 3);
    // The size covers the 16 leading bytes and two entries of 5, while the count asks for three.
    guides.size = 16 + 10;
    Resource after = Other(1000, 6);
    after.data = {0, 0, 0, 64, 1, 0};  // read as the third guide
    ASSERT_EQ(Walk(*doc, Blocks({guides, after})), kKroOk);
    EXPECT_EQ(doc->file.guideCount, 3);
}

TEST_F(ParseResources, ASecondResourceOverwritesTheFirst) {
    // Later blocks replace earlier values: the resolution ends at 200, and the guide count drops
    // from 4 to 1 and does not add up to 5.
    ASSERT_EQ(Walk(*doc, Blocks({psdtest::ResolutionResource(100.0), psdtest::GuidesResource(ManyGuides(4)),
                                 psdtest::ResolutionResource(200.0), psdtest::GuidesResource(ManyGuides(1))})),
              kKroOk);
    EXPECT_EQ(doc->file.resolution, 200.0);
    EXPECT_EQ(doc->file.guideCount, 1);
}

TEST_F(ParseResources, TheSectionIsLoadedWalkedAndFreed) {
    psdtest::Document document = SmallRgb();
    document.resources = {Named(Other(1000, 3), 3), psdtest::ResolutionResource(150.0),
                          psdtest::GuidesResource(ManyGuides(2))};
    ASSERT_EQ(Parse(document), kKroOk);
    EXPECT_EQ(doc->file.resolution, 150.0);
    EXPECT_EQ(doc->file.guideCount, 2);
    // The handle that held the section has been given back by the time the parse returns.
    EXPECT_EQ(env.handles().LiveHandles(), 0);
    // Parse also describes the composite, which carries the resolution on into the pixel format.
    EXPECT_EQ(format.xResolution, 150);
}

TEST_F(ParseResources, SectionFailures) {
    psdtest::Document bad = SmallRgb();
    Resource negative = Other(1000, 8);
    negative.size = 0x80000000u;
    bad.resources = {negative};
    psdtest::Document huge = SmallRgb();
    // The length fits a signed number but not the file, so it must fail as a read.
    huge.resourcesLength = 0x40000000u;  // 1 GB claimed by a small file
    psdtest::Document tooLarge = SmallRgb();
    // One more than the largest signed 32-bit number, which is reported as lack of memory.
    tooLarge.resourcesLength = 0x80000000u;
    psdtest::Document fine = SmallRgb();
    fine.resources = {psdtest::ResolutionResource(150.0)};

    struct Case {
        const char* name;
        Bytes bytes;
        std::uint64_t failHandleRequest;
        KroResult expected;
    };
    const Case cases[] = {
        {"bad block", bad.Build(), 0, kKroErr_BadResourceBlock},
        {"claimed past the file", huge.Build(), 0, kKroErr_ReadFailed},
        {"larger than a signed size", tooLarge.Build(), 0, kKroErr_OutOfMemory},
        {"no handle", fine.Build(), 1, kKroErr_OutOfMemory},
        {"length cut short", [&] {
             Bytes b = fine.Build();
             // Keeps the 26 bytes of the header, the 4 of the empty colour-mode section's length
             // and 2 of the 4 that give the resources' length.
             b.resize(26 + 4 + 2);
             return b;
         }(), 0, kKroErr_ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1 makes the first handle request fail; the cases with 0 let requests through.
        env.handles().FailRequest(c.failHandleRequest);
        EXPECT_EQ(Parse(c.bytes), c.expected);
        EXPECT_EQ(env.handles().LiveHandles(), 0);
        // The limit of 1 MiB shows that the claimed 1 GB is compared with the file before any
        // memory is asked for.
        EXPECT_LT(env.handles().PeakBytes(), 1u << 20) << "no block for bytes the file does not hold";
    }
}

TEST_F(ParseResources, ASectionCutShortFailsTheRead) {
    psdtest::Document document = SmallRgb();
    document.resources = {psdtest::ResolutionResource(150.0)};
    psdtest::Layout layout;
    Bytes bytes = document.Build(&layout);
    // Keeps the section's length field and 10 bytes of its contents, fewer than the length
    // promises.
    bytes.resize(layout.resourcesStart + 4 + 10);
    EXPECT_EQ(Parse(bytes), kKroErr_ReadFailed);
    EXPECT_EQ(env.handles().LiveHandles(), 0);
}

// The profile's bytes are not read by the parse: only where they lie, so that
// they can be read when asked for.
TEST_F(ParseResources, TheColourProfileIsPlacedWithinTheFile) {
    psdtest::Document document = SmallRgb();
    const Bytes profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    // The block in front has an odd data size and the profile has 7 bytes, so both the profile's
    // offset and the resolution behind it depend on the padding being counted.
    document.resources = {Named(Other(1000, 3), 3), psdtest::ColorProfileResource(profile),
                          psdtest::ResolutionResource(150.0)};
    const Bytes bytes = document.Build();
    ASSERT_EQ(Parse(bytes), kKroOk);
    // The length and the offset are asserted first, because the iterators below would otherwise
    // run outside the file's bytes.
    ASSERT_EQ(doc->file.colorProfileLength, profile.size());
    ASSERT_LE(doc->file.colorProfileOffset + profile.size(), bytes.size());
    // The offset counts from the start of the file and not from the start of the section.
    const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(doc->file.colorProfileOffset);
    EXPECT_EQ(Bytes(at, at + static_cast<std::ptrdiff_t>(profile.size())), profile);
    EXPECT_EQ(doc->file.resolution, 150.0);
}

// A profile block whose size runs past its section (or past any file) is no
// profile, and the walk ends there as it does for any block.
TEST_F(ParseResources, AProfileLongerThanItsSectionIsNone) {
    // The 7 bytes are padded to 8, so 9 is the smallest size that leaves the section. 0x7FFFFFF0
    // is 15 below the largest signed 32-bit value and tests the sums made with a size.
    for (const std::uint32_t claimed : {9u, 4096u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(claimed);
        psdtest::Document document = SmallRgb();
        psdtest::Resource damaged = psdtest::ColorProfileResource(Bytes(7, 0x11));
        damaged.size = claimed;
        document.resources = {damaged};
        // The parse as a whole still succeeds; the document just has no profile, shown by a length
        // of 0.
        EXPECT_EQ(Parse(document), kKroOk);
        EXPECT_EQ(doc->file.colorProfileLength, 0u);
        EXPECT_EQ(env.handles().LiveHandles(), 0);
    }
}

}  // namespace
}  // namespace parsetest
