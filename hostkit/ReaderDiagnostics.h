// A reader's optional diagnostics interface, for hosts that want to say why a
// document or an image was refused (our tool). Asked for only by such hosts:
// a host of the format never queries it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/KroAgentInterfaces.h"
#include "host/KroReaderDiagnostics.h"
#include "hostkit/KroPtr.h"

namespace hostkit {

class ReaderDiagnostics {
public:
    // The reader's diagnostics, or nothing for a module without them.
    static std::optional<ReaderDiagnostics> Of(IKroReader* reader);

    // The first failure of the reader's last operation, a truncation placed
    // against the stream's measured end.
    KroDiagnosis LastFailure() const;
    // survey: read the whole file for what it uses beyond Photoshop 3.0.
    KroDocumentTraits Traits(bool survey) const;
    // Whether a transfer of image (-1 the composite) would meet an unknown
    // compression or data past the end: result Ok when not.
    KroDiagnosis CheckImage(std::int32_t image) const;
    // The attached document's colour profile; empty when it has none or it
    // cannot be read.
    std::vector<std::uint8_t> ColorProfile() const;

private:
    explicit ReaderDiagnostics(KroPtr<IKroReaderDiagnostics> face) : face_(std::move(face)) {}
    KroPtr<IKroReaderDiagnostics> face_;
};

}  // namespace hostkit
