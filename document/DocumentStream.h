// DocumentStream: the stream one reader operation reads its document through.
// Each operation makes its own and hands it to the parse steps and the pixel
// reader, so that operations on other readers (nested in a receptor's
// callback, or on other threads) never see it. Every read is bounded by the
// buffer it fills; every call returns the stream's own result.
#pragma once

#include <cstdint>
#include <span>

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

    KroResult Read(std::span<std::uint8_t> into);
    KroResult Read(void* into, std::uint32_t length) { return Read({static_cast<std::uint8_t*>(into), length}); }
    // Reads what the stream holds of `into`: Ok with a count of at least one
    // byte, or the stream's failure when nothing could be read.
    KroResult ReadAvailable(std::span<std::uint8_t> into, std::uint32_t& count);
    KroResult ReadUInt16(std::uint16_t& value);
    KroResult ReadUInt32(std::uint32_t& value);
    // A big-endian length of `bytes` (4 or 8) bytes.
    KroResult ReadLength(std::uint32_t bytes, std::uint64_t& value);
    // Positions past what a stream can address fail as a read.
    KroResult Seek(std::uint64_t position);
    KroResult Tell(std::uint32_t& position);

    // Where the reads have come to as far as this object knows, without a
    // stream call: 0 after Open, moved by each Seek and each whole read; a
    // failed read leaves it at that read's start. Only for placing a failure.
    std::uint64_t Offset() const { return offset_; }
    // How many bytes the stream reported for the last Read (of a failed read,
    // what it did deliver into the buffer).
    std::uint32_t LastCount() const { return lastCount_; }

private:
    DocumentStream(IKroStream* stream, bool owned) : stream_(stream), owned_(owned) {}
    void Reset();

    IKroStream* stream_ = nullptr;
    bool owned_ = true;
    std::uint64_t offset_ = 0;
    std::uint32_t lastCount_ = 0;
};
