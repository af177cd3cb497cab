/*
 * Holds the stream through Place, Open, the partial read and the teardown, while the inline reads
 * in the header do the per-field work. Both kinds of read share `offset_` and `lastCount_`, which
 * later place a failure.
 */
#include "document/DocumentStream.h"

#include <limits>
#include <utility>

void DocumentStream::Reset() {
    // The member is emptied before the calls, so a second Reset does nothing; a borrowed stream is
    // only forgotten.
    if (IKroStream* const stream = std::exchange(stream_, nullptr); stream != nullptr && owned_) {
        stream->Close();
        stream->Release();
    }
}

IKroStream** DocumentStream::Place() {
    // Lets go of the old stream first, since the host overwrites the pointer.
    Reset();
    owned_ = true;
    return &stream_;
}

KroResult DocumentStream::Open() {
    offset_ = 0;
    return stream_ != nullptr ? stream_->Open(0, 1) : kKroErr_NoInterface;
}

KroResult DocumentStream::FailedRead(KroResult result, std::uint32_t count, std::size_t asked) {
    // A count larger than the buffer is recorded as 0.
    lastCount_ = count <= asked ? count : 0;
    return result;
}

KroResult DocumentStream::ReadAvailable(std::span<std::uint8_t> into, std::uint32_t& count) {
    count = 0;
    if (stream_ == nullptr || into.empty() || into.size() > std::numeric_limits<std::uint32_t>::max()) {
        return kKroErr_ReadFailed;
    }
    const KroResult result = stream_->Read(into.data(), static_cast<std::uint32_t>(into.size()), &count);
    if (count > into.size()) count = 0;  // a host's count beyond the buffer is no read
    lastCount_ = count;
    offset_ += count;
    // Any bytes count as success, even if the stream reported an error; Ok with zero bytes becomes
    // a failure.
    if (count > 0) return kKroOk;
    return result != kKroOk ? result : kKroErr_ReadFailed;
}

KroResult DocumentStream::ReadLength(std::uint32_t bytes, std::uint64_t& value) {
    std::uint8_t field[8];
    if (bytes != 4 && bytes != 8) return kKroErr_ReadFailed;
    const KroResult result = Read({field, bytes});
    // `value` is left untouched when the read fails.
    if (result == kKroOk) {
        value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i) value = (value << 8) | field[i];
    }
    return result;
}

KroResult DocumentStream::Tell(std::uint32_t& position) {
    return stream_ != nullptr ? stream_->GetPosition(&position) : kKroErr_ReadFailed;
}
