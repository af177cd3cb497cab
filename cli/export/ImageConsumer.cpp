/*
 * Connects each image's transfer to its consumer: the receptor's type choice asks Choose, its row
 * sink feeds Row, and exceptions from either stop here. Both callbacks keep raw pointers, so the
 * consumer must outlive the transfer. With row storage off, a consumer has to use or copy each row
 * during the call.
 */
#include "cli/export/ImageConsumer.h"

#include "hostkit/RecordingReceptor.h"

namespace psd30 {

void AttachConsumers(hostkit::ImportOptions& options, std::function<ImageConsumer*(std::int32_t id)> consumerFor) {
    options.storeRows = false;
    options.prepareReceptor = [consumerFor = std::move(consumerFor)](hostkit::RecordingReceptor& receptor,
                                                                      std::int32_t id) {
        ImageConsumer* consumer = consumerFor(id);
        if (!consumer) return;
        hostkit::RecordingReceptor* self = &receptor;
        receptor.ChooseWith([consumer, self](std::span<const std::int32_t> candidates) -> std::int32_t {
            std::string refusal;
            std::optional<std::int32_t> choice;
            try {
                choice = consumer->Choose(candidates, refusal);
            } catch (...) {
                // A throw counts as a refusal, even without words for it.
                choice.reset();
            }
            if (choice) return *choice;
            // Stopping at SetFormat ends the transfer before the module decodes anything.
            self->StopAt(hostkit::ReceptorStep::SetFormat);
            // The callback must return some type even when refusing; the stop requested above is
            // what takes effect.
            return candidates.empty() ? kPixelType_RGB24 : candidates.front();
        });
        receptor.SetRowSink([consumer, self](std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes) {
            const std::optional<KroPixelFormat>& format = self->Format();
            if (!format) return;
            try {
                consumer->Row(*format, row, bytes, rowBytes);
            } catch (...) {
                // The consumer records its own failures; nothing may reach the module.
            }
        });
    };
}

}  // namespace psd30
