#include "cli/writers/PamWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace psd30 {
namespace {

const char* TupleType(std::int32_t pixelType, std::int32_t components) {
    switch (pixelType) {
    case kPixelType_RGB24: return "RGB";
    case kPixelType_RGBA32: return "RGB_ALPHA";
    case kPixelType_Indexed8: return "INDEXED";
    case kPixelType_IndexedAlpha: return "INDEXED_ALPHA";
    case kPixelType_CMYK: return components > 4 ? "CMYK_ALPHA" : "CMYK";
    case kPixelType_RGB48: return components > 3 ? "RGB_ALPHA" : "RGB";
    case kPixelType_Bits1: return "BLACKANDWHITE";
    default: return nullptr;
    }
}

class PamWriter final : public ImageWriter {
public:
    explicit PamWriter(std::FILE* stream) : stream_(stream) {}

    bool Start(const KroPixelFormat& format, std::string& error) override {
        format_ = format;
        if (format.width <= 0 || format.height <= 0 || ExpectedRowBytes(format) != format.rowBytes) {
            error = "rows of " + std::to_string(format.rowBytes) + " bytes do not fit the format";
            return false;
        }
        bits_ = format.pixelType == kPixelType_Bits1;
        const int depth = bits_ ? 1 : format.componentsPerPixel;
        const unsigned maxval = bits_ ? 1 : format.pixelType == kPixelType_RGB48 ? 65535 : 255;
        if (depth <= 0) {
            error = "an image without components cannot be written";
            return false;
        }
        std::string header = "P7\nWIDTH " + std::to_string(format.width) + "\nHEIGHT " + std::to_string(format.height) +
                             "\nDEPTH " + std::to_string(depth) + "\nMAXVAL " + std::to_string(maxval) + "\n";
        if (const char* tuple = TupleType(format.pixelType, format.componentsPerPixel)) {
            header += std::string("TUPLTYPE ") + tuple + "\n";
        }
        header += "ENDHDR\n";
        scratch_.resize(bits_ ? static_cast<std::size_t>(format.width) : static_cast<std::size_t>(format.rowBytes));
        return Put(header.data(), header.size(), error);
    }

    bool WriteRow(const std::uint8_t* row, std::string& error) override {
        const std::size_t bytes = static_cast<std::size_t>(format_.rowBytes);
        if (bits_) {
            // A set bit is black, which BLACKANDWHITE writes as 0.
            for (std::int32_t x = 0; x < format_.width; ++x) {
                scratch_[static_cast<std::size_t>(x)] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1;
            }
            return Put(scratch_.data(), scratch_.size(), error);
        }
        if (format_.pixelType == kPixelType_RGB48) {
            // The module hands 16-bit samples in the machine's order; PAM wants them big-endian.
            for (std::size_t i = 0; i + 1 < bytes; i += 2) {
                std::uint16_t sample;
                std::memcpy(&sample, row + i, 2);
                scratch_[i] = static_cast<std::uint8_t>(sample >> 8);
                scratch_[i + 1] = static_cast<std::uint8_t>(sample & 0xFF);
            }
            return Put(scratch_.data(), bytes, error);
        }
        return Put(row, bytes, error);
    }

    bool Finish(std::string&) override { return true; }

private:
    bool Put(const void* data, std::size_t size, std::string& error) {
        if (size != 0 && std::fwrite(data, 1, size, stream_) != size) {
            error = "write failed";
            return false;
        }
        return true;
    }

    std::FILE* stream_;
    KroPixelFormat format_{};
    bool bits_ = false;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<ImageWriter> MakePamWriter(std::FILE* stream) { return std::make_unique<PamWriter>(stream); }

}  // namespace psd30
