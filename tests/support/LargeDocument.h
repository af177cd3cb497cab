// RGB 8-bit PackBits documents of any size the formats allow (large documents
// up to 300000 pixels on a side, Photoshop documents up to 30000), written to a
// file a row at a time so that the document is never held in memory, and whose
// every sample is a cheap function of its place: a test predicts any row it
// reads back without keeping the image.
//
// Each channel's rows are flat stretches (a new value every kFlatSpan pixels,
// coded as runs) broken by short literal stretches (kLiteralLength pixels every
// kLiteralPeriod, their place shifting from row to row), so the decoder meets
// both kinds of PackBits run and the file stays small: about 90 MB at
// 40000 x 40000, where the pixels are 4.8 GB.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace psdtest {

struct LargeDocumentShape {
    Version version = Version::Psb;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr int kLargeDocumentChannels = 3;
inline constexpr std::int32_t kFlatSpan = 1000;
inline constexpr std::int32_t kLiteralPeriod = 8192;
inline constexpr std::int32_t kLiteralLength = 16;

// Sample `channel` of pixel (x, y), the definition every row follows.
std::uint8_t LargeDocumentSample(std::int32_t x, std::int32_t y, int channel);

// Whether the shape is one the format allows (sides from 1 to 300000 in large
// documents, 30000 in Photoshop documents).
bool IsWritableShape(const LargeDocumentShape& shape);

// Writes the document to a file; false, with the reason in error, when the
// shape is not writable or the file cannot be written.
bool WriteLargeDocument(const std::string& path, const LargeDocumentShape& shape, std::string& error);

// The rows of a document, one at a time, without the whole image: Channel(y, c)
// a channel's row as the file stores it, Rgb(y) the row delivered as RGB
// (interleaved). Each returned span is valid until the next call.
class LargeDocumentRows {
public:
    explicit LargeDocumentRows(std::int32_t width);

    std::span<const std::uint8_t> Channel(std::int32_t y, int channel);
    std::span<const std::uint8_t> Rgb(std::int32_t y);

private:
    void FillChannel(std::int32_t y, int channel, std::span<std::uint8_t> row) const;

    std::int32_t width_;
    std::vector<std::uint8_t> channel_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace psdtest
