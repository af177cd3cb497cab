// ReadImage: the pixel output of one transfer.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "document/HostHandle.h"
#include "document/PS30Document.h"
#include "host/KroRecords.h"
#include "pixels/StoreConversion.h"

// Where the delivered rows go, in order, each once it is complete (the
// receptor, in a transfer). A result other than kKroOk ends the decode with it.
class RowDelivery {
public:
    virtual KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t rowBytes) = 0;

protected:
    ~RowDelivery() = default;
};

// Decodes the document's current image and hands its format.height rows of
// format.rowBytes bytes to `delivery`, in order. In a dialect that delivers
// rows in bands, `buffer` holds one band of rows at a time (about bandBytes
// of decoded rows, at least one row), reused from band to band and freed at
// the end; a failure in a band leaves the rows of the bands before it
// delivered and none after. Otherwise the whole image is one band: `buffer`
// is made before any channel is read, filled, unlocked while the work memory
// is given back, then delivered from, and kept for the caller to free. An
// image without pixels yields success, no row and no block.
KroResult ReadImage(CPS30Document& document, DocumentStream& stream, const KroPixelFormat& format,
                    const StoreConversion& conversion, HostHandle& buffer, RowDelivery& delivery,
                    std::int64_t bandBytes);
