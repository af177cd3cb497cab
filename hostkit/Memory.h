// The fixed-memory service (IKroMemory), with accounting and fault injection.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/RawBlocks.h"
#include "hostkit/RequestLedger.h"

namespace hostkit {

class Memory final : public Owned<IKroMemory>, public RequestLedger {
public:
    Memory() = default;
    ~Memory();  // frees blocks still live (after a test has reported them)

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    void* KRO_CALL Allocate(std::uint32_t size) override;
    void KRO_CALL Free(void* block) override;

    // Accounting.
    std::int64_t LiveBlocks() const { return static_cast<std::int64_t>(blocks_.size()); }
    // The size a live block was asked with, or nothing for an unknown address.
    std::optional<std::uint32_t> BlockSize(const void* block) const;
    // Frees the large block kept for the next request of its size.
    void ReleaseSpare() { pool_.ReleaseSpare(); }

    // The request counts and fault settings come from RequestLedger; misuse is a
    // Free of an unknown block, or a second Free.

private:
    struct Block {
        std::uint32_t size;
        std::size_t capacity;
    };
    RawBlockPool pool_;  // declared first: outlives the blocks freed in the destructor
    std::unordered_map<const void*, Block> blocks_;
};

}  // namespace hostkit
