/*
 * Decodes PNG files through libpng in two ways: whole, into a DecodedPng with its metadata and
 * stored rows, or row by row through PngRowReader. Both open the file, create the libpng structs
 * and read the header before any pixel data. A libpng error jumps back to the setjmp in the
 * running helper, which returns false, and its caller turns that into an error text. In
 * PngRowReader that text is also the state: once it is set, NextRow and Finish do no more reading.
 */
#include "tests/cli/PngReader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace clitest {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns both libpng structs, so every early return frees them. It may be destroyed with either
// pointer still null, as when creation fails.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The caller owns image and pointers, so they outlive a jump back to the setjmp here and are
// destroyed normally. After false, image may be partly filled and is to be dropped.
bool Decode(ReadState& state, std::FILE* file, DecodedPng& image, std::vector<png_bytep>& pointers) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_init_io(state.png, file);
    png_read_info(state.png, state.info);
    image.width = png_get_image_width(state.png, state.info);
    image.height = png_get_image_height(state.png, state.info);
    image.colorType = png_get_color_type(state.png, state.info);
    image.bitDepth = png_get_bit_depth(state.png, state.info);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(state.png, state.info, &palette, &count) != 0) {
        for (int i = 0; i < count; ++i) image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // Differing x and y densities leave pixelsPerMetre empty, since it holds one value for both
    // axes.
    if (png_get_pHYs(state.png, state.info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x == y) {
        image.pixelsPerMetre = x;
    }
    png_int_32 left = 0, top = 0;
    if (png_get_oFFs(state.png, state.info, &left, &top, &unit) != 0 && unit == PNG_OFFSET_PIXEL) {
        image.offset = std::array<std::int32_t, 2>{left, top};
    }
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(state.png, state.info, &profileName, &compression, &profile, &profileLength) != 0) {
        // Copied because libpng owns the profile's memory and frees it with the info struct.
        image.iccProfile = std::vector<std::uint8_t>(profile, profile + profileLength);
    }
    int intent = 0;
    if (png_get_sRGB(state.png, state.info, &intent) != 0) image.srgbIntent = intent;
    const std::size_t rowBytes = png_get_rowbytes(state.png, state.info);
    image.rows.assign(image.height, std::vector<std::uint8_t>(rowBytes));
    // Taken only after rows has its final size, as the pointers refer to the row buffers
    // themselves.
    for (auto& row : image.rows) pointers.push_back(row.data());
    png_read_image(state.png, pointers.data());
    // Reads on through the end chunk, so a file cut off after its pixels is still rejected.
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

std::uint32_t DecodedPng::Channels() const {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Palette images land here: one index per pixel.
    default: return 1;
    }
}

std::uint32_t DecodedPng::Sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) const {
    const std::vector<std::uint8_t>& row = rows.at(y);
    if (bitDepth == 16) {
        // For 16-bit RGB, x = 2 and c = 1 give (2 * 3 + 1) * 2 = 14, so bytes 14 and 15 form the
        // sample, high byte first.
        const std::size_t at = (static_cast<std::size_t>(x) * Channels() + c) * 2;
        return (std::uint32_t{row.at(at)} << 8) | row.at(at + 1);
    }
    return row.at(static_cast<std::size_t>(x) * Channels() + c);
}

std::uint32_t DecodedPng::Index(std::uint32_t x, std::uint32_t y) const {
    const std::vector<std::uint8_t>& row = rows.at(y);
    const std::uint32_t bits = static_cast<std::uint32_t>(bitDepth);
    const std::uint32_t bit = x * bits;
    // Pixels are packed from the high bits down. With 2 bits and x = 5, bit is 10, so byte 1 is
    // shifted by 8 - 2 - 2 = 4 and masked with 3. Depths above 8 don't fit this formula.
    const std::uint32_t shift = 8 - bits - bit % 8;
    return (row.at(bit / 8) >> shift) & ((1u << bits) - 1);
}

std::optional<DecodedPng> ReadPng(const std::string& path, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    ReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (state.png) state.info = png_create_info_struct(state.png);
    if (!state.png || !state.info) {
        error = "out of memory";
        return std::nullopt;
    }
    DecodedPng image;
    std::vector<png_bytep> pointers;
    if (!Decode(state, file.get(), image, pointers)) {
        error = "not a readable PNG: " + path;
        return std::nullopt;
    }
    return image;
}

DecodedPng DecodePng(const std::filesystem::path& path) {
    std::string error;
    std::optional<DecodedPng> png = ReadPng(path.string(), error);
    // EXPECT_TRUE doesn't stop the test, so the caller goes on with an image that has no rows,
    // where Sample and Index throw from at().
    EXPECT_TRUE(png.has_value()) << path.string() << ": " << error;
    return png.value_or(DecodedPng{});
}

// Members are destroyed in reverse order, so the libpng structs go before the file they read from.
struct PngRowReader::State {
    std::unique_ptr<std::FILE, FileCloser> file;
    ReadState png;
    std::vector<std::uint8_t> row;
};

namespace {

// libpng reports its errors by longjmp: each call into it is made from a
// function of its own that sets the jump target and touches no object that
// has a destructor.
bool ReadHeader(ReadState& state, std::FILE* file) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_init_io(state.png, file);
    png_read_info(state.png, state.info);
    return true;
}

bool ReadOneRow(ReadState& state, std::uint8_t* row) {
    // Set anew for each row, because a jump target is no longer valid once the function that
    // called setjmp has returned.
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_read_row(state.png, row, nullptr);
    return true;
}

bool ReadEnd(ReadState& state) {
    if (setjmp(png_jmpbuf(state.png))) return false;
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

PngRowReader::PngRowReader(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
    state_->file.reset(std::fopen(path.string().c_str(), "rb"));
    if (!state_->file) {
        error_ = "cannot open " + path.string();
        return;
    }
    ReadState& png = state_->png;
    png.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png.png) png.info = png_create_info_struct(png.png);
    if (!png.png || !png.info) {
        error_ = "out of memory";
        return;
    }
    if (!ReadHeader(png, state_->file.get())) {
        error_ = "not a readable PNG: " + path.string();
        return;
    }
    width_ = png_get_image_width(png.png, png.info);
    height_ = png_get_image_height(png.png, png.info);
    colorType_ = png_get_color_type(png.png, png.info);
    bitDepth_ = png_get_bit_depth(png.png, png.info);
    // An interlaced file delivers its rows over several passes, so a single run of height_ reads
    // would not give finished rows. The size and format fields are already set when this is
    // refused.
    if (png_get_interlace_type(png.png, png.info) != PNG_INTERLACE_NONE) {
        error_ = "interlaced: " + path.string();
        return;
    }
    state_->row.resize(png_get_rowbytes(png.png, png.info));
}

PngRowReader::~PngRowReader() = default;

std::span<const std::uint8_t> PngRowReader::NextRow() {
    if (!ok()) return {};
    // Asking for one row too many is an error that sticks, so a later Finish returns false as
    // well. Loop on height() rather than until an empty span.
    if (rowsRead_ == height_) {
        error_ = "no row after the last, " + std::to_string(height_);
        return {};
    }
    if (!ReadOneRow(state_->png, state_->row.data())) {
        // rowsRead_ has not been advanced yet, so the message gives the zero-based number of the
        // failing row.
        error_ = "row " + std::to_string(rowsRead_) + " does not decode";
        return {};
    }
    ++rowsRead_;
    return state_->row;
}

bool PngRowReader::Finish() {
    // Stopping early counts as a failure, and setting error_ here also keeps the next line from
    // calling ReadEnd with rows still unread.
    if (ok() && rowsRead_ != height_) error_ = "finished after " + std::to_string(rowsRead_) + " rows";
    if (ok() && !ReadEnd(state_->png)) error_ = "the data after the last row does not decode";
    return ok();
}

}  // namespace clitest
