#include "pixels/ZipRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Inflated bytes per block: enough rows to keep either library in its fast
// loop (larger blocks measured no faster), few enough to stay in the cache
// and to keep a composite's 56 channel readers small. A row longer than this
// is a block of its own.
constexpr std::size_t kBlockBytes = 32 * 1024;
// Compressed bytes asked of the source at a time.
constexpr std::size_t kInputBytes = 16 * 1024;

ZipResult FromInflateStatus(InflateStatus status) {
    return status == InflateStatus::OutOfMemory ? ZipResult::OutOfMemory : ZipResult::ReadFailed;
}

}  // namespace

bool IsRowStreamHeader(std::uint8_t cmf, std::uint8_t flg) {
    constexpr unsigned kDeflate = 8, kLargestWindowCode = 7, kPresetDictionary = 0x20;
    return (unsigned{cmf} * 256u + flg) % 31u == 0 && (cmf & 0x0Fu) == kDeflate && (cmf >> 4) <= kLargestWindowCode &&
           (flg & kPresetDictionary) == 0;
}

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

ZipRowInflater::ZipRowInflater(ByteSource& source, std::uint64_t sourceLength, const ZipChannelShape& shape,
                               const ZipWork& work)
    : source_(source),
      sourceLength_(sourceLength),
      sourceLeft_(sourceLength),
      shape_(shape),
      work_(work),
      rowBytes_(ZipPackedRowBytes(shape)),
      rowsLeftToInflate_(std::max<std::int64_t>(shape.rows, 0)),
      inflater_(work.handles),
      input_(work.handles),
      block_(work.handles) {}

ZipRowInflater::~ZipRowInflater() = default;

ZipResult ZipRowInflater::ReadRow(std::uint8_t* row) {
    if (state_ != ZipResult::Ok) return state_;
    if (!started_) {
        started_ = true;
        state_ = Start();
    }
    if (state_ == ZipResult::Ok && nextRow_ == blockRows_) state_ = pendingFailure_ != ZipResult::Ok ? pendingFailure_ : InflateBlock();
    if (state_ != ZipResult::Ok) return state_;
    HandOut(row);
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::Start() {
    if (shape_.predicted && shape_.depth == 1) return ZipResult::Unsupported;
    if (rowBytes_ == 0) return ZipResult::Ok;  // rows of nothing need no stream
    if (const ZipResult made = MakeWorkMemory(); made != ZipResult::Ok) return made;
    return resumed_ ? Resume() : ReadHeader();
}

ZipResult ZipRowInflater::MakeWorkMemory() {
    if (!MakeRawInflater(work_.backend, work_.handles, inflater_)) return ZipResult::OutOfMemory;
    rowsPerBlock_ = std::max<std::size_t>(1, kBlockBytes / rowBytes_);
    const auto blockRows = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rowsPerBlock_), std::max<std::int64_t>(rowsLeftToInflate_, 1)));
    inputCapacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, std::max<std::uint64_t>(sourceLeft_, 1)));
    blockBytes_ = blockRows * rowBytes_;
    return block_.Allocate(blockBytes_) && input_.Allocate(inputCapacity_)
               ? ZipResult::Ok
               : ZipResult::OutOfMemory;
}

ZipResult ZipRowInflater::ReadHeader() {
    std::uint8_t cmf = 0, flg = 0;
    if (const ZipResult read = NextInputByte(cmf); read != ZipResult::Ok) return read;
    if (const ZipResult read = NextInputByte(flg); read != ZipResult::Ok) return read;
    return IsRowStreamHeader(cmf, flg) ? ZipResult::Ok : ZipResult::ReadFailed;
}

ZipResult ZipRowInflater::Resume() {
    const ZipResult primed = Prime();
    return primed == ZipResult::Ok ? Discard(resume_.discardBytes) : primed;
}

ZipResult ZipRowInflater::Prime() {
    const InflateStatus primed = inflater_->Resume(resume_.window, resume_.windowBytes, resume_.bits, resume_.bitValue);
    return primed == InflateStatus::Ok ? ZipResult::Ok : FromInflateStatus(primed);
}

// Inflates bytes nobody reads into the block, which is overwritten.
ZipResult ZipRowInflater::Discard(std::uint64_t bytes) {
    for (std::uint64_t left = bytes; left > 0;) {
        const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockBytes_));
        std::size_t produced = 0;
        if (const ZipResult filled = Fill(block_.Data(), ask, produced); filled != ZipResult::Ok) return filled;
        left -= produced;
    }
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::NextInputByte(std::uint8_t& byte) {
    if (inAvailable_ == 0) {
        if (const ZipResult refilled = Refill(); refilled != ZipResult::Ok) return refilled;
    }
    byte = *in_++;
    --inAvailable_;
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::Refill() {
    const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(inputCapacity_, sourceLeft_));
    if (ask == 0) return ZipResult::ReadFailed;  // the stream needs bytes past the channel's data
    const ByteSource::Result read = source_.Read(input_.Data(), ask);
    if (read.status != ByteSource::Status::Ok || read.count == 0 || read.count > ask) return ZipResult::ReadFailed;
    sourceLeft_ -= read.count;
    in_ = input_.Data();
    inAvailable_ = read.count;
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::InflateBlock() {
    if (rowsLeftToInflate_ == 0) return ZipResult::ReadFailed;
    if (rowBytes_ == 0) {
        --rowsLeftToInflate_;
        blockRows_ = 1;
        nextRow_ = 0;
        return ZipResult::Ok;
    }
    const auto rows = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rowsPerBlock_), rowsLeftToInflate_));
    std::size_t produced = 0;
    const ZipResult inflated = Fill(block_.Data(), rows * rowBytes_, produced);
    const std::size_t rowsDone = produced / rowBytes_;
    if (inflated == ZipResult::OutOfMemory || (inflated != ZipResult::Ok && rowsDone == 0)) return inflated;
    // Rows inflated whole before a failure are still handed out; the
    // failure comes with the first row after them.
    pendingFailure_ = inflated;
    rowsLeftToInflate_ -= static_cast<std::int64_t>(rowsDone);
    blockRows_ = rowsDone;
    nextRow_ = 0;
    return ZipResult::Ok;
}

ZipResult ZipRowInflater::Fill(std::uint8_t* out, std::size_t bytes, std::size_t& produced) {
    InflateIo io{in_, inAvailable_, out, bytes};
    ZipResult result = ZipResult::Ok;
    while (io.outBytes > 0) {
        // The inflater is asked before any refill: what it holds (a long
        // match, the last bits) may give rows when the source has no more.
        const std::size_t inBefore = io.inBytes, outBefore = io.outBytes;
        const InflateStatus status = inflater_->Inflate(io);
        if (status == InflateStatus::Damaged && work_.backend != InflaterBackend::Zlib)
            return JudgeDamageWithZlib(out, bytes, bytes - io.outBytes, produced);
        // zlib takes its window after the output is written: a refusal there
        // is told at once, as any other refused block is.
        if (status == InflateStatus::OutOfMemory) {
            result = ZipResult::OutOfMemory;
            break;
        }
        // Once the rows are out, whatever zlib made of later bytes (the next
        // block's header, say) does not count.
        if (io.outBytes == 0) break;
        // A stream that ends before the rows do is short; one that neither
        // takes input nor gives output is not the rows' stream either.
        if (status != InflateStatus::Ok) {
            result = FromInflateStatus(status);
            break;
        }
        if (io.inBytes != inBefore || io.outBytes != outBefore) continue;
        if (io.inBytes > 0) {
            result = ZipResult::ReadFailed;
            break;
        }
        in_ = io.in;
        inAvailable_ = 0;
        if (result = Refill(); result != ZipResult::Ok) break;
        io.in = in_;
        io.inBytes = inAvailable_;
    }
    in_ = io.in;
    inAvailable_ = io.inBytes;
    produced = bytes - io.outBytes;
    inflated_ += produced;
    return result;
}

// Inflates again with zlib from the start to where this fill began, then
// this fill itself. Where the source cannot go back, ISA-L's word stands.
ZipResult ZipRowInflater::JudgeDamageWithZlib(std::uint8_t* out, std::size_t bytes, std::size_t producedBefore,
                                              std::size_t& produced) {
    if (!source_.Rewind()) {
        produced = producedBefore;
        inflated_ += produced;
        return ZipResult::ReadFailed;
    }
    produced = 0;
    const std::uint64_t before = inflated_;
    work_.backend = InflaterBackend::Zlib;
    sourceLeft_ = sourceLength_;
    in_ = nullptr;
    inAvailable_ = 0;
    inflated_ = 0;
    if (!MakeRawInflater(work_.backend, work_.handles, inflater_)) return ZipResult::OutOfMemory;
    ZipResult result = resumed_ ? Prime() : ReadHeader();
    if (result == ZipResult::Ok) result = Discard(before);
    if (result == ZipResult::Ok) result = Fill(out, bytes, produced);
    return result;
}

void ZipRowInflater::HandOut(std::uint8_t* row) {
    if (rowBytes_ == 0) {
        ++nextRow_;
        return;
    }
    std::uint8_t* inflated = block_.Data() + nextRow_ * rowBytes_;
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
