// What a command does with each image of an import: choose its pixel type
// among the candidates, and take its rows as they arrive. Installed on each
// transfer's receptor; nothing here may throw into the module's call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "host/KroRecords.h"
#include "hostkit/Import.h"

namespace psd30 {

class ImageConsumer {
public:
    virtual ~ImageConsumer() = default;
    // The type to take, or nothing (with the reason) to refuse every offer:
    // the transfer then stops before any pixel is decoded.
    virtual std::optional<std::int32_t> Choose(std::span<const std::int32_t> candidates, std::string& refusal) = 0;
    // One row, with the format SetFormat received.
    virtual void Row(const KroPixelFormat& format, std::int32_t row, const std::uint8_t* bytes,
                     std::int32_t rowBytes) = 0;
};

// Sets options.prepareReceptor so that image id's transfer is served by
// consumerFor(id) (null: the receptor's own policy, rows dropped).
void AttachConsumers(hostkit::ImportOptions& options, std::function<ImageConsumer*(std::int32_t id)> consumerFor);

}  // namespace psd30
