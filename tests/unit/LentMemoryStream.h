// Bytes in memory as a test's document stream: a hostkit stream over them,
// opened at 0, which the document stream borrows. Lending other bytes, or
// closing, ends the stream lent before and leaves the document stream with
// none. Declared after the environment and the document stream it serves, so
// that it ends first.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "document/DocumentStream.h"
#include "hostkit/Environment.h"
#include "hostkit/Stream.h"
#include "tests/unit/RenewDocumentStream.h"

namespace streamtest {

class LentMemoryStream {
public:
    LentMemoryStream(hostkit::Environment& env, DocumentStream& stream) : env_(env), stream_(stream) {}
    LentMemoryStream(const LentMemoryStream&) = delete;
    LentMemoryStream& operator=(const LentMemoryStream&) = delete;
    ~LentMemoryStream() {
        if (lent_ != nullptr) Close();
    }

    void Lend(std::vector<std::uint8_t> bytes, hostkit::StreamFaults faults = {}) {
        Close();
        bytes_ = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
        lent_ = hostkit::Stream::Create(env_.sharedAccounting(), hostkit::MemoryBacking(*bytes_, bytes_), faults);
        lent_->Open(0, 0);
        RenewDocumentStream(stream_, lent_);
    }
    void Close() {
        RenewDocumentStream(stream_, nullptr);
        if (lent_ != nullptr) {
            lent_->Close();
            lent_->Release();
            lent_ = nullptr;
        }
    }
    // Where the lent stream stands (it must be lent).
    std::uint32_t Position() const {
        std::uint32_t position = 0;
        lent_->GetPosition(&position);
        return position;
    }

private:
    hostkit::Environment& env_;
    DocumentStream& stream_;
    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
    hostkit::Stream* lent_ = nullptr;
};

}  // namespace streamtest
