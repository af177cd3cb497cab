// A writer of one image file from the rows a receptor received.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/KroRecords.h"

namespace psd30 {

enum class ImageFormat { Png, Pam };

// Bytes per delivered row for the format's type and components; negative when
// the format makes no sense (negative sizes, a product past 32 bits).
std::int64_t ExpectedRowBytes(const KroPixelFormat& format);

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Writes the header for the format SetFormat received; false with the reason
    // when this file format cannot hold that pixel layout.
    virtual bool Start(const KroPixelFormat& format, std::string& error) = 0;
    // One row of format.rowBytes bytes, rows in order.
    virtual bool WriteRow(const std::uint8_t* row, std::string& error) = 0;
    // After the last row. A failed write gives the system's reason in error.
    virtual bool Finish(std::string& error) = 0;
};

// Where an image sits on the document's canvas: a layer's left and top, in pixels.
struct ImageOffset {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// What an image file says of its colours' meaning.
struct ImageColour {
    enum class Kind {
        Unstated,  // nothing
        Profile,   // the document's ICC profile (PNG: iCCP, where the profile's kind fits the image's)
        Srgb,      // converted to sRGB (PNG: an sRGB chunk, perceptual)
    };
    Kind kind = Kind::Unstated;
    std::shared_ptr<const std::vector<std::uint8_t>> profile;  // with Profile
};

class BandWorkshop;

struct ImageWriterOptions {
    int level = 1;                      // compression level for PNG (ignored for PAM)
    std::optional<ImageOffset> offset;  // PNG: written as an oFFs chunk (ignored for PAM)
    // PNG: the threads, compressors and buffers the image's bands are compressed
    // with while later rows arrive (null: each band on the writing thread, when
    // its last row is in, with the writer's own).
    BandWorkshop* workshop = nullptr;
    // PNG: told, from any thread, of each band compressed: its rows and deflate bytes.
    std::function<void(std::int64_t rows, std::int64_t bytes)> encoded;
    ImageColour colour;  // PNG: an iCCP or sRGB chunk (ignored for PAM)
};

// Writes to stream, which the caller owns.
std::unique_ptr<ImageWriter> MakeImageWriter(ImageFormat format, std::FILE* stream, const ImageWriterOptions& options);

// Whether this build can write the format, and the file name extension.
bool ImageFormatAvailable(ImageFormat format);
const char* ImageFormatExtension(ImageFormat format);

// Rejects, before any pixel is decoded, a type the file format cannot hold
// (CMYK in PNG); the reason in words, or nothing when it can.
std::optional<std::string> TypeUnwritable(ImageFormat format, std::int32_t pixelType);

}  // namespace psd30
