// A ByteSource over bytes in memory, for the programs that drive the ZIP row
// inflater directly (benchmarks, fuzzing).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "pixels/ZipRows.h"

namespace psdtest {

class SpanByteSource final : public ByteSource {
public:
    explicit SpanByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    Result Read(std::uint8_t* into, std::size_t count) override {
        const std::size_t n = std::min(count, bytes_.size() - at_);
        if (n > 0) std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        return {Status::Ok, n};
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace psdtest
