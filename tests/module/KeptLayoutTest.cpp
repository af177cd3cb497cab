// Transfers on the layer layout a reader kept from its attach: every layer of
// a document of many layers gives its own rows, and a document changed after
// the attach is read as the changed document (or refused as it would be).
#include <gtest/gtest.h>

#include <algorithm>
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

// The tests name layers by index up to 299, the last one, so a smaller count needs their lists
// changed as well.
constexpr std::int32_t kLayerCount = 300;
constexpr std::size_t kPaddedSize = 64 * 1024;  // every variant padded to one size, so that one replaces another

// What sets a variant apart from the plain document.
struct Variant {
    // An index of -1 matches no layer in the building loop, so a default Variant gives the plain
    // document.
    std::int32_t widerLayer = -1;    // two pixels wide: its channel data grows, every later layer's moves
    std::int32_t swappedLayer = -1;  // its red and blue channel ids exchanged: only its record differs
};

// The cast wraps modulo 256: layer 299 gives red 897 - 768 = 129, green 173, blue 217 and alpha 5.
// The red factor 3 is odd, so layers fewer than 256 apart differ in red, while layer 256 repeats
// layer 0.
std::uint8_t Sample(std::int32_t layer, int channel) { return static_cast<std::uint8_t>(layer * (channel + 3) + channel); }

// Offsets stored in layout hold for the returned bytes too, because the zero padding is added
// after the built document and moves nothing.
Bytes ManyLayerDocument(const Variant& variant = {}, psdtest::Layout* layout = nullptr) {
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(4, 4, 10), psdtest::Fill(4, 4, 20), psdtest::Fill(4, 4, 30)});
    for (std::int32_t i = 0; i < kLayerCount; ++i) {
        const std::int32_t width = i == variant.widerLayer ? 2 : 1;
        const bool swapped = i == variant.swappedLayer;
        // Each layer is one row high, at row i % 4 so that it stays on the 4 x 4 canvas: layer 7
        // lies on row 3. A swap exchanges only the two ids and leaves the samples where they are,
        // so swapped layer 7 reads as 37, 29, 21 instead of 21, 29, 37.
        psdtest::Layer layer =
            psdtest::MakeLayer(i % 4, 0, i % 4 + 1, width,
                               {{-1, psdtest::Fill(width, 1, Sample(i, 3))},
                                {swapped ? std::int16_t{2} : std::int16_t{0}, psdtest::Fill(width, 1, Sample(i, 0))},
                                {1, psdtest::Fill(width, 1, Sample(i, 1))},
                                {swapped ? std::int16_t{0} : std::int16_t{2}, psdtest::Fill(width, 1, Sample(i, 2))}});
        layer.name = "Layer " + std::to_string(i);
        doc.layers.layers.push_back(std::move(layer));
    }
    Bytes bytes = layout ? doc.Build(layout) : doc.Build();
    // Checked before the resize, which would cut a longer document off instead of padding it.
    EXPECT_LT(bytes.size(), kPaddedSize);
    bytes.resize(kPaddedSize, 0);
    return bytes;
}

// An empty list asks for no layer at all, which leaves just the attach to look at, unless the
// caller then sets allLayers. The given RGBA32 type makes a pixel four bytes, so expected rows can
// be written straight from Sample.
hostkit::ImportOptions LayersOnly(std::vector<std::int32_t> layers) {
    hostkit::ImportOptions options;
    options.probe = false;
    options.composite = false;
    options.allLayers = false;
    options.layers = std::move(layers);
    options.policy = hostkit::ChoicePolicy::Given;
    options.givenType = kPixelType_RGBA32;
    return options;
}

class KeptLayout : public moduletest::ModuleEnvironmentTest {};

TEST_F(KeptLayout, EveryLayerOfAManyLayerDocumentGivesItsOwnRows) {
    const Bytes file = ManyLayerDocument();
    hostkit::ImportOptions options = LayersOnly({});
    options.allLayers = true;
    const hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, options);
    ASSERT_EQ(result.attachResult, kKroOk);
    ASSERT_EQ(result.images.size(), static_cast<std::size_t>(kLayerCount));
    for (const hostkit::ImportedImage& image : result.images) {
        SCOPED_TRACE("layer " + std::to_string(image.id));
        ASSERT_EQ(image.result, kKroOk);
        // A layer is a single pixel, so its rows are four bytes in the order red, green, blue,
        // alpha: {21, 29, 37, 45} for layer 7.
        const std::vector<std::uint8_t> expected = {Sample(image.id, 0), Sample(image.id, 1), Sample(image.id, 2),
                                                    Sample(image.id, 3)};
        EXPECT_EQ(image.rows, expected);
    }
}

TEST_F(KeptLayout, ASessionTransfersImagesInAnyOrderAsTheWholeImportDoes) {
    const Bytes file = ManyLayerDocument();
    hostkit::ImportOptions options = LayersOnly({});
    options.allLayers = true;
    options.composite = true;
    const hostkit::ImportResult whole = hostkit::ImportBytes(*environment, file, options);
    ASSERT_EQ(whole.images.size(), static_cast<std::size_t>(kLayerCount + 1));
    std::unique_ptr<hostkit::ImportSession> session = hostkit::ImportSession::OpenBytes(*environment, file, options);
    ASSERT_EQ(session->Opened().attachResult, kKroOk);
    EXPECT_EQ(session->Opened().layerCount, kLayerCount);
    EXPECT_TRUE(session->Opened().images.empty());
    // Goes from the last layer to the composite (-1), back to the first and on, then repeats layer
    // 0, so a transfer that leaned on the place or state the previous one left would differ from
    // the whole import.
    for (const std::int32_t id : {299, -1, 0, 150, 0}) {
        SCOPED_TRACE("image " + std::to_string(id));
        const std::vector<hostkit::ImportedImage> images = session->Transfer(id, options);
        ASSERT_EQ(images.size(), 1u);
        // The whole import lists the composite, id -1, first, so an image stands at its id plus
        // one: layer 299 is at index 300.
        const hostkit::ImportedImage& expected = whole.images[static_cast<std::size_t>(id + 1)];
        EXPECT_EQ(images[0].id, id);
        EXPECT_EQ(images[0].result, expected.result);
        EXPECT_EQ(images[0].rows, expected.rows);
    }
    // Layers count from 0, so kLayerCount is the first index past the last layer; the session
    // still reports one image, which carries the refusal.
    const std::vector<hostkit::ImportedImage> unlisted = session->Transfer(kLayerCount, options);
    ASSERT_EQ(unlisted.size(), 1u);
    EXPECT_EQ(unlisted[0].result, kKroErr_BadArgument);
    session.reset();  // everything given back before the environment's check
}

// The document the reader attached is replaced by another of the same size
// before each transfer: every transfer must give what a reader attached to the
// other document gives.
struct Change {
    const char* name;
    Variant variant;
    // Chosen around the changed layer: with layer 5 wider, 6 and 200 have moved data, 4 lies
    // before the change and 5 itself delivers 8 bytes where the original gives 4.
    std::vector<std::int32_t> layers;
};

TEST_F(KeptLayout, ADocumentChangedAfterTheAttachIsReadAsChanged) {
    const Change changes[] = {
        {"an earlier layer grows", {5, -1}, {6, 200, 4, 5}},
        {"the selected layer's record alone", {-1, 7}, {6, 7, 8}},
        {"both", {3, 250}, {299, 250}},
    };
    const Bytes original = ManyLayerDocument();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const Bytes changed = ManyLayerDocument(change.variant);
        ASSERT_EQ(changed.size(), original.size());
        // A variant that built the same bytes would let the comparison below pass without testing
        // anything.
        ASSERT_NE(changed, original);
        // The reference comes from a reader that met the changed bytes at its attach, so it cannot
        // depend on a layout kept from the original.
        const hostkit::ImportResult expected = hostkit::ImportBytes(*environment, changed, LayersOnly(change.layers));
        ASSERT_EQ(expected.attachResult, kKroOk);

        Bytes file = original;
        hostkit::ImportOptions options = LayersOnly(change.layers);
        // Overwrites the bytes in place; the sizes are equal, so file keeps its address and
        // length. With several layers the later calls just write the same bytes again.
        options.prepareReceptor = [&](hostkit::RecordingReceptor&, std::int32_t) {
            std::copy(changed.begin(), changed.end(), file.begin());
        };
        const hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, options);
        ASSERT_EQ(result.attachResult, kKroOk);
        ASSERT_EQ(result.images.size(), expected.images.size());
        for (std::size_t i = 0; i < result.images.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(result.images[i].id));
            EXPECT_EQ(result.images[i].result, expected.images[i].result);
            EXPECT_EQ(result.images[i].rowCount, expected.images[i].rowCount);
            EXPECT_EQ(result.images[i].rows, expected.images[i].rows);
        }
    }
}

TEST_F(KeptLayout, RecordsDamagedAfterTheAttachFailTheLayersTransfer) {
    psdtest::Layout layout;
    const Bytes original = ManyLayerDocument({}, &layout);
    Bytes damaged = original;
    // Only the records are zeroed: the layer count before them and the channel data after them
    // stay, and so does the file's size.
    std::fill(damaged.begin() + layout.layerRecordsStart, damaged.begin() + layout.layerDataStart, std::uint8_t{0});
    // Sets the standard for the transfers below: a reader attaching to the damaged bytes refuses
    // them with this same result.
    EXPECT_EQ(hostkit::ImportBytes(*environment, damaged, LayersOnly({})).attachResult, kKroErr_ReadFailed);

    Bytes file = original;
    hostkit::ImportOptions options = LayersOnly({0, 150, 299});
    options.prepareReceptor = [&](hostkit::RecordingReceptor&, std::int32_t) {
        std::copy(damaged.begin(), damaged.end(), file.begin());
    };
    const hostkit::ImportResult result = hostkit::ImportBytes(*environment, file, options);
    ASSERT_EQ(result.attachResult, kKroOk);
    ASSERT_EQ(result.images.size(), 3u);
    for (const hostkit::ImportedImage& image : result.images) {
        EXPECT_EQ(image.result, kKroErr_ReadFailed) << "layer " << image.id;
        EXPECT_EQ(image.rowCount, 0);
    }
}

}  // namespace
