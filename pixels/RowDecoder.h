// Channel row decoding: a small interface with one implementation per
// compression code a dialect knows (raw and PackBits for Photoshop 3.0), chosen
// once per channel, and the turning of a decoded row into samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/DocumentStream.h"

class RowDecoder {
public:
    // Turns the codedBytes bytes of one row into exactly rowBytes bytes of its
    // uncompressed form and returns where they lie: coded itself, or out (which
    // holds at least rowBytes bytes).
    virtual const std::uint8_t* Decode(const std::uint8_t* coded, std::size_t codedBytes, std::uint8_t* out,
                                       std::size_t rowBytes) const = 0;
    // Whether the channel's rows have their coded byte counts in a table.
    virtual bool HasRowLengths() const = 0;

protected:
    ~RowDecoder() = default;
};

// The decoder for a Photoshop 3.0 channel's compression code, or null for a
// code it does not know.
const RowDecoder* PS30RowDecoder(std::uint16_t compression);

// How one channel's decoded rows become samples.
struct RowSampleForm {
    const RowDecoder* decoder = nullptr;
    std::int16_t depth = 8;        // 1, 8 or 16 bits per stored sample
    std::uint8_t sampleBytes = 1;  // 2 only for 16-bit samples delivered whole
    bool invert = false;           // CMYK ink: max - sample
};

// Reads one row (byteCount bytes from the stream) into packed and points
// *rowSamples at its samples: bytes, or machine-order 16-bit values when
// sampleBytes is 2. packed holds byteCount bytes and the packed row; samples
// holds the packed row and rowWidth samples.
KroResult ReadChannelRow(DocumentStream& stream, const RowSampleForm& form, std::uint8_t* packed,
                         std::uint8_t* samples, std::uint32_t byteCount, std::int32_t rowWidth,
                         const std::uint8_t** rowSamples);
