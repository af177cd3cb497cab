// Images decoded and delivered a band of rows at a time (the later dialect):
// the same rows whatever the band, a band's memory and not the image's, and
// a failure in a band after the rows of the bands before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/OutputLayout.h"
#include "tests/unit/CollectedRows.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using pixeltest::CollectedRows;
using pixeltest::kSingleRows;
using psdtest::Coding;
using psdtest::Plane;

constexpr std::int32_t kWidth = 13;
constexpr std::int32_t kHeight = 11;

class PixelsBands : public ParseTest {
protected:
    void SetUp() override {
        doc = std::make_unique<CPS30Document>(kPSDDialect);
        ParseTest::SetUp();
        env.handles().SetFillByte(0xCD);  // stale bytes would show
    }

    // Parses the file and selects layer `layer` (-1: the composite).
    void Open(const Bytes& file, std::int32_t layer = -1) {
        file_ = file;
        ASSERT_EQ(Parse(file_), kKroOk);
        if (layer < 0) return;
        IKroPropertyList* selector = nullptr;
        ASSERT_EQ(doc->GetLayerProperties(layer, &selector), kKroOk);
        ASSERT_EQ(SelectImage(*doc, selector, &format, &count, &list), kKroOk);
        selector->Release();
    }

    // Transfers the selected image as candidate `candidate` in bands of
    // bandBytes; the delivered rows are in delivery.
    KroResult Transfer(std::int64_t bandBytes, CollectedRows& delivery, std::int32_t candidate = 0,
                       hostkit::StreamFaults faults = {}) {
        UseBytes(file_, faults);
        KroPixelFormat chosen = format;
        const StoreConversion conversion = AdjustFormat(*doc, list.pixelTypes[candidate], &chosen);
        rowBytes_ = chosen.rowBytes;
        HostHandle buffer(&env.handles());
        const KroResult result = ReadImage(*doc, stream, chosen, conversion, buffer, delivery, bandBytes);
        EXPECT_EQ(buffer.Get(), nullptr) << "a band left held";
        CloseStream();
        return result;
    }
    // Rows of the selected image (candidate 0) in bands of bandBytes.
    Bytes Rows(std::int64_t bandBytes, std::int32_t candidate = 0) {
        CollectedRows delivery(DeliveredRowBytes(candidate));
        EXPECT_EQ(Transfer(bandBytes, delivery, candidate), kKroOk);
        EXPECT_EQ(delivery.Rows(), format.height);
        return delivery.bytes;
    }
    std::int32_t DeliveredRowBytes(std::int32_t candidate) {
        KroPixelFormat chosen = format;
        AdjustFormat(*doc, list.pixelTypes[candidate], &chosen);
        return chosen.rowBytes;
    }
    // Every candidate in bands of one row, of three rows and of the dialect's
    // budget (the whole of these small images): the same rows.
    void ExpectSameRowsInEveryBand(const std::string& label) {
        for (std::int32_t candidate = 0; candidate < count; ++candidate) {
            SCOPED_TRACE(label + ", candidate " + std::to_string(list.pixelTypes[candidate]));
            const Bytes whole = Rows(kPSDDialect.bandBytes, candidate);
            ASSERT_EQ(whole.size(), static_cast<std::size_t>(format.height) * DeliveredRowBytes(candidate));
            EXPECT_EQ(Rows(kSingleRows, candidate), whole);
            EXPECT_EQ(Rows(3 * DecodeRowBytes(candidate), candidate), whole);
            EXPECT_EQ(Rows(3 * DecodeRowBytes(candidate) - 1, candidate), whole);  // two rows
        }
    }
    // A decode row's bytes: a band's budget in rows is a multiple of it.
    std::int64_t DecodeRowBytes(std::int32_t candidate) {
        KroPixelFormat chosen = format;
        const StoreConversion conversion = AdjustFormat(*doc, list.pixelTypes[candidate], &chosen);
        return DeliveredLayout(*doc, doc->currentLayer, chosen, conversion, chosen.width).decodeRowBytes;
    }

    Bytes file_;
    std::int32_t rowBytes_ = 0;
};

std::vector<Plane> Planes(int count, int bits = 8) {
    std::vector<Plane> planes;
    for (int c = 0; c < count; ++c) planes.push_back(psdtest::Gradient(kWidth, kHeight, 3 + c, 17 * (c + 1), 40 * c, bits));
    return planes;
}

TEST_F(PixelsBands, CompositesGiveTheSameRowsInEveryBand) {
    struct Case {
        const char* name;
        std::uint16_t mode;
        int channels, bits;
        bool transparency;  // the channel past the colours is marked as such
    };
    const Case cases[] = {
        {"rgb", psdtest::kRGB, 3, 8, false},
        {"rgb and transparency", psdtest::kRGB, 4, 8, true},
        {"cmyk and transparency, 16-bit", psdtest::kCMYK, 5, 16, true},
        {"lab, 16-bit", psdtest::kLab, 3, 16, false},
        {"gray and transparency, 32-bit", psdtest::kGrayscale, 2, 32, true},
        {"bitmap", psdtest::kBitmap, 1, 1, false},
    };
    for (const Case& c : cases) {
        for (const Coding coding : {Coding::Raw, Coding::PackBits, Coding::Zip, Coding::ZipPredicted}) {
            if (c.bits == 1 && coding == Coding::ZipPredicted) continue;  // no prediction of bits
            const std::string label = std::string(c.name) + ", coding " + std::to_string(static_cast<int>(coding));
            std::vector<Plane> planes;
            if (c.bits == 1) planes = {psdtest::Checker(kWidth, kHeight)};
            else if (c.bits != 32) planes = Planes(c.channels, c.bits);
            for (int k = 0; c.bits == 32 && k < c.channels; ++k)
                planes.push_back(psdtest::FloatPlane(kWidth, kHeight, [k](auto x, auto y) {
                    return static_cast<float>(x + 3 * y + 7 * k) / 60.0f;
                }));
            psdtest::Document document = psdtest::CompositeDocument(c.mode, planes, coding);
            if (c.transparency) document.layers.globalInfo = {psdtest::Block("Mtrn")};
            Open(document.Build());
            ExpectSameRowsInEveryBand(label);
        }
    }
}

// A layer of ZIP and PackBits channels, transparency and a user mask that
// reaches past its bottom: each band reads each channel's rows for it.
TEST_F(PixelsBands, LayerChannelsKeepTheirOwnPlaceFromBandToBand) {
    for (const Coding coding : {Coding::PackBits, Coding::Zip, Coding::ZipPredicted}) {
        psdtest::Document document = psdtest::CompositeDocument(psdtest::kRGB, Planes(3));
        psdtest::Layer layer = psdtest::MakeLayer(
            0, 1, kHeight, kWidth,
            {{psdtest::kTransparencyId, psdtest::Gradient(kWidth - 1, kHeight, 9, 13, 60)},
             {0, psdtest::Gradient(kWidth - 1, kHeight, 5, 11)},
             {1, psdtest::Fill(kWidth - 1, kHeight, 70)},
             {2, psdtest::Gradient(kWidth - 1, kHeight, 200, 3, 1)},
             {psdtest::kUserMaskId, psdtest::Gradient(6, kHeight - 3, 10, 50)}},
            coding);
        layer.mask = psdtest::Mask(5, 3, kHeight + 2, 9, 255, 0);
        // A layer of its colour channels only.
        psdtest::Layer none = psdtest::MakeLayer(0, 0, kHeight, 4,
                                                 {{0, psdtest::Fill(4, kHeight, 99)}, {1, psdtest::Fill(4, kHeight, 1)},
                                                  {2, psdtest::Gradient(4, kHeight, 1, 1)}},
                                                 coding);
        document.layers.layers = {layer, none};
        const Bytes file = document.Build();
        Open(file, 0);
        ExpectSameRowsInEveryBand("layer, coding " + std::to_string(static_cast<int>(coding)));
        Open(file, 1);
        ExpectSameRowsInEveryBand("a layer without transparency");
    }
}

// The band buffer, not the image: with bands of one row a transfer's host
// blocks hold a small part of what the whole image would.
TEST_F(PixelsBands, ATransferHoldsABandNotTheImage) {
    constexpr std::int32_t kTall = 400;
    const Plane tall = psdtest::Gradient(64, kTall, 1, 3);
    Open(psdtest::CompositeDocument(psdtest::kRGB, {tall, tall, tall}, Coding::PackBits).Build());
    const std::uint64_t imageBytes = std::uint64_t{64} * 3 * kTall;
    for (const std::int64_t budget : {kSingleRows, std::int64_t{64} * 3 * 10}) {
        const std::uint64_t before = env.handles().LiveBytes();
        const std::uint64_t tableBytes = std::uint64_t{2} * 3 * kTall;
        CollectedRows delivery(64 * 3);
        ASSERT_EQ(Transfer(budget, delivery), kKroOk);
        EXPECT_EQ(delivery.Rows(), kTall);
        // The table of every row's length, the band, a row of work buffers per
        // channel and at most a band's coded rows read ahead.
        EXPECT_LT(env.handles().PeakBytes() - before, tableBytes + static_cast<std::uint64_t>(budget) + 8 * 1024)
            << "held the image (" << imageBytes << " bytes)?";
        EXPECT_EQ(env.handles().LiveBytes(), before);
    }
}

// A receptor's refusal of row r: r + 1 rows delivered, its result, nothing
// held; a damaged row in a later band: the rows of the bands before it.
TEST_F(PixelsBands, AFailureInABandEndsTheTransferAfterTheBandsBeforeIt) {
    for (const Coding coding : {Coding::PackBits, Coding::Zip}) {
        SCOPED_TRACE(static_cast<int>(coding));
        psdtest::Layout layout;
        const Bytes file = psdtest::CompositeDocument(psdtest::kRGB, Planes(3), coding).Build(&layout);
        Open(file);
        const std::int64_t threeRows = 3 * DecodeRowBytes(0);
        for (const KroResult refusal : {kKroErr_ReceptorStop, kKroErr_ReadFailed}) {
            for (const std::int32_t row : {0, 4, kHeight - 1}) {
                CollectedRows delivery(DeliveredRowBytes(0), row, refusal);
                EXPECT_EQ(Transfer(threeRows, delivery), refusal);
                EXPECT_EQ(delivery.Rows(), row + 1);
                EXPECT_EQ(env.handles().LiveBytes(), 0u);
            }
        }
        // The file cut inside the last channel's rows: the bands whose rows
        // it still holds are delivered, then the read fails as it does whole.
        file_ = file;
        file_.resize(file.size() - (coding == Coding::Zip ? 20 : 4 * 4));
        CollectedRows whole(DeliveredRowBytes(0));
        EXPECT_EQ(Transfer(kPSDDialect.bandBytes, whole), kKroErr_ReadFailed);
        EXPECT_EQ(whole.Rows(), 0);
        CollectedRows banded(DeliveredRowBytes(0));
        EXPECT_EQ(Transfer(threeRows, banded), kKroErr_ReadFailed);
        EXPECT_GT(banded.Rows(), 0);
        EXPECT_EQ(banded.Rows() % 3, 0) << "whole bands only";
        EXPECT_LT(banded.Rows(), kHeight);
        EXPECT_EQ(env.handles().LiveBytes(), 0u);
    }
}

// A stream failure at any read of a transfer in bands of one row: the
// failure comes back, with no row after it and nothing held.
TEST_F(PixelsBands, AStreamFailureAtEveryReadLeavesNothing) {
    Open(psdtest::CompositeDocument(psdtest::kRGB, Planes(4), Coding::ZipPredicted).Build());
    const Bytes clean = Rows(kSingleRows);
    for (std::uint64_t n = 1;; ++n) {
        hostkit::StreamFaults faults;
        faults.failReadNumber = n;
        CollectedRows delivery(DeliveredRowBytes(0));
        const KroResult result = Transfer(kSingleRows, delivery, 0, faults);
        EXPECT_EQ(env.handles().LiveBytes(), 0u);
        if (result == kKroOk) break;
        EXPECT_EQ(result, kKroErr_ReadFailed) << "read " << n;
        EXPECT_EQ(delivery.bytes, Bytes(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(delivery.bytes.size())));
    }
}

}  // namespace
}  // namespace parsetest
