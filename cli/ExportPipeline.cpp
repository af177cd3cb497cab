/*
 * Runs finishing work and reports at once on the calling thread, which leaves nothing to poll or
 * drain.
 */
#include "cli/ExportPipeline.h"

namespace psd30 {
namespace {

class SerialPipeline final : public ExportPipeline {
public:
    void Finish(std::uint64_t, std::function<std::string()> finish, std::function<void(const std::string&)> done) override {
        const std::string failure = finish();
        // Releases whatever the task captured before done runs.
        finish = nullptr;
        done(failure);
    }
    void Then(std::function<void()> report) override { report(); }
    void Poll() override {}
    void Drain(const std::function<void()>&) override {}
};

}  // namespace

std::unique_ptr<ExportPipeline> MakeSerialPipeline() { return std::make_unique<SerialPipeline>(); }

}  // namespace psd30
