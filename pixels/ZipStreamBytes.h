// What the ZIP row readers share: a channel's bytes read from the document
// stream at a position of their own, and the inflater's results as host results.
#pragma once

#include <cstdint>

#include "document/DocumentStream.h"
#include "pixels/ZipRows.h"

// The stream's bytes from `start`, read from its own position (other readers
// move the stream in between); how many it may read is the inflater's bound.
class StreamBytes final : public ByteSource {
public:
    StreamBytes(DocumentStream& stream, std::uint64_t start) : stream_(stream), start_(start), position_(start) {}
    Result Read(std::uint8_t* into, std::size_t count) override {
        std::uint32_t got = 0;
        if (stream_.Seek(position_) != kKroOk || stream_.ReadAvailable({into, count}, got) != kKroOk)
            return {Status::Failed, 0};
        position_ += got;
        return {Status::Ok, got};
    }
    bool Rewind() override {
        position_ = start_;
        return true;
    }

private:
    DocumentStream& stream_;
    std::uint64_t start_;
    std::uint64_t position_;
};

inline KroResult ZipResultToKro(ZipResult result) {
    switch (result) {
    case ZipResult::Ok: return kKroOk;
    case ZipResult::OutOfMemory: return kKroErr_OutOfMemory;
    case ZipResult::Unsupported: return kKroErr_BadFormat;
    case ZipResult::ReadFailed: break;
    }
    return kKroErr_ReadFailed;
}
