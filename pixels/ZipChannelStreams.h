// One row reader per channel of a ZIP composite, whose one zlib stream holds
// every channel's rows one channel after another: a first pass over the
// stream finds where each channel's inflation can resume (a deflate block
// boundary, its bit, its 32 KiB window), and each reader resumes there, so
// the channels are read side by side, a band at a time, in bounded memory
// (a window a channel, nothing of a channel buffered whole).
#pragma once

#include <cstdint>
#include <memory>

#include "pixels/RawInflater.h"
#include "pixels/RowDecoder.h"

// readers[k] (k < channelCount) hands out channel k's rows from its first;
// `shared` describes the whole stream (rows = rowsPerChannel × channelCount),
// its `handles` give every work block. Only memory fails here
// (kKroErr_OutOfMemory); a stream damaged or short before a channel's start
// leaves that channel's reader failing at its first row (kKroErr_ReadFailed),
// as a read from the start would.
KroResult OpenZipChannelStreams(const StreamedChannel& shared, bool predicted, std::int32_t channelCount,
                                std::int64_t rowsPerChannel, std::unique_ptr<StreamedRows>* readers,
                                InflaterBackend backend = ModuleInflaterBackend());
