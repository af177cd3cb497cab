// The zlib backend: a raw inflater whose every allocation is a host block.
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "pixels/RawInflater.h"
#include "pixels/InflaterBackends.h"
#include "pixels/ZlibHostMemory.h"

namespace {

voidpf AllocateForZlib(voidpf handles, uInt items, uInt size) {
    // Tests the product by division, since the multiplication itself could wrap: with a 32-bit
    // size_t, 65536 items of 65536 bytes would come out as 0. Z_NULL makes zlib report
    // Z_MEM_ERROR.
    if (size != 0 && items > std::numeric_limits<std::size_t>::max() / size) return Z_NULL;
    return AllocateWorkBlock(static_cast<IKroHandles*>(handles), std::size_t{items} * size);
}

void FreeForZlib(voidpf handles, voidpf block) { FreeWorkBlock(static_cast<IKroHandles*>(handles), block); }

// zlib counts its buffers in uInt: larger spans are given in parts.
uInt ZlibSize(std::size_t bytes) {
    return static_cast<uInt>(std::min<std::size_t>(bytes, std::numeric_limits<uInt>::max()));
}

// zlib's state keeps a pointer back to z_, so the object must stay at one address from Open to
// destruction.
class ZlibRawInflater final : public RawInflater {
public:
    explicit ZlibRawInflater(IKroHandles* handles) { UseHandlesForZlib(z_, handles); }
    ~ZlibRawInflater() override {
        if (open_) inflateEnd(&z_);
    }

    bool Open() {
        // Negative window bits select raw deflate, with no zlib header or check value. open_ keeps
        // inflateEnd off a stream whose init failed.
        open_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
        return open_;
    }

    InflateStatus Inflate(InflateIo& io) override {
        z_.next_in = const_cast<Bytef*>(io.in);
        z_.avail_in = ZlibSize(io.inBytes);
        z_.next_out = io.out;
        z_.avail_out = ZlibSize(io.outBytes);
        const int result = inflate(&z_, Z_NO_FLUSH);
        // Progress is measured by pointer movement because avail_in may have been capped below
        // inBytes. With 100 bytes given and 40 used, 60 remain; io.in may move only after the
        // subtraction.
        io.inBytes -= static_cast<std::size_t>(z_.next_in - io.in);
        io.in = z_.next_in;
        io.outBytes -= static_cast<std::size_t>(z_.next_out - io.out);
        io.out = z_.next_out;
        return ZlibStatus(result);
    }

    InflateStatus Resume(const std::uint8_t* window, std::size_t windowBytes, int bits, std::uint8_t bitValue) override {
        if (windowBytes > 0 && inflateSetDictionary(&z_, window, ZlibSize(windowBytes)) != Z_OK) return InflateStatus::OutOfMemory;
        // Primed bits are consumed ahead of the next input byte: with bits at 3, the low three
        // bits of bitValue come first.
        if (bits > 0 && inflatePrime(&z_, bits, bitValue) != Z_OK) return InflateStatus::Damaged;
        return InflateStatus::Ok;
    }

private:
    z_stream z_{};
    bool open_ = false;
};

}  // namespace

void UseHandlesForZlib(z_stream& z, IKroHandles* handles) {
    z.zalloc = AllocateForZlib;
    z.zfree = FreeForZlib;
    z.opaque = handles;
}

InflateStatus ZlibStatus(int result) {
    switch (result) {
    case Z_OK:
    case Z_BUF_ERROR: return InflateStatus::Ok;  // no progress possible without more input or room
    case Z_STREAM_END: return InflateStatus::StreamEnd;
    case Z_MEM_ERROR: return InflateStatus::OutOfMemory;
    // Z_DATA_ERROR ends here, and so does Z_NEED_DICT.
    default: return InflateStatus::Damaged;
    }
}

RawInflater* MakeZlibRawInflater(IKroHandles* handles, PlacedObject<RawInflater>& holder) {
    auto* inflater = static_cast<ZlibRawInflater*>(holder.Make<ZlibRawInflater>(handles));
    // An inflater whose Open failed is dropped from the holder instead of being handed out
    // unusable.
    if (inflater && !inflater->Open()) holder.Reset();
    return holder.get();
}
