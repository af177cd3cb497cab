// What the benchmarks' pixel receptors share: one interface answered, a count
// of references that frees nothing (the receptor lives on the benchmark's
// stack), and one pixel type asked for whatever the reader offers. Subclasses
// say what becomes of the rows (SetFormat, PutRow, End).
#pragma once

#include <cstdint>

#include "host/KroIdentifiers.h"
#include "host/KroInterfaces.h"

namespace bench {

class FixedTypeReceptor : public IKroPixelReceptor {
public:
    explicit FixedTypeReceptor(std::int32_t pixelType) : pixelType_(pixelType) {}

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override {
        if (!out) return kKroErr_BadArgument;
        if (iid == IID_IKroUnknown || iid == IID_IKroPixelReceptor) {
            *out = this;
            AddRef();
            return kKroOk;
        }
        *out = nullptr;
        return kKroErr_NoInterface;
    }
    KroCount KRO_CALL AddRef() override { return ++references_; }
    KroCount KRO_CALL Release() override { return --references_; }
    KroResult KRO_CALL GetReceptorInfo(std::int32_t* flags) override {
        if (flags) *flags = 0;
        return kKroOk;
    }
    KroResult KRO_CALL Begin(std::int32_t, KroPixelTypeList* list, std::int32_t, KroPixelFormat*, std::int32_t,
                             std::int32_t, std::int32_t*) override {
        if (!list) return kKroErr_BadArgument;
        list->pixelTypes[0] = pixelType_;
        return kKroOk;
    }

protected:
    ~FixedTypeReceptor() = default;

private:
    std::int32_t pixelType_;
    KroCount references_ = 1;
};

}  // namespace bench
