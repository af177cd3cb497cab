/*
 * Inflates a channel's zlib stream block by block and gives its rows back one at a time, front to
 * back. ReadRow drives it: the first call sets up the stream and buffers, a call that finds the
 * current block used up inflates the next, and each successful call delivers one row with its
 * prediction undone. Compressed bytes come from the source through Refill, never more than the
 * length given at construction. The first failure returned is kept and repeated by every later
 * call.
 */
#include "pixels/ZipRows.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Inflated bytes per block: enough rows to keep zlib in its fast loop, few
// enough to stay in the cache. A row longer than this is a block of its own.
constexpr std::size_t kBlockBytes = 128 * 1024;
// Compressed bytes asked of the source at a time.
constexpr std::size_t kInputBytes = 64 * 1024;

}  // namespace

struct ZipRowInflater::Stream {
    // Zeroed, so zlib uses its default allocators and avail_in starts at 0, which makes the first
    // pass of InflateUntilFull refill.
    z_stream z{};
    // Set only once inflateInit has succeeded, so that inflateEnd never runs on a stream that was
    // not set up.
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

// Thirteen 1-bit pixels take (13 + 7) / 8 = 2 bytes, ten 16-bit ones 20. A width of zero or less
// gives 0, which the inflater treats as rows that need no stream.
std::size_t ZipPackedRowBytes(const ZipChannelShape& shape) {
    if (shape.width <= 0) return 0;
    const auto width = static_cast<std::size_t>(shape.width);
    return shape.depth == 1 ? (width + 7) / 8 : width * static_cast<std::size_t>(shape.depth / 8);
}

// A running sum modulo 256, front to back because each step needs its left neighbour already
// restored: 250, 10, 1 becomes 250, 4, 5.
void UndoBytePrediction(std::uint8_t* row, std::size_t width) {
    for (std::size_t i = 1; i < width; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - 1]);
}

// Sums whole big-endian words, since a carry must pass from the low byte to the high one: 0x00FF,
// 0x0001 becomes 0x00FF, 0x0100.
void UndoWordPrediction(std::uint8_t* row, std::size_t width) {
    if (width == 0) return;
    unsigned previous = (unsigned{row[0]} << 8) | row[1];
    for (std::size_t i = 1; i < width; ++i) {
        std::uint8_t* word = row + 2 * i;
        previous = (previous + ((unsigned{word[0]} << 8) | word[1])) & 0xFFFFu;
        word[0] = static_cast<std::uint8_t>(previous >> 8);
        word[1] = static_cast<std::uint8_t>(previous);
    }
}

void UndoFloatPrediction(std::uint8_t* planes, std::size_t width, std::uint8_t* row) {
    // The sum runs on across the plane boundaries and changes planes in place. With width 2,
    // sample 0 is then bytes 0, 2, 4 and 6, so row must not overlap planes.
    UndoBytePrediction(planes, 4 * width);
    const std::uint8_t* first = planes;
    const std::uint8_t* second = planes + width;
    const std::uint8_t* third = planes + 2 * width;
    const std::uint8_t* fourth = planes + 3 * width;
    for (std::size_t i = 0; i < width; ++i) {
        row[4 * i] = first[i];
        row[4 * i + 1] = second[i];
        row[4 * i + 2] = third[i];
        row[4 * i + 3] = fourth[i];
    }
}

ZipRowInflater::ZipRowInflater(ByteSource& source, std::uint64_t sourceLength, const ZipChannelShape& shape)
    : source_(source),
      sourceLeft_(sourceLength),
      shape_(shape),
      rowBytes_(ZipPackedRowBytes(shape)),
      rowsLeftToInflate_(std::max<std::int64_t>(shape.rows, 0)) {}

ZipRowInflater::~ZipRowInflater() = default;

ZipResult ZipRowInflater::ReadRow(std::uint8_t* row) {
    if (state_ != ZipResult::Ok) return state_;
    if (!stream_) state_ = Start();
    // A failure held back by InflateBlock comes out here, once the whole rows before it are used
    // up.
    if (state_ == ZipResult::Ok && nextRow_ == blockRows_) state_ = pendingFailure_ != ZipResult::Ok ? pendingFailure_ : InflateBlock();
    if (state_ != ZipResult::Ok) return state_;
    HandOut(row);
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::Start() {
    if (shape_.predicted && shape_.depth == 1) return ZipResult::Unsupported;
    stream_.reset(new (std::nothrow) Stream);
    if (!stream_) return ZipResult::OutOfMemory;
    if (rowBytes_ == 0) return ZipResult::Ok;  // rows of nothing need no stream
    const int opened = inflateInit(&stream_->z);
    if (opened != Z_OK) return opened == Z_MEM_ERROR ? ZipResult::OutOfMemory : ZipResult::ReadFailed;
    stream_->open = true;

    rowsPerBlock_ = std::max<std::size_t>(1, kBlockBytes / rowBytes_);
    // A channel shorter than a block gets a smaller buffer: 3000-byte rows allow 43 per block, but
    // 10 rows need only 30000 bytes. InflateBlock never asks for more, as the rows left only go
    // down.
    const auto blockRows = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rowsPerBlock_), std::max<std::int64_t>(rowsLeftToInflate_, 1)));
    block_.reset(new (std::nothrow) std::uint8_t[blockRows * rowBytes_]);
    inputCapacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, std::max<std::uint64_t>(sourceLeft_, 1)));
    input_.reset(new (std::nothrow) std::uint8_t[inputCapacity_]);
    return block_ && input_ ? ZipResult::Ok : ZipResult::OutOfMemory;
}

// Call only when avail_in is 0, as it overwrites the input buffer.
ZipResult ZipRowInflater::Refill() {
    const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(inputCapacity_, sourceLeft_));
    if (ask == 0) return ZipResult::ReadFailed;  // the stream needs bytes past the channel's data
    const ByteSource::Result read = source_.Read(input_.get(), ask);
    // An empty read counts as failure, or the inflate loop could spin; a count above ask would
    // wrap sourceLeft_.
    if (read.status != ByteSource::Status::Ok || read.count == 0 || read.count > ask) return ZipResult::ReadFailed;
    sourceLeft_ -= read.count;
    stream_->z.next_in = input_.get();
    stream_->z.avail_in = static_cast<uInt>(read.count);
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::InflateBlock() {
    if (rowBytes_ == 0) {
        if (rowsLeftToInflate_ == 0) return ZipResult::ReadFailed;
        --rowsLeftToInflate_;
        blockRows_ = 1;
        nextRow_ = 0;
        return ZipResult::Ok;
    }
    if (rowsLeftToInflate_ == 0) return ZipResult::ReadFailed;
    const auto rows = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rowsPerBlock_), rowsLeftToInflate_));
    z_stream& z = stream_->z;
    z.next_out = block_.get();
    z.avail_out = static_cast<uInt>(rows * rowBytes_);
    const ZipResult inflated = InflateUntilFull();
    // Division drops a partly filled row: 9500 bytes of 3000-byte rows count as 3.
    const std::size_t rowsDone = (rows * rowBytes_ - z.avail_out) / rowBytes_;
    if (inflated != ZipResult::Ok && rowsDone == 0) return inflated;
    // Rows inflated whole before a failure are still handed out; the
    // failure comes with the first row after them.
    pendingFailure_ = inflated;
    rowsLeftToInflate_ -= static_cast<std::int64_t>(rowsDone);
    blockRows_ = rowsDone;
    nextRow_ = 0;
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::InflateUntilFull() {
    z_stream& z = stream_->z;
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            if (const ZipResult refilled = Refill(); refilled != ZipResult::Ok) return refilled;
        }
        const int inflated = inflate(&z, Z_NO_FLUSH);
        // Once the rows are out, whatever zlib made of later bytes (the check
        // value, say) does not count.
        if (z.avail_out == 0) break;
        if (inflated == Z_MEM_ERROR) return ZipResult::OutOfMemory;
        // A stream that ends before the rows do is short; anything but
        // progress is a stream that is not the rows' zlib stream.
        if (inflated == Z_STREAM_END) return ZipResult::ReadFailed;
        // Z_BUF_ERROR with no input left only means zlib wants more, which the next pass fetches.
        if (inflated != Z_OK && !(inflated == Z_BUF_ERROR && z.avail_in == 0)) return ZipResult::ReadFailed;
    }
    return ZipResult::Ok;
}

// Prediction is undone inside the block, so a row can be handed out only once.
void ZipRowInflater::HandOut(std::uint8_t* row) {
    if (rowBytes_ == 0) {
        ++nextRow_;
        return;
    }
    std::uint8_t* inflated = block_.get() + nextRow_ * rowBytes_;
    ++nextRow_;
    const auto width = static_cast<std::size_t>(shape_.width);
    if (shape_.predicted && shape_.depth == 32) {
        UndoFloatPrediction(inflated, width, row);
        return;
    }
    if (shape_.predicted) {
        if (shape_.depth == 8) UndoBytePrediction(inflated, width);
        if (shape_.depth == 16) UndoWordPrediction(inflated, width);
    }
    std::memcpy(row, inflated, rowBytes_);
}
