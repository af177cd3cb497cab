// The export's encoding pipeline: images whose rows are all in are finished
// (their last bands compressed, the file written and closed) on a finishing
// thread, in the order handed in, while the decoding thread goes on with the
// next image; band compression runs on the threads of the queue's workshop. Memory stays bounded:
// handing over waits while the images handed over and not yet written reach the
// budget (a larger image waits until it is the only one). What each image's
// caller wants to hear runs on the caller's thread, in order, from Poll and
// Drain.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/export/ExportPipeline.h"
#include "cli/writers/BandWorkshop.h"

namespace psd30 {

class EncodeQueue final : public ExportPipeline {
public:
    static constexpr std::uint64_t kDefaultBudgetBytes = std::uint64_t{256} << 20;

    // jobs: compressing threads (at least 1). budgetBytes: uncompressed bytes of
    // the images handed over and not yet written; maxImages: their number.
    explicit EncodeQueue(std::size_t jobs, std::uint64_t budgetBytes = kDefaultBudgetBytes, std::size_t maxImages = 0);
    // Finishes what was handed over; reports not yet run are dropped.
    ~EncodeQueue() override;
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    void PrepareForImage(std::uint64_t bytes) override { workshop_.PrepareForImage(bytes); }
    BandWorkshop* workshop() override { return &workshop_; }
    // finish runs on the finishing thread.
    void Finish(std::uint64_t bytes, std::function<std::string()> finish,
                std::function<void(const std::string&)> done) override;
    void Then(std::function<void()> report) override;
    void Poll() override;
    void Drain(const std::function<void()>& tick) override;

private:
    struct Entry {
        std::function<std::string()> finish;  // empty for a plain report
        std::function<void(const std::string&)> done;
        std::function<void()> report;
        std::uint64_t bytes = 0;
        std::string failure;
        bool finished = false;
    };

    void FinishLoop();
    // Takes the reports due at the front of the queue, in order.
    std::deque<std::shared_ptr<Entry>> TakeDue();
    static void Run(Entry& entry);

    std::uint64_t budgetBytes_;
    std::size_t maxImages_;
    BandWorkshop workshop_;  // outlives the finishing thread, which drops the writers
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Entry>> entries_;   // every entry, in order, until reported
    std::deque<std::shared_ptr<Entry>> toFinish_;  // images for the finishing thread
    std::uint64_t bytesInFlight_ = 0;
    std::size_t imagesInFlight_ = 0;
    bool stopping_ = false;
    std::thread finisher_;
};

}  // namespace psd30
