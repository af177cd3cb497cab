// One channel's rows, read one buffer row at a time. The read driver keeps a
// ChannelRows per channel and goes row by row through all of them, so each
// buffer row is filled while it is in the cache; a channel's rows are found by
// position (its first row's place plus the byte counts of the rows before), so
// the channels need not be read one after another.
#pragma once

#include <cstdint>

#include "pixels/ChannelPlan.h"
#include "pixels/ChannelStore.h"
#include "pixels/ImageDecode.h"
#include "pixels/PixelSink.h"
#include "pixels/RowDecoder.h"

// Where a channel's rows lie and how they are stored.
struct RowSource {
    ChannelReader reader = ChannelReader::kRows;  // kRows or kUserMask
    ChannelStore store;
    bool ink = false;                       // CMYK ink, inverted as it is read
    const RowDecoder* decoder = nullptr;    // chosen by the channel's compression code
    const std::uint8_t* rowLengths = nullptr;  // big-endian byte counts, or null for raw rows
    std::uint32_t rowLengthBytes = 2;       // bytes of each count (4 in large documents)
    std::int64_t tableRows = 0;             // entries of rowLengths
    std::uint64_t position = 0;             // the first row's place in the stream
    std::uint64_t length = 0;               // bytes a streamed channel may read from position
    const SrgbQuantizer* curve = nullptr;   // 32-bit colour channels: the sRGB curve
    StreamedRows* streamed = nullptr;       // the rows of a streamed channel (owned by the read driver)
    // A reader ahead of the others: the float alpha the colour channels are
    // un-matted by, read first for each buffer row into its own buffers.
    bool alphaAhead = false;
    const std::uint8_t* alphaFloats = nullptr;  // a colour channel's: that reader's row
};

// Plain data, so that a host block can hold one per channel.
struct ChannelRows {
    // Sizes of the two work buffers the channel needs.
    static std::uint64_t PackedBytes(const ImageDecode& image, const RowSource& source);
    static std::uint64_t SampleBytes(const ImageDecode& image, const RowSource& source);

    void Init(const ImageDecode& image, const RowSource& source, std::uint8_t* packedBuffer,
              std::uint8_t* sampleBuffer);
    // Whether the channel may read its coded rows ahead (rows with byte
    // counts, of its own rows, with buffers of its own), and the buffer it then
    // reads them into: as many whole rows as fit, in one stream call.
    static bool ReadsAhead(const RowSource& source);
    void SetReadAhead(std::uint8_t* buffer, std::uint32_t capacity);
    // Reads (and stores) what the channel holds for buffer row `row`; rows are
    // asked for in increasing order.
    KroResult ReadRow(const ImageDecode& image, PixelSink& sink, std::int32_t row);
    // The rows a streamed channel's reader needs from its stream: the image's
    // rows, or for a user mask its rows from its top down to the layer's bottom.
    std::int64_t StreamedRowCount(const ImageDecode& image) const;
    // Reads the next row of an ordinary channel without storing it.
    KroResult Fetch(const ImageDecode& image, const std::uint8_t** rowSamples) {
        return ReadNext(image, image.width, rowSamples);
    }

    RowSource source;
    std::uint8_t* packed;
    std::uint8_t* samples;
    std::int64_t nextEntry;  // the next row's entry in rowLengths
    std::int64_t rowsToPass; // streamed rows above the layer, passed over before the first read
    std::uint32_t packedRow; // bytes of a raw row

    // The user mask in layer rows and columns.
    std::int64_t insideTop, insideBottom;  // buffer rows the mask rectangle covers
    std::int64_t firstColumn;              // the mask's first column (may lie left of the layer)
    std::int32_t spanStart, spanEnd;       // the layer columns it covers
    std::int32_t maskWidth;
    std::uint8_t outside;                  // the default colour
    bool interleaved;                      // stored with the others as whole pixels (see ReadDriver)

    // Coded rows read ahead, never past aheadEnd (the end of the band being
    // decoded): ahead[aheadTaken, aheadFilled) are the next rows' bytes. Null:
    // each row is read by a Seek and a Read of its own, as is every row after
    // a read ahead failed, so that a failure the rows before it meet (a row
    // cut short, a damaged row of another channel) is met and told as it would
    // be without reading ahead; the band then ends failed (aheadFailed).
    std::uint8_t* ahead;
    std::uint32_t aheadCapacity, aheadTaken, aheadFilled;
    std::int64_t aheadEnd;
    bool aheadFailed;

private:
    KroResult ReadNext(const ImageDecode& image, std::int32_t width, const std::uint8_t** rowSamples);
    // The next row's coded bytes from the rows read ahead, reading more where
    // they hold none; null where the row is to be read on its own.
    const std::uint8_t* TakeAhead(const ImageDecode& image, std::uint32_t byteCount);
    void PassRowsAbove(std::int64_t rows);
};
