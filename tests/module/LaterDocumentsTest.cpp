// What PSDAgent reads of later documents, through the loaded module as a host
// sees it: a large document whose 16-bit layers lie in an Lr16 block, grouped,
// with Unicode names and ids; the layer entries that follow the 3.0 ones; the
// same file refused by the 3.0 module.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/PsdBuilder.h"

namespace {

using psdtest::Bytes;
using psdtest::Coding;
using psdtest::Version;

// Records bottom-most first: the group's end marker, a layer inside, the
// folder; then a layer at the top level.
Bytes GroupedLargeDocument() {
    // The levels are x * 300 + y * 5000 in 16 bits, chosen so that neighbouring pixels differ in
    // their high bytes, the part that the import is checked for.
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Gradient(4, 2, 300, 5000, 0, 16)},
                                                       Coding::PackBits);
    // Version 2 marks a large document. The layers below are built with Version::Psb to agree with
    // it, since the format uses wider length fields there.
    doc.header.version = 2;
    psdtest::Layer marker = psdtest::MakeLayer(0, 0, 0, 0, {{0, psdtest::Fill(0, 0, 0, 16)}}, Coding::Raw, Version::Psb);
    marker.info = {psdtest::GroupBlock(3)};
    // Bounds run top, left, bottom, right, so 0, 1, 2, 3 is a layer of two rows and two columns,
    // the size of its gradient.
    psdtest::Layer inside = psdtest::MakeLayer(0, 1, 2, 3, {{0, psdtest::Gradient(2, 2, 256, 512, 1024, 16)}},
                                               Coding::PackBits, Version::Psb);
    inside.name = "inside";
    // The Unicode name differs from the plain name set just above, so the test can tell which of
    // the two was reported.
    inside.info = {psdtest::UnicodeNameBlock("inn\xC3\xA9r"), psdtest::LayerIdBlock(12)};
    psdtest::Layer folder = psdtest::MakeLayer(0, 0, 0, 0, {{0, psdtest::Fill(0, 0, 0, 16)}}, Coding::Raw, Version::Psb);
    // The folder states its group kind under the key lsdk, so the reader has to recognise that key
    // for the group to be found.
    folder.info = {psdtest::GroupBlock(1, "lsdk"), psdtest::LayerIdBlock(13)};
    psdtest::Layer top = psdtest::MakeLayer(1, 0, 2, 4, {{0, psdtest::Fill(4, 1, 0x7F00, 16)}}, Coding::Raw, Version::Psb);
    // The document's ordinary layer list stays empty. Whatever layers an import finds can
    // therefore have come only from this Lr16 block.
    doc.layers.globalInfo = {psdtest::LayersBlock("Lr16", {marker, inside, folder, top}, Version::Psb)};
    return doc.Build();
}

// Returns the names of the last entries in their own order. The count must not exceed the number
// of entries, because the unsigned subtraction would wrap around.
std::vector<std::string> LastEntries(const hostkit::ImportedLayer& layer, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = layer.entries.size() - count; i < layer.entries.size(); ++i)
        names.push_back(layer.entries[i].name);
    return names;
}

TEST(LaterDocuments, LayersOfAnLr16BlockInAGroup) {
    if (!moduletest::ModuleUnderTest().readsLaterDocuments) GTEST_SKIP() << "a large document";
    const Bytes file = GroupedLargeDocument();
    auto environment = std::make_unique<hostkit::Environment>(moduletest::LoadModule());
    {
        // Options and result end with this block, so what the import gave back is gone before the
        // environment is checked for leaks.
        hostkit::ImportOptions options;
        options.probe = false;
        const hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, options);
        ASSERT_EQ(result.attachResult, kKroOk);
        ASSERT_EQ(result.layerCount, 4);
        ASSERT_EQ(result.layers.size(), 4u);
        struct Expected {
            std::int32_t groupKind, parent;
        };
        // The parent is an index into the same bottom-most-first list. The end marker (0) and the
        // inner layer (1) belong to the folder at index 2; the folder and the top layer have no
        // parent, which is reported as -1.
        const Expected expected[] = {{3, 2}, {0, 2}, {1, -1}, {0, -1}};
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const std::vector<hostkit::PropertyEntry>& entries = result.layers[i].entries;
            EXPECT_EQ(hostkit::FindEntry(entries, "GroupKind")->AsInt32(), expected[i].groupKind);
            EXPECT_EQ(hostkit::FindEntry(entries, "ParentLayer")->AsInt32(), expected[i].parent);
            EXPECT_EQ(entries.back().name, "ParentLayer");
        }
        // The entries for later documents follow the older ones in a fixed order, so hosts that
        // read by position keep finding the older ones where they were.
        EXPECT_EQ(LastEntries(result.layers[1], 4),
                  (std::vector<std::string>{"UnicodeName", "LayerID", "GroupKind", "ParentLayer"}));
        EXPECT_EQ(hostkit::FindEntry(result.layers[1].entries, "UnicodeName")->AsString(), "inn\xC3\xA9r");
        EXPECT_EQ(hostkit::FindEntry(result.layers[1].entries, "LayerID")->AsInt32(), 12);
        // The top layer was built without an id block. The entry is then absent altogether, not
        // present with a zero.
        EXPECT_EQ(hostkit::FindEntry(result.layers[3].entries, "LayerID"), nullptr);

        // The composite, then the layers; the 16-bit levels by their high bytes.
        ASSERT_EQ(result.images.size(), 5u);
        EXPECT_EQ(result.images[0].result, kKroOk);
        // In the second row the levels are 5000, 5300, 5600 and 5900; divided by 256 and rounded
        // down they give 19, 20, 21 and 23.
        EXPECT_EQ(result.images[0].rows, (Bytes{0, 1, 2, 3, 19, 20, 21, 23}));
        EXPECT_EQ(result.images[2].result, kKroOk);
        // Image 0 is the composite, so layer 1 is image 2. Its levels 1024, 1280, 1536 and 1792
        // are 4, 5, 6 and 7 times 256.
        EXPECT_EQ(result.images[2].rows, (Bytes{4, 5, 6, 7}));
        EXPECT_EQ(result.images[4].result, kKroOk);
        EXPECT_EQ(result.images[4].rows, (Bytes{0x7F, 0x7F, 0x7F, 0x7F}));
    }
    EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
}

TEST(LaterDocuments, TheThreePointZeroModuleRefusesALargeDocument) {
    // Names the 3.0 module outright, so the outcome does not depend on which module the test
    // program is built for.
    auto environment = std::make_unique<hostkit::Environment>(moduletest::LoadModule(moduletest::kPS30Module));
    hostkit::ImportOptions options;
    options.probe = false;
    EXPECT_EQ(hostkit::ImportBytes(*environment, GroupedLargeDocument(), options).attachResult, kKroErr_BadFormat);
}

}  // namespace
