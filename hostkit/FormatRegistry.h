// The format registry (IKroFormatRegistry): data format names to identifiers.
#pragma once

#include <cstdint>
#include <memory>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"

namespace hostkit {

inline constexpr const char* kPS30FormatName = "kKroCfFormat_PS30";
inline constexpr std::uint16_t kPS30FormatId = 0xC2A5;

class FormatRegistry final : public SelfDeleting<IKroFormatRegistry> {
public:
    static FormatRegistry* Create(std::shared_ptr<Accounting> accounting);

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    // Writes only formatId, and only for a known name; unknown names fail with kKroErr_BadArgument.
    KroResult KRO_CALL GetFormatId(const char* name, KroFormatDescriptor* descriptor) override;

private:
    explicit FormatRegistry(std::shared_ptr<Accounting> accounting);
    ~FormatRegistry() override;
};

}  // namespace hostkit
