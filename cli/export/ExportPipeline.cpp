/*
 * Offers two ways to hand over a decoded image: one finishes and reports it within the call, the
 * other parks both callbacks until Release forwards them to the pipeline behind. Neither keeps a
 * queue.
 */
#include "cli/export/ExportPipeline.h"

namespace psd30 {
namespace {

class SerialPipeline final : public ExportPipeline {
public:
    void Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) override {
        const std::string failure = finish();
        // Drops whatever the callable captured before done reports.
        finish = nullptr;
        done(failure);
    }
    void Then(std::function<void()> report) override { report(); }
    void Poll() override {}
    void Drain(const std::function<void()>&) override {}
};

}  // namespace

void HeldHandOver::Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) {
    held_ = true;
    finish_ = std::move(finish);
    done_ = std::move(done);
}

void HeldHandOver::Release() {
    if (!held_) return;
    // Cleared first, so a second Release forwards nothing.
    held_ = false;
    target_.Finish(std::move(finish_), std::move(done_));
    finish_ = nullptr;
    done_ = nullptr;
}

std::unique_ptr<ExportPipeline> MakeSerialPipeline() { return std::make_unique<SerialPipeline>(); }

}  // namespace psd30
