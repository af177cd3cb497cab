// DocumentStream: the stream one reader operation reads its document through.
// Each operation makes its own and hands it to the parse steps and the pixel
// reader, so that operations on other readers (nested in a receptor's
// callback, or on other threads) never see it. Every read is bounded by the
// buffer it fills; every call returns the stream's own result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "document/BigEndian.h"
#include "host/KroInterfaces.h"

class DocumentStream {
public:
    DocumentStream() = default;
    // Uses a stream someone else holds and closes (tests, benchmarks).
    static DocumentStream Borrowing(IKroStream* stream) { return DocumentStream(stream, false); }
    // Closes (also after a failed Open) and releases an owned stream.
    ~DocumentStream() { Reset(); }
    // Neither copied nor moved: each operation's stays where it made it.
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    // Where a host call writes a new stream reference that this object then owns.
    IKroStream** Place();
    bool HasStream() const { return stream_ != nullptr; }
    // Opens the held stream for reading; kKroErr_NoInterface without one.
    KroResult Open();

    // The reads and Seek are inline: a parse makes one call per field, so
    // that their bookkeeping costs the caller no more than a store.
    KroResult Read(std::span<std::uint8_t> into) {
        if (stream_ == nullptr || into.size() > std::numeric_limits<std::uint32_t>::max()) {
            return kKroErr_ReadFailed;
        }
        std::uint32_t count = 0;
        const KroResult result = stream_->Read(into.data(), static_cast<std::uint32_t>(into.size()), &count);
        if (result != kKroOk) [[unlikely]] {
            return FailedRead(result, count, into.size());
        }
        offset_ += into.size();
        return kKroOk;
    }
    KroResult Read(void* into, std::uint32_t length) { return Read({static_cast<std::uint8_t*>(into), length}); }
    // Reads what the stream holds of `into`: Ok with a count of at least one
    // byte, or the stream's failure when nothing could be read.
    KroResult ReadAvailable(std::span<std::uint8_t> into, std::uint32_t& count);
    KroResult ReadUInt16(std::uint16_t& value) {
        std::uint8_t bytes[2];
        const KroResult result = Read(bytes);
        if (result == kKroOk) value = LoadUInt16BE(bytes);
        return result;
    }
    KroResult ReadUInt32(std::uint32_t& value) {
        std::uint8_t bytes[4];
        const KroResult result = Read(bytes);
        if (result == kKroOk) value = LoadUInt32BE(bytes);
        return result;
    }
    // A big-endian length of `bytes` (4 or 8) bytes.
    KroResult ReadLength(std::uint32_t bytes, std::uint64_t& value);
    // Positions past what a stream can address fail as a read.
    KroResult Seek(std::uint64_t position) {
        if (stream_ == nullptr || position > std::numeric_limits<std::uint32_t>::max()) {
            return kKroErr_ReadFailed;
        }
        offset_ = position;
        return stream_->SetPosition(static_cast<std::uint32_t>(position));
    }
    KroResult Tell(std::uint32_t& position);

    // Where the reads have come to as far as this object knows, without a
    // stream call: 0 after Open, moved by each Seek and each whole read; a
    // failed read leaves it at that read's start. Only for placing a failure.
    std::uint64_t Offset() const { return offset_; }
    // How many bytes the stream delivered into the buffer of the last Read
    // that failed (or of the last ReadAvailable).
    std::uint32_t LastCount() const { return lastCount_; }

private:
    DocumentStream(IKroStream* stream, bool owned) : stream_(stream), owned_(owned) {}
    void Reset();
    // Keeps what a failed read delivered; the stream's result.
    KroResult FailedRead(KroResult result, std::uint32_t count, std::size_t asked);

    IKroStream* stream_ = nullptr;
    bool owned_ = true;
    std::uint64_t offset_ = 0;
    std::uint32_t lastCount_ = 0;
};
