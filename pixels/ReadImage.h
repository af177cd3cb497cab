// ReadImage: the pixel output of one transfer.
#pragma once

#include "document/DocumentStream.h"
#include "document/HostHandle.h"
#include "document/PS30Document.h"
#include "host/KroRecords.h"
#include "pixels/StoreConversion.h"

// Decodes the document's current image into a new, unlocked pixel buffer
// whose first format.height rows of format.rowBytes bytes are exactly the rows
// to hand to the receptor. The buffer is made before any channel is read; an
// image without pixels yields success and no block.
KroResult ReadImage(CPS30Document& document, DocumentStream& stream, const KroPixelFormat& format,
                    const StoreConversion& conversion, HostHandle& buffer);
