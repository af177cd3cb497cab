// The layer property list: its entries and values (14 without a user mask,
// 19 with one), and what happens when the host refuses a step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hostkit/PropertyList.h"
#include "host/KroIdentifiers.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using hostkit::PropertyEntry;

// Each test starts from the same parsed two-layer document. Layer 0 shows the shortest property
// list, and layer 1 sets every optional feature to a value that differs from layer 0.
class LayerProperties : public ParseTest {
protected:
    // A 640 × 480 document; layer 0 plain, layer 1 with a user mask and more.
    void SetUp() override {
        ParseTest::SetUp();
        psdtest::Document document = psdtest::CompositeDocument(psdtest::kRGB, {psdtest::Fill(640, 480, 0),
                                                                                psdtest::Fill(640, 480, 0),
                                                                                psdtest::Fill(640, 480, 0)});
        // The bounds are top, left, bottom, right, so 1, 2, 3, 4 is a 2 × 2 layer and matches its
        // only channel.
        psdtest::Layer plain = psdtest::MakeLayer(1, 2, 3, 4, {{0, psdtest::Fill(2, 2, 1)}});
        plain.mask = psdtest::Mask(9, 9, 9, 9, 200, 0);  // mask data without a user-mask channel
        plain.opacity = 255;
        plain.name = "";
        // Negative top and left put part of the layer outside the document. Its width is 80 + 6 =
        // 86 and its height 70 + 5 = 75, the size of the colour and transparency planes.
        psdtest::Layer masked =
            psdtest::MakeLayer(-5, -6, 70, 80,
                               {{0, psdtest::Fill(86, 75, 1)},
                                {1, psdtest::Fill(86, 75, 2)},
                                {2, psdtest::Fill(86, 75, 3)},
                                {psdtest::kTransparencyId, psdtest::Fill(86, 75, 4)},
                                {psdtest::kUserMaskId, psdtest::Fill(10, 10, 5)}});
        masked.name = "Masked layer";
        masked.blendKey = {'d', 'i', 'v', ' '};
        masked.opacity = 128;
        masked.clipping = 1;
        masked.flags = 0x03;  // protected, hidden
        // All three low flag bits are set. The tests expect relative and inverted to be true but
        // enable to be false, so enable is reported with the opposite sense to its bit.
        masked.mask = psdtest::Mask(1, 2, 11, 12, 255, 0x07);
        masked.blendRanges = {{0, 1, 2, 3}, {4, 5, 6, 7}};
        document.layers.layers = {plain, masked};
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a document
        // that did not parse.
        ASSERT_EQ(Parse(document), kKroOk);
    }

    // Keeps the order of the list, so comparing names also checks the order in which the entries
    // were put.
    static std::vector<std::string> Names(const std::vector<PropertyEntry>& entries) {
        std::vector<std::string> names;
        for (const PropertyEntry& entry : entries) names.push_back(entry.name);
        return names;
    }
};

// The twelve entries that open the list of any layer. With the two of the tail they make 14, and
// the five mask entries between them make 19.
const std::vector<std::string> kRequiredHead = {
    "SelectorID",
    "kKroSelectorKey_layerName",
    "kKroSelectorKey_layerIndex",
    "kKroSelectorKey_layerBounds",
    "kKroSelectorKey_docBounds",
    "kKroSelectorKey_numChannels",
    "kKroSelectorKey_blendMode",
    "kKroSelectorKey_opacity",
    "kKroSelectorKey_isClippingBase",
    "kKroSelectorKey_transparencyProtected",
    "kKroSelectorKey_visible",
    "kKroSelectorKey_hasMask",
};
// Present only for a layer with a user-mask channel. They are also the only entries whose failing
// put the list survives.
const std::vector<std::string> kMaskEntries = {
    "kKroSelectorKey_maskBounds",           "kKroSelectorKey_maskDefaultColor", "kKroSelectorKey_maskPositionRelative",
    "kKroSelectorKey_maskEnable",           "kKroSelectorKey_maskInverted",
};
const std::vector<std::string> kRequiredTail = {"kKroSelectorKey_numBlendRanges", "kKroSelectorKey_blendRanges"};

// Concatenates in the order given, which must be the order of the property list itself.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Throws when the entry is missing, so a test fails with its name instead of following a null
// pointer. The reference points into the vector passed in and lasts only as long as that vector
// does.
const PropertyEntry& Entry(const std::vector<PropertyEntry>& entries, const char* name) {
    const PropertyEntry* entry = hostkit::FindEntry(entries, name);
    if (entry == nullptr) throw std::runtime_error(std::string("no entry ") + name);
    return *entry;
}

// A rectangle entry, side by side (the trace names the entry).
void ExpectRectEntry(const std::vector<PropertyEntry>& entries, const char* name, std::int32_t top,
                     std::int32_t left, std::int32_t bottom, std::int32_t right) {
    SCOPED_TRACE(name);
    const std::optional<KroRect> rect = Entry(entries, name).AsRect();
    // Leaves this helper before the optional is read, but the calling test carries on.
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->top, top);
    EXPECT_EQ(rect->left, left);
    EXPECT_EQ(rect->bottom, bottom);
    EXPECT_EQ(rect->right, right);
}

TEST_F(LayerProperties, ALayerWithoutUserMask) {
    const auto entries = Properties(0);
    // Layer 0 does have a mask record, yet no mask entries appear: the user-mask channel decides,
    // not the record.
    EXPECT_EQ(Names(entries), Join({kRequiredHead, kRequiredTail}));
    EXPECT_EQ(Entry(entries, "SelectorID").AsGuid(), kKroLayerSelectorType);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerName").AsString(), "");
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerName").type, kKroValue_String);
    // An empty name is still put, as a string of size 0, rather than left out.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerName").putSize, 0u);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerIndex").AsInt32(), 0);
    ExpectRectEntry(entries, "kKroSelectorKey_layerBounds", 1, 2, 3, 4);
    ExpectRectEntry(entries, "kKroSelectorKey_docBounds", 0, 0, 480, 640);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_numChannels").AsInt32(), 1);
    // The blend key's four characters packed with the first in the highest byte: 6E 6F 72 6D is
    // "norm".
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_blendMode").AsInt32(), 0x6E6F726D);
    // An opacity byte of 255 must be widened as unsigned; as a signed byte it would arrive as -1.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_opacity").AsInt32(), 255) << "not -1";
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_isClippingBase").AsBool(), false);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_transparencyProtected").AsBool(), false);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_visible").AsBool(), true);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_hasMask").AsBool(), false);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_numBlendRanges").AsInt32(), 0);
    // Without blend ranges the entry stays in the list as a byte value of length zero, next to a
    // count of 0.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_blendRanges").type, kKroValue_Bytes);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_blendRanges").putSize, 0u);
}

TEST_F(LayerProperties, ALayerWithAUserMask) {
    const auto entries = Properties(1);
    ASSERT_EQ(Names(entries), Join({kRequiredHead, kMaskEntries, kRequiredTail}));
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerName").AsString(), "Masked layer");
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerIndex").AsInt32(), 1);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_layerBounds").AsRect()->top, -5);
    // The count includes the transparency and user-mask channels as well as the three colour
    // channels.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_numChannels").AsInt32(), 5);
    // 64 69 76 20 is "div" with its trailing space, which belongs to the four-character key.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_blendMode").AsInt32(), 0x64697620);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_opacity").AsInt32(), 128);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_isClippingBase").AsBool(), true);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_transparencyProtected").AsBool(), true);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_visible").AsBool(), false);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_hasMask").AsBool(), true);
    ExpectRectEntry(entries, "kKroSelectorKey_maskBounds", 1, 2, 11, 12);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_maskDefaultColor").AsInt32(), 255);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_maskPositionRelative").AsBool(), true);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_maskEnable").AsBool(), false);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_maskInverted").AsBool(), true);
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_numBlendRanges").AsInt32(), 2);
    // Two ranges of four bytes each, laid end to end in file order.
    EXPECT_EQ(Entry(entries, "kKroSelectorKey_blendRanges").bytes, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(LayerProperties, TheListSelectsItsLayer) {
    IKroPropertyList* list = nullptr;
    ASSERT_EQ(doc->GetLayerProperties(1, &list), kKroOk);
    ASSERT_NE(list, nullptr);
    KroPixelTypeList types{};
    // The list handed out for layer 1 is given back as a selector. The 86 × 75 size shows that the
    // layer was chosen and not the 640 × 480 composite.
    EXPECT_EQ(SelectImage(*doc, list, &format, &count, &types), kKroOk);
    EXPECT_EQ(doc->currentLayer, 1);
    EXPECT_EQ(format.width, 86);
    EXPECT_EQ(format.height, 75);
    // The caller holds a reference to the list it was given and has to release it.
    list->Release();
}

TEST_F(LayerProperties, IndicesOutOfRangeAskTheHostNothing) {
    // The document has layers 0 and 1, so 2 is the first index past the end.
    for (const std::int32_t index : {-1, 2, 100, INT32_MIN}) {
        SCOPED_TRACE(index);
        // A marker that is only compared, never followed. It tells an untouched out value from one
        // reset to null, which starting from nullptr could not show.
        IKroPropertyList* list = reinterpret_cast<IKroPropertyList*>(0x1);
        EXPECT_EQ(doc->GetLayerProperties(index, &list), kKroErr_BadArgument);
        EXPECT_EQ(list, reinterpret_cast<IKroPropertyList*>(0x1)) << "the out value is not written";
    }
    // The index has to be checked before the host is asked to create anything.
    EXPECT_EQ(env.host().CreateInstanceCalls(), 0);
}

TEST_F(LayerProperties, HostRefusals) {
    env.host().RefuseInstance(IID_IKroPropertyListFactory, kKroErr_NoInterface);
    IKroPropertyList* list = nullptr;
    EXPECT_EQ(doc->GetLayerProperties(0, &list), kKroErr_NoInterface);
    EXPECT_EQ(list, nullptr);
    // Without this the factory would still be refused and the second half would never reach the
    // creation of a list.
    env.host().ClearRefusals();

    // The factory is now available, and the next list creation fails instead.
    env.host().Lists().failCreateListIn = 1;
    env.host().Lists().createListCode = kKroErr_OutOfMemory;
    EXPECT_EQ(doc->GetLayerProperties(0, &list), kKroErr_OutOfMemory);
    EXPECT_EQ(list, nullptr);
}

TEST_F(LayerProperties, AFailingRequiredPutFailsTheList) {
    // Layer 1 is used with a fault on each required name in turn, before and after the mask
    // entries. The host's own code must come back, and the partly filled list must be released,
    // leaving no live list.
    for (const std::string& name : Join({kRequiredHead, kRequiredTail})) {
        SCOPED_TRACE(name);
        env.host().Lists().putFaults->FailPutNamed(name, kKroErr_InUse);
        IKroPropertyList* list = nullptr;
        EXPECT_EQ(doc->GetLayerProperties(1, &list), kKroErr_InUse);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(env.accounting().propertyLists.live, 0) << "no list is left behind";
    }
    env.host().Lists().putFaults->Clear();
}

TEST_F(LayerProperties, AFailingMaskPutLeavesThatEntryOut) {
    for (const std::string& name : kMaskEntries) {
        SCOPED_TRACE(name);
        env.host().Lists().putFaults->FailPutNamed(name, kKroErr_InUse);
        const auto entries = Properties(1);
        // 19 entries less the refused one. Getting 18 in each round also shows that the fault of
        // the round before is no longer in force.
        EXPECT_EQ(entries.size(), 18u);
        EXPECT_EQ(hostkit::FindEntry(entries, name), nullptr);
        // This entry is put after the mask entries, so finding it shows that building went on past
        // the refusal.
        EXPECT_NE(hostkit::FindEntry(entries, "kKroSelectorKey_blendRanges"), nullptr);
    }
    env.host().Lists().putFaults->Clear();
}

}  // namespace
}  // namespace parsetest
