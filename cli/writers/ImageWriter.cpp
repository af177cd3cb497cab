/*
 * Picks the writer for a file format and answers questions about formats: row size, availability,
 * extension and pixel types refused. PAM is always available, while PNG depends on the build.
 */
#include "cli/writers/ImageWriter.h"

#include "cli/writers/PamWriter.h"
#include "cli/writers/PngWriter.h"

namespace psd30 {

std::int64_t ExpectedRowBytes(const KroPixelFormat& format) {
    if (format.width < 0 || format.componentsPerPixel < 0) return -1;
    const std::int64_t width = format.width;
    // One-bit rows are padded to whole bytes: 9 pixels take (9 + 7) / 8 = 2.
    if (format.pixelType == kPixelType_Bits1) return (width + 7) / 8;
    // Two-byte samples: 100 pixels of 3 components make 600 bytes, against 300 for one-byte
    // samples.
    const std::int64_t sampleBytes = format.pixelType == kPixelType_RGB48 ? 2 : 1;
    return width * format.componentsPerPixel * sampleBytes;
}

std::unique_ptr<ImageWriter> MakeImageWriter(ImageFormat format, std::FILE* stream, const ImageWriterOptions& options) {
    switch (format) {
    case ImageFormat::Pam: return MakePamWriter(stream);
    case ImageFormat::Png: return MakePngWriter(stream, options);
    }
    // Reached only by a value outside the enum.
    return nullptr;
}

bool ImageFormatAvailable(ImageFormat format) { return format == ImageFormat::Pam || PngAvailable(); }

const char* ImageFormatExtension(ImageFormat format) { return format == ImageFormat::Png ? ".png" : ".pam"; }

std::optional<std::string> TypeUnwritable(ImageFormat format, std::int32_t pixelType) {
    if (format == ImageFormat::Png && pixelType == kPixelType_CMYK) {
        return "CMYK pixels (type 4) cannot be stored in PNG; use --format pam or another --type";
    }
    return std::nullopt;
}

}  // namespace psd30
