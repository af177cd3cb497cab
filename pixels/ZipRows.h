// Rows of a ZIP-coded channel (compression 2: a zlib stream of the packed rows;
// 3: the same with each row delta-coded first), inflated in bounded blocks
// from a byte source and handed out one packed row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// Bytes of one packed row of the shape (what ReadRow writes).
std::size_t ZipPackedRowBytes(const ZipChannelShape& shape);

// Undoing the prediction of one inflated row, in place. The 32-bit form also
// puts each sample's four bytes back together: `planes` holds the row's first
// bytes, then its second, third and fourth bytes, and `row` receives the
// big-endian samples (the two must not overlap).
void UndoBytePrediction(std::uint8_t* row, std::size_t width);
void UndoWordPrediction(std::uint8_t* row, std::size_t width);
void UndoFloatPrediction(std::uint8_t* planes, std::size_t width, std::uint8_t* row);

// The channel's rows, front to back. The source is read at most
// `sourceLength` bytes in total, in blocks; inflation stops at the last
// byte the rows need, so what follows them (the rest of the stream, its check
// value) is never read or judged. Rows inflated whole before a failure are
// still handed out; a result other than Ok is final: every later call returns
// it again. A composite image, whose channels share one stream, is read as one
// shape of height × channels rows.
class ZipRowInflater {
public:
    ZipRowInflater(ByteSource& source, std::uint64_t sourceLength, const ZipChannelShape& shape);
    ~ZipRowInflater();
    ZipRowInflater(const ZipRowInflater&) = delete;
    ZipRowInflater& operator=(const ZipRowInflater&) = delete;

    std::size_t RowBytes() const { return rowBytes_; }
    // Writes the next row's RowBytes() bytes to `row`. Asking for more rows
    // than the shape holds is ReadFailed.
    ZipResult ReadRow(std::uint8_t* row);

private:
    struct Stream;

    ZipResult Start();
    ZipResult InflateBlock();
    ZipResult InflateUntilFull();
    ZipResult Refill();
    void HandOut(std::uint8_t* row);

    ByteSource& source_;
    std::uint64_t sourceLeft_;
    ZipChannelShape shape_;
    std::size_t rowBytes_;
    std::int64_t rowsLeftToInflate_;
    std::size_t rowsPerBlock_ = 0;
    std::size_t blockRows_ = 0;   // rows in the block now
    std::size_t nextRow_ = 0;     // next row of the block to hand out
    ZipResult state_ = ZipResult::Ok;
    ZipResult pendingFailure_ = ZipResult::Ok;  // after the block's rows
    std::unique_ptr<Stream> stream_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t inputCapacity_ = 0;
    std::unique_ptr<std::uint8_t[]> block_;
};
