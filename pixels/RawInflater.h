// Inflation of raw deflate data (no zlib header, no check value) behind one
// small interface, with two libraries behind it: ISA-L, the faster, and zlib,
// which every platform has. Each keeps its state and window in host blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/KroInterfaces.h"
#include "pixels/WorkBlocks.h"

enum class InflaterBackend : std::uint8_t { Zlib, Isal };

// The backend the modules inflate with (the build's choice).
InflaterBackend ModuleInflaterBackend();
// Whether this build has the backend at all.
bool HasInflaterBackend(InflaterBackend backend);

enum class InflateStatus : std::uint8_t {
    Ok,           // progress, or waiting for input or output space
    StreamEnd,    // the final block has ended: nothing more will come out
    Damaged,      // the data is not deflate data
    OutOfMemory,  // the library's state could not be had
};

// What one call works on; advanced past what it took and gave.
struct InflateIo {
    const std::uint8_t* in = nullptr;
    std::size_t inBytes = 0;
    std::uint8_t* out = nullptr;
    std::size_t outBytes = 0;
};

class RawInflater {
public:
    virtual ~RawInflater() = default;
    // Inflates as much of io.in into io.out as both allow. After anything but
    // Ok the inflater is not called again.
    virtual InflateStatus Inflate(InflateIo& io) = 0;
    // Prepares a start in the middle of a stream, at a block boundary: the
    // `window` (up to 32 KiB) is what came out before it, and the boundary
    // lies `bits` (0-7) bits before the next input byte, those bits being
    // the low bits of `bitValue`. Called before any Inflate.
    virtual InflateStatus Resume(const std::uint8_t* window, std::size_t windowBytes, int bits,
                                 std::uint8_t bitValue) = 0;
};

// A raw inflater of the backend placed in `holder`, its work memory from
// `handles`; null when memory is refused or the build lacks the backend.
RawInflater* MakeRawInflater(InflaterBackend backend, IKroHandles* handles, PlacedObject<RawInflater>& holder);
