#include "document/DocumentStream.h"

#include <limits>
#include <utility>

#include "document/BigEndian.h"

void DocumentStream::Reset() {
    if (IKroStream* const stream = std::exchange(stream_, nullptr); stream != nullptr && owned_) {
        stream->Close();
        stream->Release();
    }
}

IKroStream** DocumentStream::Place() {
    Reset();
    owned_ = true;
    return &stream_;
}

KroResult DocumentStream::Open() {
    offset_ = 0;
    return stream_ != nullptr ? stream_->Open(0, 1) : kKroErr_NoInterface;
}

KroResult DocumentStream::Read(std::span<std::uint8_t> into) {
    if (stream_ == nullptr || into.size() > std::numeric_limits<std::uint32_t>::max()) {
        return kKroErr_ReadFailed;
    }
    std::uint32_t count = 0;
    const KroResult result = stream_->Read(into.data(), static_cast<std::uint32_t>(into.size()), &count);
    lastCount_ = count <= into.size() ? count : 0;
    if (result == kKroOk) offset_ += into.size();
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
    if (count > 0) return kKroOk;
    return result != kKroOk ? result : kKroErr_ReadFailed;
}

KroResult DocumentStream::ReadUInt16(std::uint16_t& value) {
    std::uint8_t bytes[2];
    const KroResult result = Read(bytes);
    if (result == kKroOk) {
        value = LoadUInt16BE(bytes);
    }
    return result;
}

KroResult DocumentStream::ReadUInt32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    const KroResult result = Read(bytes);
    if (result == kKroOk) {
        value = LoadUInt32BE(bytes);
    }
    return result;
}

KroResult DocumentStream::ReadLength(std::uint32_t bytes, std::uint64_t& value) {
    std::uint8_t field[8];
    if (bytes != 4 && bytes != 8) return kKroErr_ReadFailed;
    const KroResult result = Read({field, bytes});
    if (result == kKroOk) {
        value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i) value = (value << 8) | field[i];
    }
    return result;
}

KroResult DocumentStream::Seek(std::uint64_t position) {
    if (stream_ == nullptr || position > std::numeric_limits<std::uint32_t>::max()) {
        return kKroErr_ReadFailed;
    }
    offset_ = position;
    return stream_->SetPosition(static_cast<std::uint32_t>(position));
}

KroResult DocumentStream::Tell(std::uint32_t& position) {
    return stream_ != nullptr ? stream_->GetPosition(&position) : kKroErr_ReadFailed;
}
