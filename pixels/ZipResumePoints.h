// Where inflation can start again inside one zlib stream that holds several
// channels' rows one channel after another (a ZIP composite): for each
// channel after the first, the deflate block boundary at or before its first
// byte, found by one pass over the stream that keeps only the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/HostHandle.h"
#include "host/KroInterfaces.h"
#include "pixels/ZipRows.h"

// One channel's start: the source's byte from which to feed the inflater,
// primed by point (its window in `window`, a block of its own).
struct ChannelResume {
    bool reached = false;       // false: the stream failed before the channel began
    std::uint64_t offset = 0;   // from the stream's first byte (its zlib header)
    ZipResumePoint point;
    HostHandle window;

    explicit ChannelResume(IKroHandles* handles) : window(handles) {}
};

// Walks the stream (at most `length` bytes from `source`) up to the last
// channel's first byte and fills resumes[1 .. channelCount - 1] (resumes[0]
// is the stream's start and is left as it is). Channels of `channelBytes`
// inflated bytes each. Damaged or short data leaves the channels after it
// unreached; only memory fails this (ZipResult::OutOfMemory).
ZipResult FindChannelResumes(ByteSource& source, std::uint64_t length, std::uint64_t channelBytes,
                             std::int32_t channelCount, IKroHandles* handles, ChannelResume* resumes);
