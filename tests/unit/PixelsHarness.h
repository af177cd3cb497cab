// A document set up by hand (no parse) over channel bytes in a memory stream,
// with hostkit's services, for tests of the row reader and the read driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/MulDiv255.h"
#include "pixels/ReadImage.h"
#include "pixels/RowDecoder.h"
#include "tests/unit/CollectedRows.h"
#include "tests/unit/LentMemoryStream.h"

namespace pixeltest {

using Bytes = std::vector<std::uint8_t>;

class Harness {
public:
    Harness() : document_(std::make_unique<CPS30Document>()) {
        document_->AttachServices(&env_.handles(), &env_.memory(), &env_.host());
        env_.handles().SetFillByte(0xCD);  // stale bytes would show
    }
    ~Harness() { Finish(); }

    CPS30Document& doc() { return *document_; }
    hostkit::Environment& env() { return env_; }

    // The stream of the operation, over these bytes.
    void UseBytes(Bytes bytes) {
        memory_.Lend(std::move(bytes));
    }
    DocumentStream& stream() { return documentStream_; }
    std::uint32_t Position() { return memory_.Position(); }

    // Layer records in a block of the memory service, as the parse leaves them.
    PS30Layer* MakeLayers(int count) {
        auto* layers = static_cast<PS30Layer*>(env_.memory().Allocate(sizeof(PS30Layer) * count));
        std::memset(static_cast<void*>(layers), 0, sizeof(PS30Layer) * count);
        document_->layers = layers;
        document_->layerCount = static_cast<std::int16_t>(count);
        return layers;
    }
    // A colour table handle for the document.
    void MakeColorTable(const std::uint8_t* rgb) {
        KroHandle handle = env_.handles().AllocateHandle(kColorTableBytes);
        auto* table = static_cast<std::uint8_t*>(env_.handles().LockHandle(handle));
        std::memcpy(table, rgb, kColorTableBytes);
        document_->colorTableHandle = handle;
        document_->colorTable = table;
    }

    // Runs AdjustFormat for `chosen` on `format`, then ReadImage; on success the
    // delivered rows (height × rowBytes) are in *rows. A document that is
    // delivered in bands is transferred again in bands of single rows and of
    // about three rows, which must give the same result and rows.
    KroResult Transfer(KroPixelFormat format, std::int32_t chosen, Bytes* rows, KroPixelFormat* adjusted = nullptr) {
        const StoreConversion conversion = AdjustFormat(*document_, chosen, &format);
        if (adjusted) *adjusted = format;
        CollectedRows delivered(format.rowBytes);
        const KroResult result = TransferInBands(format, conversion, document_->file.dialect.bandBytes, delivered);
        rows->clear();
        if (result == kKroOk) {
            EXPECT_EQ(delivered.Rows(), format.width > 0 ? format.height : 0);
            *rows = delivered.bytes;
        }
        if (result != kKroOk || !document_->file.dialect.deliversRowsInBands) return result;
        for (const std::int64_t budget : {kSingleRows, std::int64_t{3} * format.rowBytes}) {
            SCOPED_TRACE("bands of " + std::to_string(budget) + " bytes");
            CollectedRows banded(format.rowBytes);
            EXPECT_EQ(TransferInBands(format, conversion, budget, banded), kKroOk);
            EXPECT_EQ(banded.bytes, *rows);
        }
        return result;
    }
    // ReadImage of an adjusted format with a band budget: what is left held.
    KroResult TransferInBands(const KroPixelFormat& format, const StoreConversion& conversion, std::int64_t bandBytes,
                              RowDelivery& delivery) {
        HostHandle buffer(&env_.handles());
        const KroResult result = ReadImage(*document_, documentStream_, format, conversion, buffer, delivery, bandBytes);
        const std::int64_t pixelBuffer = buffer.Data() != nullptr ? 1 : 0;
        EXPECT_EQ(env_.handles().LockedHandles(), (document_->colorTableHandle ? 1 : 0) + pixelBuffer) << "left locked";
        if (document_->file.dialect.deliversRowsInBands) {
            EXPECT_EQ(buffer.Get(), nullptr) << "a band kept";
        }
        return result;
    }

    // Destroys the document and the stream; what hostkit finds still held.
    std::string Finish() {
        memory_.Close();
        document_.reset();
        return env_.LeakReport();
    }

private:
    hostkit::Environment env_;
    std::unique_ptr<CPS30Document> document_;
    DocumentStream documentStream_;
    streamtest::LentMemoryStream memory_{env_, documentStream_};
};

// A format as the format choice describes an image natively.
inline KroPixelFormat NativeFormat(std::int32_t type, std::int32_t width, std::int32_t height,
                                   std::int16_t components, std::int16_t bits = 8) {
    KroPixelFormat format{};
    format.width = width;
    format.height = height;
    format.pixelType = type;
    format.componentsPerPixel = components;
    format.bitsPerComponent = bits;
    format.reserved = -1;
    format.paletteCapacity = 256;
    format.rowBytes = bits == 1 ? (width + 7) / 8 : components * width * (bits == 16 ? 2 : 1);
    return format;
}

}  // namespace pixeltest
