// The ISA-L backend: its whole state (window and tables included) is one
// host block, and it allocates nothing else.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>

#include "pixels/InflaterBackends.h"

namespace {

std::uint32_t IsalSize(std::size_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

class IsalRawInflater final : public RawInflater {
public:
    IsalRawInflater() {
        isal_inflate_init(&state_);
        state_.crc_flag = ISAL_DEFLATE;
    }

    InflateStatus Inflate(InflateIo& io) override {
        state_.next_in = const_cast<std::uint8_t*>(io.in);
        state_.avail_in = IsalSize(io.inBytes);
        state_.next_out = io.out;
        state_.avail_out = IsalSize(io.outBytes);
        const int result = isal_inflate(&state_);
        io.inBytes -= static_cast<std::size_t>(state_.next_in - io.in);
        io.in = state_.next_in;
        io.outBytes -= static_cast<std::size_t>(state_.next_out - io.out);
        io.out = state_.next_out;
        if (result < 0) return InflateStatus::Damaged;
        return state_.block_state == ISAL_BLOCK_FINISH ? InflateStatus::StreamEnd : InflateStatus::Ok;
    }

    InflateStatus Resume(const std::uint8_t* window, std::size_t windowBytes, int bits, std::uint8_t bitValue) override {
        if (windowBytes > 0 &&
            isal_inflate_set_dict(&state_, const_cast<std::uint8_t*>(window), IsalSize(windowBytes)) != COMP_OK)
            return InflateStatus::Damaged;
        // The bits of the boundary's byte not yet taken are ISA-L's bit
        // buffer, read from its low end as zlib's is.
        state_.read_in = bitValue & ((1u << bits) - 1u);
        state_.read_in_length = bits;
        return InflateStatus::Ok;
    }

private:
    inflate_state state_;
};

}  // namespace

RawInflater* MakeIsalRawInflater(IKroHandles*, PlacedObject<RawInflater>& holder) {
    return holder.Make<IsalRawInflater>();
}
