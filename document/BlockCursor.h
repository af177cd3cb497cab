// A bounded reader over one block's data in the document stream: every read
// first checks that the field lies within the block, and the first failure
// (a field past the block's end, a value out of its range, a stream read that
// failed) is kept with its place, so that a parser reads field after field and
// asks once at the end.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "document/Diagnosis.h"
#include "document/DocumentStream.h"

class BlockCursor {
public:
    BlockCursor(DocumentStream& stream, std::uint64_t start, std::uint64_t end)
        : stream_(stream), at_(start), end_(end) {
        if (start > end || stream_.Seek(start) != kKroOk) Fail(Failure::kTruncated, start);
    }

    bool Ok() const { return !failed_; }
    const Diagnosis& Failed() const { return failure_; }
    std::uint64_t Left() const { return failed_ ? 0 : end_ - at_; }
    std::uint64_t At() const { return at_; }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Field(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Field(2)); }
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Field(4)); }
    std::int32_t S32() { return static_cast<std::int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    void Skip(std::uint64_t bytes) {
        if (!Fits(bytes)) return;
        at_ += bytes;
        if (stream_.Seek(at_) != kKroOk) Fail(Failure::kTruncated, at_);
    }

    // A value outside what its field may hold: the settings are not this kind's.
    void Reject() { Fail(Failure::kBadAdjustment, at_); }
    // Keeps v when it lies in [low, high], else rejects the block.
    template <class T>
    T Within(T v, std::type_identity_t<T> low, std::type_identity_t<T> high) {
        if (v < low || v > high) Reject();
        return v;
    }

private:
    bool Fits(std::uint64_t bytes) {
        if (failed_) return false;
        if (end_ - at_ < bytes) {
            Fail(Failure::kTruncated, at_, at_ + bytes);
            return false;
        }
        return true;
    }
    std::uint64_t Field(std::uint32_t bytes) {
        std::uint8_t data[4] = {};
        if (!Fits(bytes)) return 0;
        if (stream_.Read(data, bytes) != kKroOk) {
            Fail(Failure::kTruncated, at_, at_ + bytes);
            return 0;
        }
        at_ += bytes;
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i) value = value << 8 | data[i];
        return value;
    }
    void Fail(Failure cause, std::uint64_t offset, std::uint64_t neededEnd = 0) {
        if (failed_) return;
        failed_ = true;
        failure_ = DiagnosisAt(cause, kKroSection_LayerRecord, kKroSubject_Data, offset, neededEnd);
    }

    DocumentStream& stream_;
    std::uint64_t at_;
    std::uint64_t end_;
    bool failed_ = false;
    Diagnosis failure_;
};
