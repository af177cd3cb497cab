// Byte streams (IKroStream) over bytes in memory or over a file.
//
// Positions are absolute 32-bit byte offsets. Read succeeds only when every byte
// asked for arrived; a short read copies what there is, moves the position past
// it, reports the count and fails with kKroErr_ReadFailed. SetPosition may go
// beyond the end (a later Read fails). A Read before Open is served (the stream
// opens itself) but counted in Accounting::readsWhileClosed. A file stream maps
// its file on Open and unmaps it on Close, so reads are plain copies.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/FileMapping.h"
#include "hostkit/StreamFaults.h"

namespace hostkit {

// Where a stream's bytes come from.
class StreamBacking {
public:
    virtual ~StreamBacking() = default;
    virtual bool Open() = 0;  // false: the bytes cannot be reached
    virtual void Close() = 0;
    virtual std::span<const std::uint8_t> Bytes() const = 0;
    // A read of [position, position + length) is about to be served from Bytes().
    virtual void WillRead(std::uint64_t /*position*/, std::uint64_t /*length*/) {}
};

// Bytes held elsewhere; owner (may be null) keeps them alive as long as the stream.
std::unique_ptr<StreamBacking> MemoryBacking(std::span<const std::uint8_t> bytes,
                                             std::shared_ptr<const void> owner);
std::unique_ptr<StreamBacking> FileBacking(std::string path);

class Stream final : public SelfDeleting<IKroStream> {
public:
    // A new, unopened stream with one reference, the caller's.
    static Stream* Create(std::shared_ptr<Accounting> accounting, std::unique_ptr<StreamBacking> backing,
                          StreamFaults faults = {});

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL Open(std::int32_t mode, std::int32_t flags) override;
    KroResult KRO_CALL Close() override;
    KroResult KRO_CALL Read(void* buffer, std::uint32_t length, std::uint32_t* count) override;
    KroResult KRO_CALL Write(const void* buffer, std::uint32_t length, std::uint32_t* count) override;
    KroResult KRO_CALL GetPosition(std::uint32_t* position) override;
    KroResult KRO_CALL SetPosition(std::uint32_t position) override;

    StreamFaults& Faults() { return faults_; }
    bool IsOpen() const { return open_; }
    std::int64_t Reads() const { return reads_; }
    std::int64_t Opens() const { return opens_; }

private:
    Stream(std::shared_ptr<Accounting> accounting, std::unique_ptr<StreamBacking> backing, StreamFaults faults);
    ~Stream() override;
    bool OpenBacking();
    void CloseBacking();

    std::unique_ptr<StreamBacking> backing_;
    StreamFaults faults_;
    std::uint32_t position_ = 0;
    bool open_ = false;
    std::int64_t reads_ = 0;
    std::int64_t opens_ = 0;
};

}  // namespace hostkit
