// OpenZipChannelStreams: one reader per channel of a composite's one ZIP
// stream, each resumed where its channel begins, read side by side a band at
// a time, against a plain read of the stream from its start: the same rows
// (plain and predicted, 8, 16 and 32 bits, channels much larger than a band),
// the same failures where the stream is damaged or short, memory bounded by a
// window a channel, and every work block from the host.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentStream.h"
#include "hostkit/Accounting.h"
#include "hostkit/Handles.h"
#include "hostkit/Stream.h"
#include "pixels/ZipChannelStreams.h"
#include "pixels/ZipRows.h"
#include "tests/support/SpanByteSource.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Composite {
    std::int32_t width = 0;
    std::int32_t depth = 8;
    std::int64_t rowsPerChannel = 0;
    std::int32_t channels = 0;
    bool predicted = false;
};

// Rows like a photograph's: a random walk along each row, so that the stream
// has many blocks of every kind of match.
Bytes PhotoRows(std::size_t bytes, std::uint32_t seed) {
    Bytes out(bytes);
    std::uint32_t random = seed;
    int value = 128;
    for (std::size_t i = 0; i < bytes; ++i) {
        random = random * 1103515245u + 12345u;
        value = std::clamp(value + static_cast<int>((random >> 16) % 9) - 4, 0, 255);
        out[i] = static_cast<std::uint8_t>(value);
    }
    return out;
}

// How the writer cut its stream into deflate blocks.
enum class Blocks { Dynamic, Stored, Fixed, EndedEveryRow };

// The zlib stream of the rows; EndedEveryRow ends a block after each row of
// rowBytes (Z_BLOCK), so that boundaries fall at every bit of a byte.
Bytes Compress(const Bytes& raw, Blocks blocks = Blocks::Dynamic, std::size_t rowBytes = 0) {
    z_stream z{};
    const int level = blocks == Blocks::Stored ? 0 : 6;
    const int strategy = blocks == Blocks::Fixed ? Z_FIXED : Z_DEFAULT_STRATEGY;
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(compressBound(static_cast<uLong>(raw.size())) + raw.size() / 4 + 1024);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const std::size_t step = blocks == Blocks::EndedEveryRow ? rowBytes : raw.size();
    for (std::size_t at = 0; at < raw.size(); at += step) {
        z.next_in = const_cast<std::uint8_t*>(raw.data() + at);
        z.avail_in = static_cast<uInt>(std::min(step, raw.size() - at));
        EXPECT_EQ(deflate(&z, at + step >= raw.size() ? Z_FINISH : Z_BLOCK), at + step >= raw.size() ? Z_STREAM_END : Z_OK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

ZipChannelShape ShapeOf(const Composite& c, std::int64_t rows) {
    return ZipChannelShape{c.width, c.depth, rows, c.predicted};
}

// What a reader gave: a result per row asked, the rows while Ok.
struct ChannelRead {
    std::vector<KroResult> results;
    Bytes rows;
};

// The plain read: every channel's rows from the stream's start, cut into channels.
std::vector<ChannelRead> ReadFrontToBack(const Composite& c, const Bytes& stream) {
    hostkit::Handles handles;
    psdtest::SpanByteSource source(stream);
    ZipRowInflater inflater(source, stream.size(), ShapeOf(c, c.rowsPerChannel * c.channels),
                            ZipWork{&handles, InflaterBackend::Zlib});
    std::vector<ChannelRead> out(static_cast<std::size_t>(c.channels));
    Bytes row(inflater.RowBytes());
    for (ChannelRead& channel : out) {
        for (std::int64_t r = 0; r < c.rowsPerChannel; ++r) {
            const ZipResult result = inflater.ReadRow(row.data());
            channel.results.push_back(result == ZipResult::Ok ? kKroOk : kKroErr_ReadFailed);
            if (result == ZipResult::Ok) channel.rows.insert(channel.rows.end(), row.begin(), row.end());
        }
    }
    return out;
}

// The stream as a document stream, and one reader per channel over it.
class ChannelStreams {
public:
    ChannelStreams(const Bytes& stream, const Composite& c, InflaterBackend backend, hostkit::Handles& handles)
        : composite_(c),
          stream_(hostkit::Stream::Create(hostkit::Accounting::Make(), hostkit::MemoryBacking(stream, nullptr))),
          document_(DocumentStream::Borrowing(stream_)),
          readers_(static_cast<std::size_t>(c.channels)) {
        EXPECT_EQ(stream_->Open(0, 1), kKroOk);
        StreamedChannel shared;
        shared.stream = &document_;
        shared.position = 0;
        shared.length = stream.size();
        shared.width = c.width;
        shared.depth = static_cast<std::int16_t>(c.depth);
        shared.rows = c.rowsPerChannel * c.channels;
        shared.handles = &handles;
        opened = OpenZipChannelStreams(shared, c.predicted, c.channels, c.rowsPerChannel, readers_.data(), backend);
    }
    ~ChannelStreams() {
        readers_.clear();
        stream_->Close();
        stream_->Release();
    }

    // Every channel's rows, `band` rows of each channel in turn, as a band
    // loop asks for them.
    std::vector<ChannelRead> ReadInBands(std::int64_t band) {
        std::vector<ChannelRead> out(readers_.size());
        Bytes row(ZipPackedRowBytes(ShapeOf(composite_, 1)));
        for (std::int64_t y0 = 0; y0 < composite_.rowsPerChannel; y0 += band) {
            for (std::size_t k = 0; k < readers_.size(); ++k) {
                for (std::int64_t y = y0; y < std::min(y0 + band, composite_.rowsPerChannel); ++y) {
                    const KroResult result = readers_[k]->NextRow(row.data());
                    out[k].results.push_back(result);
                    if (result == kKroOk) out[k].rows.insert(out[k].rows.end(), row.begin(), row.end());
                }
            }
        }
        return out;
    }

    KroResult opened = kKroOk;

private:
    Composite composite_;
    hostkit::Stream* stream_;
    DocumentStream document_;
    std::vector<std::unique_ptr<StreamedRows>> readers_;
};

std::vector<InflaterBackend> Backends() {
    std::vector<InflaterBackend> out = {InflaterBackend::Zlib};
    if (HasInflaterBackend(InflaterBackend::Isal)) out.push_back(InflaterBackend::Isal);
    return out;
}

// The writer's side of prediction (rows of bytes, words or float planes).
Bytes Predict(const Bytes& rows, const Composite& c) {
    const std::size_t rowBytes = ZipPackedRowBytes(ShapeOf(c, 1));
    const auto width = static_cast<std::size_t>(c.width);
    Bytes out(rows.size());
    for (std::size_t at = 0; at < rows.size(); at += rowBytes) {
        const std::uint8_t* in = rows.data() + at;
        std::uint8_t* coded = out.data() + at;
        if (c.depth == 16) {
            unsigned previous = 0;
            for (std::size_t i = 0; i < width; ++i) {
                const unsigned v = (unsigned{in[2 * i]} << 8) | in[2 * i + 1];
                const unsigned delta = (v - previous) & 0xFFFFu;
                coded[2 * i] = static_cast<std::uint8_t>(delta >> 8);
                coded[2 * i + 1] = static_cast<std::uint8_t>(delta);
                previous = v;
            }
            continue;
        }
        Bytes planes(in, in + rowBytes);
        if (c.depth == 32) {
            for (std::size_t i = 0; i < width; ++i)
                for (std::size_t b = 0; b < 4; ++b) planes[b * width + i] = in[4 * i + b];
        }
        std::uint8_t previous = 0;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            coded[i] = static_cast<std::uint8_t>(planes[i] - previous);
            previous = planes[i];
        }
    }
    return out;
}

struct CompositeCase {
    std::string name;
    Composite composite;
    Blocks blocks = Blocks::Dynamic;
};

class ZipChannelStreamsRows : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(ZipChannelStreamsRows, AreThoseOfAReadFromTheStart) {
    const Composite& c = GetParam().composite;
    const std::size_t channelBytes = ZipPackedRowBytes(ShapeOf(c, 1)) * static_cast<std::size_t>(c.rowsPerChannel);
    const Bytes rows = PhotoRows(channelBytes * static_cast<std::size_t>(c.channels), 7);
    const Bytes stream = Compress(c.predicted ? Predict(rows, c) : rows, GetParam().blocks, ZipPackedRowBytes(ShapeOf(c, 1)));
    for (const InflaterBackend backend : Backends()) {
        SCOPED_TRACE(backend == InflaterBackend::Isal ? "isal" : "zlib");
        hostkit::Handles handles;
        {
            ChannelStreams streams(stream, c, backend, handles);
            ASSERT_EQ(streams.opened, kKroOk);
            const std::vector<ChannelRead> read = streams.ReadInBands(50);
            for (std::int32_t k = 0; k < c.channels; ++k) {
                SCOPED_TRACE("channel " + std::to_string(k));
                EXPECT_EQ(std::count(read[k].results.begin(), read[k].results.end(), kKroOk), c.rowsPerChannel);
                EXPECT_TRUE(std::equal(read[k].rows.begin(), read[k].rows.end(), rows.begin() + k * channelBytes));
                EXPECT_EQ(read[k].rows.size(), channelBytes);
            }
            // A window and a reader's blocks a channel, never a channel's rows.
            EXPECT_LT(handles.PeakBytes(), static_cast<std::uint64_t>(c.channels) * 400 * 1024);
            EXPECT_LT(handles.PeakBytes(), channelBytes);
        }
        EXPECT_EQ(handles.LiveHandles(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Composites, ZipChannelStreamsRows,
    ::testing::Values(CompositeCase{"rgb16", Composite{1000, 16, 1200, 3, false}},
                      CompositeCase{"cmyk8_predicted", Composite{1500, 8, 1100, 4, true}},
                      CompositeCase{"rgb16_predicted", Composite{900, 16, 1000, 3, true}},
                      CompositeCase{"gray32_predicted_with_alpha", Composite{700, 32, 700, 2, true}},
                      CompositeCase{"stored_blocks", Composite{1000, 8, 600, 3, false}, Blocks::Stored},
                      CompositeCase{"fixed_blocks", Composite{1000, 16, 500, 3, true}, Blocks::Fixed},
                      CompositeCase{"a_block_every_row", Composite{1001, 8, 1200, 4, true}, Blocks::EndedEveryRow}),
    [](const auto& info) { return info.param.name; });

// Damage in the second channel's data, or a stream cut short there: each
// reader fails where the plain read fails within its channel, the readers
// after it at their first row, and hands out the same rows before.
TEST(ZipChannelStreams, DamagedOrShortStreamsFailAsAReadFromTheStart) {
    const Composite c{800, 8, 900, 3, false};
    const Bytes valid = Compress(PhotoRows(800 * 900 * 3, 3));
    std::vector<Bytes> damaged;
    for (const double at : {0.45, 0.5, 0.55}) {
        Bytes flipped = valid;
        const auto from = static_cast<std::ptrdiff_t>(static_cast<double>(valid.size()) * at);
        std::fill(flipped.begin() + from, flipped.begin() + from + 24, 0xFF);
        damaged.push_back(flipped);
        damaged.emplace_back(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(valid.size()) * at));
    }
    int shown = 0;
    for (const Bytes& stream : damaged) {
        const std::vector<ChannelRead> expected = ReadFrontToBack(c, stream);
        if (expected.back().results.back() == kKroOk) continue;  // a flip that decodes to other rows
        ++shown;
        for (const InflaterBackend backend : Backends()) {
            SCOPED_TRACE(backend == InflaterBackend::Isal ? "isal" : "zlib");
            hostkit::Handles handles;
            {
                ChannelStreams streams(stream, c, backend, handles);
                ASSERT_EQ(streams.opened, kKroOk);
                const std::vector<ChannelRead> read = streams.ReadInBands(64);
                for (std::int32_t k = 0; k < c.channels; ++k) {
                    SCOPED_TRACE("channel " + std::to_string(k));
                    const auto okRows = std::count(expected[k].results.begin(), expected[k].results.end(), kKroOk);
                    EXPECT_EQ(std::count(read[k].results.begin(), read[k].results.end(), kKroOk), okRows);
                    EXPECT_EQ(read[k].rows, expected[k].rows);
                    if (okRows < c.rowsPerChannel) {
                        EXPECT_EQ(read[k].results[static_cast<std::size_t>(okRows)], kKroErr_ReadFailed);
                    }
                }
            }
            EXPECT_EQ(handles.LiveHandles(), 0);
        }
    }
    EXPECT_GE(shown, 4);  // the three cuts and damage that shows
}

// A stream whose last block ends where a channel begins holds nothing of it:
// what follows (the check value, anything) is not deflate data to resume in.
TEST(ZipChannelStreams, AChannelPastTheStreamsEndFailsAtItsFirstRow) {
    const Composite c{500, 8, 300, 3, false};
    Bytes stream = Compress(PhotoRows(500 * 300 * 2, 9));  // two channels' rows of three
    stream.insert(stream.end(), 200, 0x55);
    for (const InflaterBackend backend : Backends()) {
        hostkit::Handles handles;
        ChannelStreams streams(stream, c, backend, handles);
        ASSERT_EQ(streams.opened, kKroOk);
        const std::vector<ChannelRead> read = streams.ReadInBands(100);
        EXPECT_EQ(std::count(read[0].results.begin(), read[0].results.end(), kKroOk), 300);
        EXPECT_EQ(std::count(read[1].results.begin(), read[1].results.end(), kKroOk), 300);
        EXPECT_EQ(read[2].results.front(), kKroErr_ReadFailed);
        EXPECT_EQ(std::count(read[2].results.begin(), read[2].results.end(), kKroOk), 0);
    }
}

// Refusing each host block in turn (the walk's and every reader's): the open
// or some row is OutOfMemory, nothing else, and nothing is left behind.
TEST(ZipChannelStreams, EachRefusedWorkBlockIsOutOfMemory) {
    const Composite c{300, 16, 200, 3, true};
    const Composite plain = c;
    const Bytes stream = Compress(Predict(PhotoRows(600 * 200 * 3, 5), plain));
    for (const InflaterBackend backend : Backends()) {
        SCOPED_TRACE(backend == InflaterBackend::Isal ? "isal" : "zlib");
        std::int64_t requests = 0;
        {
            hostkit::Handles handles;
            {
                ChannelStreams streams(stream, c, backend, handles);
                ASSERT_EQ(streams.opened, kKroOk);
                streams.ReadInBands(16);
            }
            requests = handles.Requests();
        }
        for (std::int64_t k = 1; k <= requests; ++k) {
            SCOPED_TRACE("request " + std::to_string(k));
            hostkit::Handles handles;
            handles.FailRequest(static_cast<std::uint64_t>(k));
            {
                ChannelStreams streams(stream, c, backend, handles);
                if (streams.opened == kKroOk) {
                    bool refused = false;
                    for (const ChannelRead& read : streams.ReadInBands(16)) {
                        for (const KroResult result : read.results) {
                            EXPECT_TRUE(result == kKroOk || result == kKroErr_OutOfMemory);
                            refused = refused || result == kKroErr_OutOfMemory;
                        }
                    }
                    EXPECT_TRUE(refused);
                } else {
                    EXPECT_EQ(streams.opened, kKroErr_OutOfMemory);
                }
            }
            EXPECT_EQ(handles.LiveHandles(), 0);
        }
    }
}

}  // namespace
