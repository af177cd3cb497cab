/*
 * Writes a PackBits-coded document of any permitted size to disk, holding just one row of pixels
 * at a time. Each sample is a function of its column, row and channel, so a reader's output can be
 * checked against LargeDocumentSample or LargeDocumentRows without a stored copy. Flat spans give
 * the encoder runs and literal stretches interrupt them. WriteLargeDocument checks the shape,
 * streams header and rows, then goes back to fill in the table of row lengths.
 */
#include "tests/support/LargeDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/support/PackBitsEncoder.h"

namespace psdtest {
namespace {

// The longest side each version of the format permits; IsWritableShape picks between them.
constexpr std::int32_t kMostPsbSide = 300000;
constexpr std::int32_t kMostPsdSide = 30000;

// Where in the literal period pixel 0 of row y falls: the stretches move along
// from row to row, so no column is literal in every row.
std::int32_t LiteralPhase(std::int32_t y) { return static_cast<std::int32_t>((std::int64_t{y} * 37) % kLiteralPeriod); }

// The cast wraps at 256: span 7 of row 0 in channel 0 is 287, stored as 31. Neighbouring spans
// differ by 41, so a run ends where its span does.
std::uint8_t FlatValue(std::int32_t span, std::int32_t y, int channel) {
    return static_cast<std::uint8_t>(span * 41 + y * 7 + channel * 85);
}

// Consecutive samples differ by 5, so a literal stretch holds no run.
std::uint8_t LiteralValue(std::int32_t x, std::int32_t y, int channel) {
    return static_cast<std::uint8_t>(x * 5 + y * 3 + channel * 71 + 1);
}

// Discards the result of fclose, so it suits early exits only; the final close in
// WriteLargeDocument checks it.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Borrows the file and remembers failure: after one short write nothing more is written and ok
// stays false, so callers may check once after many calls.
class BigEndianWriter {
public:
    explicit BigEndianWriter(std::FILE* file) : file_(file) {}

    void Bytes(const void* bytes, std::size_t count) { ok_ = ok_ && std::fwrite(bytes, 1, count, file_) == count; }
    // Writes the low width bytes, highest first: 0x1234 in two bytes gives 12 34. The buffer
    // limits width to 8, and higher bytes of a larger value are dropped.
    void Unsigned(std::uint64_t value, int width) {
        std::uint8_t bytes[8];
        for (int i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
        Bytes(bytes, static_cast<std::size_t>(width));
    }
    // Goes out in pieces of at most 4096 bytes: 10000 becomes 4096, 4096 and 1808.
    void Zeros(std::size_t count) {
        static constexpr std::uint8_t kZeros[4096] = {};
        while (count > 0) {
            const std::size_t n = std::min(count, sizeof kZeros);
            Bytes(kZeros, n);
            count -= n;
        }
    }
    bool ok() const { return ok_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};

// Field order and widths are fixed by the format, height before width. The total is 40 bytes for
// PSD and 44 for PSB, whose layer section length takes 8 bytes instead of 4.
void WriteHeaderAndEmptySections(BigEndianWriter& out, const LargeDocumentShape& shape) {
    const bool large = shape.version == Version::Psb;
    out.Bytes("8BPS", 4);
    out.Unsigned(static_cast<std::uint16_t>(shape.version), 2);
    out.Zeros(6);
    out.Unsigned(kLargeDocumentChannels, 2);
    out.Unsigned(static_cast<std::uint32_t>(shape.height), 4);
    out.Unsigned(static_cast<std::uint32_t>(shape.width), 4);
    out.Unsigned(8, 2);     // bits per sample
    out.Unsigned(kRGB, 2);  // colour mode
    out.Unsigned(0, 4);     // colour-mode data
    out.Unsigned(0, 4);     // image resources
    out.Unsigned(0, large ? 8 : 4);  // layer and mask information
    out.Unsigned(static_cast<std::uint16_t>(Coding::PackBits), 2);
}

}  // namespace

// Must agree with FillChannel, which computes the same samples by stretches. A literal stretch
// wins over the flat span beneath it.
std::uint8_t LargeDocumentSample(std::int32_t x, std::int32_t y, int channel) {
    const std::int32_t inPeriod = static_cast<std::int32_t>((std::int64_t{x} + LiteralPhase(y)) % kLiteralPeriod);
    return inPeriod < kLiteralLength ? LiteralValue(x, y, channel) : FlatValue(x / kFlatSpan, y, channel);
}

// A side of 30001 passes for PSB but not for PSD. An unknown version is refused whatever its size.
bool IsWritableShape(const LargeDocumentShape& shape) {
    const std::int32_t most = shape.version == Version::Psb ? kMostPsbSide : kMostPsdSide;
    const bool knownVersion = shape.version == Version::Psb || shape.version == Version::Psd;
    return knownVersion && shape.width >= 1 && shape.height >= 1 && shape.width <= most && shape.height <= most;
}

// The rows' byte counts come before the rows: the table is written as zeros,
// the rows after it, and the table again once every row's coded length is known.
bool WriteLargeDocument(const std::string& path, const LargeDocumentShape& shape, std::string& error) {
    if (!IsWritableShape(shape)) {
        error = "no document of " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                " pixels in this version";
        return false;
    }
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The buffer has to be set before the first operation on the stream.
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    BigEndianWriter out(file.get());
    WriteHeaderAndEmptySections(out, shape);
    // The table begins within the first few dozen bytes, so its offset fits a long however large
    // the file grows.
    const long tableStart = std::ftell(file.get());
    // Two bytes suffice for PSD: a row of 30000 literal samples takes 30000 + 235 = 30235 bytes.
    const int countWidth = shape.version == Version::Psb ? 4 : 2;
    const std::size_t rowCount = std::size_t{kLargeDocumentChannels} * static_cast<std::size_t>(shape.height);
    out.Zeros(rowCount * static_cast<std::size_t>(countWidth));

    std::vector<std::uint32_t> codedLengths;
    codedLengths.reserve(rowCount);
    LargeDocumentRows rows(shape.width);
    // Rows are stored channel by channel, and the table lists them in the same order.
    for (int channel = 0; channel < kLargeDocumentChannels && out.ok(); ++channel) {
        for (std::int32_t y = 0; y < shape.height && out.ok(); ++y) {
            const std::vector<std::uint8_t> coded = PackBitsEncode(rows.Channel(y, channel));
            codedLengths.push_back(static_cast<std::uint32_t>(coded.size()));
            out.Bytes(coded.data(), coded.size());
        }
    }
    const bool tableReached = tableStart >= 0 && std::fseek(file.get(), tableStart, SEEK_SET) == 0;
    // Overwrites exactly the zeros reserved earlier, so the first row's data stays intact.
    for (std::size_t i = 0; i < codedLengths.size() && tableReached; ++i) out.Unsigned(codedLengths[i], countWidth);
    const bool written = out.ok() && tableReached && codedLengths.size() == rowCount;
    // Buffered bytes may fail to reach the disk only at closing, so this result counts too.
    // Calling fclose first closes the file even when writing had failed, and release stops the
    // deleter from closing it again.
    if (std::fclose(file.release()) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Both buffers are allocated once for a positive width and reused for every row.
LargeDocumentRows::LargeDocumentRows(std::int32_t width)
    : width_(width),
      channel_(static_cast<std::size_t>(width)),
      rgb_(static_cast<std::size_t>(width) * kLargeDocumentChannels) {}

// The span views channel_, so the next call of Channel or Rgb overwrites what it shows.
std::span<const std::uint8_t> LargeDocumentRows::Channel(std::int32_t y, int channel) {
    FillChannel(y, channel, channel_);
    return channel_;
}

std::span<const std::uint8_t> LargeDocumentRows::Rgb(std::int32_t y) {
    for (int channel = 0; channel < kLargeDocumentChannels; ++channel) {
        FillChannel(y, channel, channel_);
        // Interleaves the planes: with three channels, pixel 2 of channel 1 lands at index 7.
        for (std::size_t x = 0; x < channel_.size(); ++x) rgb_[x * kLargeDocumentChannels + channel] = channel_[x];
    }
    return rgb_;
}

// LargeDocumentSample over a whole row, by stretches rather than pixel by pixel.
void LargeDocumentRows::FillChannel(std::int32_t y, int channel, std::span<std::uint8_t> row) const {
    // Flat spans cover the whole row first, the last one cut at the width; the literal stretches
    // then replace parts of them, so the order matters.
    for (std::int32_t start = 0; start < width_; start += kFlatSpan) {
        const std::int32_t end = std::min(width_, start + kFlatSpan);
        std::memset(row.data() + start, FlatValue(start / kFlatSpan, y, channel), static_cast<std::size_t>(end - start));
    }
    // Starting at minus the phase lines the stretches up with LargeDocumentSample. With a phase of
    // 37 the first begins at -37, and only its part from pixel 0 on, if any, is written.
    for (std::int64_t start = -std::int64_t{LiteralPhase(y)}; start < width_; start += kLiteralPeriod) {
        const std::int64_t end = std::min<std::int64_t>(width_, start + kLiteralLength);
        for (std::int64_t x = std::max<std::int64_t>(start, 0); x < end; ++x) {
            row[static_cast<std::size_t>(x)] = LiteralValue(static_cast<std::int32_t>(x), y, channel);
        }
    }
}

}  // namespace psdtest
