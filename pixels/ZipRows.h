// Rows of a ZIP-coded channel (compression 2: a zlib stream of the packed rows;
// 3: the same with each row delta-coded first), inflated in bounded blocks
// from a byte source and handed out one packed row at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/HostHandle.h"
#include "host/KroInterfaces.h"
#include "pixels/RawInflater.h"

// Where the compressed bytes come from. Read copies up to `count` bytes into
// `into`; a count of 0 with Ok means the source has no more bytes.
class ByteSource {
public:
    enum class Status : std::uint8_t { Ok, Failed };
    struct Result {
        Status status;
        std::size_t count;
    };
    virtual Result Read(std::uint8_t* into, std::size_t count) = 0;
    // Goes back to the first byte; false where the source cannot.
    virtual bool Rewind() { return false; }

protected:
    ~ByteSource() = default;
};

enum class ZipResult : std::uint8_t {
    Ok,
    ReadFailed,   // the source failed, ended early, or its bytes are not the zlib stream of the rows
    OutOfMemory,  // a work buffer or zlib's state could not be had
    Unsupported,  // prediction asked for at a depth that has none (1 bit)
};

struct ZipChannelShape {
    std::int32_t width = 0;   // pixels per row
    std::int32_t depth = 8;   // 1, 8, 16 or 32 bits per sample
    std::int64_t rows = 0;    // rows the reader will ask for
    bool predicted = false;   // compression 3
};

// Whether two bytes begin a zlib stream as zlib's own inflate (with its
// 32 KiB window) accepts one: the check, deflate, a window it can hold, and
// no preset dictionary, which the rows' stream never has.
bool IsRowStreamHeader(std::uint8_t cmf, std::uint8_t flg);

// Bytes of one packed row of the shape (what ReadRow writes).
std::size_t ZipPackedRowBytes(const ZipChannelShape& shape);

// Undoing the prediction of one inflated row, in place. The 32-bit form also
// puts each sample's four bytes back together: `planes` holds the row's first
// bytes, then its second, third and fourth bytes, and `row` receives the
// big-endian samples (the two must not overlap).
void UndoBytePrediction(std::uint8_t* row, std::size_t width);
void UndoWordPrediction(std::uint8_t* row, std::size_t width);
void UndoFloatPrediction(std::uint8_t* planes, std::size_t width, std::uint8_t* row);

// Where an inflater's work memory comes from, and which library inflates.
struct ZipWork {
    IKroHandles* handles = nullptr;  // every block of the inflater; none: every block is refused
    InflaterBackend backend = ModuleInflaterBackend();
};

// A start inside a stream, at the deflate block boundary before a reader's
// first row (a channel of a composite after the first): the source then
// begins with the byte after the boundary's byte, whose last `bits` bits
// (the low bits of `bitValue`) are the boundary's first. `window` is the
// output before the boundary (at most 32 KiB; it must stay until the first
// row is asked for), and `discardBytes` the bytes inflated from the
// boundary before the first row.
struct ZipResumePoint {
    int bits = 0;
    std::uint8_t bitValue = 0;
    const std::uint8_t* window = nullptr;
    std::size_t windowBytes = 0;
    std::uint64_t discardBytes = 0;
};

// The channel's rows, front to back. The source is read at most
// `sourceLength` bytes in total, in blocks; inflation stops at the last
// byte the rows need, so what follows them (the rest of the stream, its check
// value) is never read or judged. Rows inflated whole before a failure are
// still handed out; a result other than Ok is final: every later call returns
// it again. A composite image, whose channels share one stream, is read as one
// shape of height × channels rows, or one reader a channel, each resumed
// where its channel starts. Every buffer and the inflater's state are blocks
// of the work's handle service: a refused one is OutOfMemory.
//
// ISA-L may write a few bytes of a damaged symbol before it reports the
// damage, where zlib stops before it: on damage ISA-L reports, zlib inflates
// the stream again from the start (when the source can rewind) up to where
// ISA-L stopped and goes on from there, so that which rows come out, and the
// result, are zlib's whatever the backend.
class ZipRowInflater {
public:
    ZipRowInflater(ByteSource& source, std::uint64_t sourceLength, const ZipChannelShape& shape, const ZipWork& work);
    ~ZipRowInflater();
    ZipRowInflater(const ZipRowInflater&) = delete;
    ZipRowInflater& operator=(const ZipRowInflater&) = delete;

    // Starts at `point` instead of at a zlib header (before the first row).
    void ResumeAt(const ZipResumePoint& point) { resume_ = point; resumed_ = true; }

    std::size_t RowBytes() const { return rowBytes_; }
    // Writes the next row's RowBytes() bytes to `row`. Asking for more rows
    // than the shape holds is ReadFailed.
    ZipResult ReadRow(std::uint8_t* row);

private:
    ZipResult Start();
    ZipResult MakeWorkMemory();
    ZipResult ReadHeader();
    ZipResult Resume();
    ZipResult Prime();
    ZipResult Discard(std::uint64_t bytes);
    ZipResult JudgeDamageWithZlib(std::uint8_t* out, std::size_t bytes, std::size_t producedBefore, std::size_t& produced);
    ZipResult InflateBlock();
    // Inflates up to `bytes` bytes into `out`; `produced` tells how many came
    // whether it succeeds or not.
    ZipResult Fill(std::uint8_t* out, std::size_t bytes, std::size_t& produced);
    ZipResult Refill();
    ZipResult NextInputByte(std::uint8_t& byte);
    void HandOut(std::uint8_t* row);

    ByteSource& source_;
    std::uint64_t sourceLength_;
    std::uint64_t sourceLeft_;
    std::uint64_t inflated_ = 0;  // bytes out of the inflater so far (the resume point's discarded ones too)
    ZipChannelShape shape_;
    ZipWork work_;
    std::size_t rowBytes_;
    std::int64_t rowsLeftToInflate_;
    std::size_t rowsPerBlock_ = 0;
    std::size_t blockBytes_ = 0;  // the block's size: rows, or the scratch bytes are inflated into
    std::size_t blockRows_ = 0;   // rows in the block now
    std::size_t nextRow_ = 0;     // next row of the block to hand out
    bool started_ = false;
    bool resumed_ = false;
    ZipResumePoint resume_;
    ZipResult state_ = ZipResult::Ok;
    ZipResult pendingFailure_ = ZipResult::Ok;  // after the block's rows
    PlacedObject<RawInflater> inflater_;
    HostHandle input_;
    std::size_t inputCapacity_ = 0;
    const std::uint8_t* in_ = nullptr;  // input not yet inflated
    std::size_t inAvailable_ = 0;
    HostHandle block_;
};
