/*
 * Answers lookups of a data format name with its numeric identifier, from a single built-in pair.
 * The object is reference-counted and enters the shared accounting while it lives.
 */
#include "hostkit/FormatRegistry.h"

#include <cstring>
#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {

FormatRegistry* FormatRegistry::Create(std::shared_ptr<Accounting> accounting) {
    // Null when memory runs out; otherwise the caller receives the first reference and must
    // release it.
    return new (std::nothrow) FormatRegistry(std::move(accounting));
}

FormatRegistry::FormatRegistry(std::shared_ptr<Accounting> accounting) : SelfDeleting(std::move(accounting)) {
    this->accounting().formatRegistries.Born();
}

FormatRegistry::~FormatRegistry() { accounting().formatRegistries.Died(); }

KroResult KRO_CALL FormatRegistry::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroFormatRegistry) {
        AddRef();
        *out = static_cast<IKroFormatRegistry*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL FormatRegistry::GetFormatId(const char* name, KroFormatDescriptor* descriptor) {
    if (!name || !descriptor) return kKroErr_BadArgument;
    // The comparison is exact, including case. A failed lookup leaves the descriptor untouched.
    if (std::strcmp(name, kPS30FormatName) != 0) return kKroErr_BadArgument;
    descriptor->formatId = kPS30FormatId;
    return kKroOk;
}

}  // namespace hostkit
