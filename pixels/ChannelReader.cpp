// ReadChannel and ReadUserMaskChannel: one whole channel read from where the
// stream stands, row after row, with its own work buffers. (The read driver
// interleaves the channels of an image through ChannelRows directly.)
#include <algorithm>

#include "document/CurrentStream.h"
#include "document/PS30Document.h"
#include "pixels/ChannelRows.h"
#include "pixels/ChannelStore.h"
#include "pixels/PixelSink.h"
#include "pixels/RowBuffers.h"

namespace {

// Builds a RowSource from the document's current state, sizes the buffers from it, then asks
// ChannelRows for rows 0 to sourceHeight - 1 in order. The first failure is returned unchanged,
// and rows stored before it stay in the sink.
KroResult ReadWholeChannel(CPS30Document& doc, ChannelReader reader, const std::uint8_t* rowLengths,
                           const ChannelStore& store, PixelSink& sink) {
    RowSource source;
    source.reader = reader;
    source.store = store;
    source.ink = doc.invertRows != 0;
    source.compression = doc.compression;
    // The table counts only for compression code 1. For other codes it is dropped, and ChannelRows
    // then steps by the raw row size.
    source.rowLengths = doc.compression == 1 ? rowLengths : nullptr;
    if (reader == ChannelReader::kUserMask) {
        const PS30Layer& layer = doc.layers[doc.currentLayer];
        // A mask has one table entry per row of its own rectangle: top -10 and bottom 30 give 40.
        // Widening first keeps the subtraction from overflowing, and a reversed rectangle gives 0.
        source.tableRows = std::max<std::int64_t>(std::int64_t{layer.maskBottom} - layer.maskTop, 0);
    } else {
        source.tableRows = doc.sourceHeight;
    }
    std::uint32_t position = 0;
    // Rows are found by seeking from here, so the caller must leave the stream at the channel's
    // first row.
    if (const KroResult result = currentStream->GetPosition(&position); result != kKroOk) return result;
    source.position = position;

    RowBuffers buffers(doc.handles);
    // Init takes the same source these sizes come from; changing its reader, table or tableRows in
    // between could leave the buffers too small.
    if (!buffers.Allocate(ChannelRows::PackedBytes(doc, source), ChannelRows::SampleBytes(doc, source))) {
        doc.ReleaseColorTable();
        return kKroErr_OutOfMemory;
    }
    ChannelRows rows;
    rows.Init(doc, source, buffers.packed.Data(), buffers.samples.Data());
    for (std::int32_t row = 0; row < doc.sourceHeight; ++row)
        if (const KroResult result = rows.ReadRow(doc, sink, row); result != kKroOk) return result;
    return kKroOk;
}

}  // namespace

KroResult CPS30Document::ReadChannel(const std::uint8_t* rowLengths, const ChannelStore& store, PixelSink& sink) {
    return ReadWholeChannel(*this, ChannelReader::kRows, rowLengths, store, sink);
}

KroResult CPS30Document::ReadUserMaskChannel(const std::uint8_t* rowLengths, const ChannelStore& store,
                                             PixelSink& sink) {
    return ReadWholeChannel(*this, ChannelReader::kUserMask, rowLengths, store, sink);
}
