// A lean pixel receptor for the transfer benchmarks: it takes a fixed pixel type
// and copies each delivered row into an image held ready (touched once, reused
// by every transfer), so a transfer pays for one copy of its rows, as a host
// that keeps the image would, and no bookkeeping per row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/FixedTypeReceptor.h"
#include "host/KroInterfaces.h"

namespace bench {

class CopyingReceptor final : public FixedTypeReceptor {
public:
    explicit CopyingReceptor(std::int32_t pixelType) : FixedTypeReceptor(pixelType) {}

    KroResult KRO_CALL SetFormat(KroPixelFormat* format) override {
        if (!format || format->height < 0 || format->rowBytes < 0) return kKroErr_BadArgument;
        format_ = *format;
        const std::size_t bytes = static_cast<std::size_t>(format->height) * format->rowBytes;
        if (image_.size() < bytes) image_.resize(bytes, 1);  // touched now, not during the transfer
        rows_ = 0;
        return kKroOk;
    }
    KroResult KRO_CALL PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) override {
        if (row < 0 || row >= format_.height || rowBytes != format_.rowBytes) return kKroErr_BadArgument;
        std::memcpy(image_.data() + static_cast<std::size_t>(row) * rowBytes, address, rowBytes);
        ++rows_;
        return kKroOk;
    }
    KroResult KRO_CALL End() override { return rows_ == format_.height ? kKroOk : kKroErr_BadArgument; }

    const KroPixelFormat& Format() const { return format_; }
    std::uint64_t DeliveredBytes() const { return static_cast<std::uint64_t>(format_.height) * format_.rowBytes; }
    const std::vector<std::uint8_t>& Image() const { return image_; }

private:
    KroPixelFormat format_{};
    std::vector<std::uint8_t> image_;
    std::int32_t rows_ = 0;
};

}  // namespace bench
