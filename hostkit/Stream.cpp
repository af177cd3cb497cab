/*
 * Serves read-only byte streams whose bytes come from memory or from a mapped file. A Stream holds
 * the position, the open state and the injected faults, while its StreamBacking supplies the
 * bytes. Open, Close, Read and the destructor change the open state only through OpenBacking and
 * CloseBacking, which keeps the shared count of open streams balanced. Read clips the request to
 * the bytes that exist, copies them and moves the position by what was delivered.
 */
#include "hostkit/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {
namespace {

class BytesInMemory final : public StreamBacking {
public:
    BytesInMemory(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner)
        : bytes_(bytes), owner_(std::move(owner)) {}
    bool Open() override { return true; }
    void Close() override {}
    std::span<const std::uint8_t> Bytes() const override { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::shared_ptr<const void> owner_;
};

class BytesOfFile final : public StreamBacking {
public:
    explicit BytesOfFile(std::string path) : path_(std::move(path)) {}
    bool Open() override { return mapping_.Map(path_); }
    void Close() override { mapping_.Unmap(); }
    std::span<const std::uint8_t> Bytes() const override { return mapping_.Bytes(); }
    void WillRead(std::uint64_t position, std::uint64_t length) override { mapping_.WillRead(position, length); }

private:
    std::string path_;
    FileMapping mapping_;
};

// Copies n bytes. Where the two places lie a few bytes apart modulo the page
// size, the C library's string move runs several times slower on some
// processors, so such copies go by 64-byte blocks instead (moved with vector
// registers); every other copy is the library's.
void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    constexpr std::size_t kPage = 4096, kBlock = 64;
    // The unsigned subtraction may wrap, but 4096 divides the range of the type, so the remainder
    // stays right when to lies below from: 0x2010 minus 0x5000 gives 16.
    const std::size_t distance = (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) % kPage;
    if (n < 4 * kBlock || distance == 0 || distance >= kBlock) {
        std::memcpy(to, from, n);
        return;
    }
    std::size_t done = 0;
    // For n = 300 four rounds move 256 bytes and the last memcpy moves 44. done never passes n, so
    // n - done cannot wrap.
    for (; n - done >= kBlock; done += kBlock) {
        std::uint8_t block[kBlock];
        std::memcpy(block, from + done, kBlock);
        std::memcpy(to + done, block, kBlock);
    }
    std::memcpy(to + done, from + done, n - done);
}

}  // namespace

std::unique_ptr<StreamBacking> MemoryBacking(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
    return std::make_unique<BytesInMemory>(bytes, std::move(owner));
}

std::unique_ptr<StreamBacking> FileBacking(std::string path) { return std::make_unique<BytesOfFile>(std::move(path)); }

Stream* Stream::Create(std::shared_ptr<Accounting> accounting, std::unique_ptr<StreamBacking> backing,
                       StreamFaults faults) {
    // Gives null when the allocation fails; StreamSource turns that into kKroErr_OutOfMemory.
    return new (std::nothrow) Stream(std::move(accounting), std::move(backing), faults);
}

Stream::Stream(std::shared_ptr<Accounting> accounting, std::unique_ptr<StreamBacking> backing, StreamFaults faults)
    : SelfDeleting(std::move(accounting)), backing_(std::move(backing)), faults_(faults) {
    this->accounting().streams.Born();
}

Stream::~Stream() {
    // Covers a stream released while still open, which would otherwise stay in openStreams. The
    // backing still exists here, since members are destroyed after this body.
    CloseBacking();
    accounting().streams.Died();
}

KroResult KRO_CALL Stream::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroStream) {
        AddRef();
        *out = static_cast<IKroStream*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

bool Stream::OpenBacking() {
    // Opening twice succeeds without a second count, so one Close is enough to undo any number of
    // Opens.
    if (open_) return true;
    if (!backing_ || !backing_->Open()) return false;
    open_ = true;
    ++accounting().openStreams;
    return true;
}

void Stream::CloseBacking() {
    if (!open_) return;
    backing_->Close();
    open_ = false;
    --accounting().openStreams;
}

KroResult KRO_CALL Stream::Open(std::int32_t, std::int32_t) {
    ++opens_;
    if (faults_.failOpen) return faults_.openCode;
    return OpenBacking() ? kKroOk : kKroErr_ReadFailed;
}

KroResult KRO_CALL Stream::Close() {
    // The position is kept, so a stream that is opened again reads on from where it stopped.
    CloseBacking();
    return kKroOk;
}

KroResult KRO_CALL Stream::Read(void* buffer, std::uint32_t length, std::uint32_t* count) {
    // Counted before any check, so calls refused for a bad argument also use up numbers towards
    // failReadNumber.
    ++reads_;
    ++accounting().streamReads;
    if (count) *count = 0;
    if (!buffer && length != 0) return kKroErr_BadArgument;
    if (!open_) {
        ++accounting().readsWhileClosed;
        if (!OpenBacking()) return kKroErr_ReadFailed;
    }
    if (faults_.failReadNumber != 0 && static_cast<std::uint64_t>(reads_) == faults_.failReadNumber) {
        return faults_.readCode;
    }

    const std::span<const std::uint8_t> bytes = backing_->Bytes();
    const std::uint64_t start = position_;
    // Taken in 64 bits because position and length are 32-bit each and their sum may not fit in
    // 32.
    const std::uint64_t end = start + length;
    // The cap keeps start + available within 32 bits, so the cast back into position_ loses
    // nothing even for larger files.
    const std::uint64_t limit = std::min<std::uint64_t>(bytes.size(), std::numeric_limits<std::uint32_t>::max());
    // With 100 bytes, position 90 and length 20, available is 10: the position ends at 100, the
    // count is 10 and the read fails as short. A start beyond the limit gives 0 and leaves the
    // position alone.
    std::uint64_t available = start < limit ? std::min(end, limit) - start : 0;
    // The default kNoByte lies above every possible end, so it never matches. With failAtByte 95
    // in a read from 90 to 110, the five bytes before it are still delivered and then readCode is
    // returned.
    const bool faulted = faults_.failAtByte >= start && faults_.failAtByte < end;
    if (faulted) available = std::min(available, faults_.failAtByte - start);

    // A null buffer gets past the argument check only with length 0, and then nothing is copied.
    if (available != 0) {
        backing_->WillRead(start, available);
        CopyBytes(static_cast<std::uint8_t*>(buffer), bytes.data() + start, static_cast<std::size_t>(available));
    }
    position_ = static_cast<std::uint32_t>(start + available);
    accounting().streamBytesRead += static_cast<std::int64_t>(available);
    if (count) *count = static_cast<std::uint32_t>(available);
    if (faulted) return faults_.readCode;
    return available == length ? kKroOk : kKroErr_ReadFailed;
}

KroResult KRO_CALL Stream::Write(const void*, std::uint32_t, std::uint32_t* count) {
    if (count) *count = 0;
    return kKroErr_BadArgument;  // our streams are read-only
}

KroResult KRO_CALL Stream::GetPosition(std::uint32_t* position) {
    if (!position) return kKroErr_BadArgument;
    *position = position_;
    return kKroOk;
}

KroResult KRO_CALL Stream::SetPosition(std::uint32_t position) {
    position_ = position;
    return kKroOk;
}

}  // namespace hostkit
