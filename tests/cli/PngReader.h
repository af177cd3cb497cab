// Reads a PNG file back with libpng, without transformations, for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace clitest {

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = -1;
    int bitDepth = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::optional<std::uint32_t> pixelsPerMetre;  // pHYs, when given in metres and square
    std::optional<std::array<std::int32_t, 2>> offset;  // oFFs, when given in pixels
    std::optional<std::vector<std::uint8_t>> iccProfile;  // iCCP, decompressed
    std::optional<int> srgbIntent;                       // sRGB
    std::vector<std::vector<std::uint8_t>> rows;  // as stored (packed bits, big-endian 16-bit samples)

    // Sample c of pixel x in row y, for 8- and 16-bit images.
    std::uint32_t Sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) const;
    // The palette index of pixel (x, y) for palette images of any bit depth.
    std::uint32_t Index(std::uint32_t x, std::uint32_t y) const;
    std::uint32_t Channels() const;
};

// Nothing (with the reason in error) when the file is not a readable PNG.
std::optional<DecodedPng> ReadPng(const std::string& path, std::string& error);
// ReadPng within a test: a file that does not decode fails the test (with the
// reason) and gives an empty image.
DecodedPng DecodePng(const std::filesystem::path& path);

// Reads a PNG file's rows one at a time, as stored, holding one row: for
// images too large to decode whole.
class PngRowReader {
public:
    // Reads the header; error() says why when the file is not a readable PNG.
    explicit PngRowReader(const std::filesystem::path& path);
    ~PngRowReader();
    PngRowReader(const PngRowReader&) = delete;
    PngRowReader& operator=(const PngRowReader&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    int colorType() const { return colorType_; }
    int bitDepth() const { return bitDepth_; }

    // The next row's bytes, valid until the next call; empty (with error()
    // set) when the data is damaged or every row has been read.
    std::span<const std::uint8_t> NextRow();
    // After the last row: reads the rest of the file (its last chunks and
    // their checksums); false, with error() set, when that fails.
    bool Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t rowsRead_ = 0;
    int colorType_ = -1;
    int bitDepth_ = 0;
};

}  // namespace clitest
