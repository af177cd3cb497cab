// The export's finishing pipeline: images whose rows are all in are finished
// (for PNG their last bands compressed; the file written, closed and put in
// place) on a finishing thread, in the order handed in, while the decoding
// workers go on with the next images; PNG bands compress on the threads of the
// queue's workshop. At most maxImages images wait to be finished: a hand-over
// waits while they are there. The images' pixels wait nowhere but in their
// bands in flight, which the workshop bounds. What each image's caller wants to
// hear runs on the caller's thread, in order, from Poll and Drain.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/export/ExportPipeline.h"
#include "cli/writers/BandWorkshop.h"

namespace psd30 {

class EncodeQueue final : public ExportPipeline {
public:
    // jobs: compressing threads (at least 1), made only when the images are
    // compressed (PNG). maxImages: images handed over and not yet finished, at
    // most (0: 2 x jobs + 2).
    explicit EncodeQueue(std::size_t jobs, bool compressed = true, std::size_t maxImages = 0);
    // Finishes what was handed over; reports not yet run are dropped.
    ~EncodeQueue() override;
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    void PrepareForImage(std::uint64_t bytes) override {
        if (workshop_) workshop_->PrepareForImage(bytes);
    }
    BandWorkshop* workshop() override { return workshop_ ? &*workshop_ : nullptr; }
    bool TakesImagesFromThreads() const override { return true; }
    // finish runs on the finishing thread.
    void Finish(std::function<std::string()> finish, std::function<void(const std::string&)> done) override;
    void Then(std::function<void()> report) override;
    void Poll() override;
    void Drain(const std::function<void()>& tick) override;

private:
    struct Entry {
        std::function<std::string()> finish;  // empty for a plain report
        std::function<void(const std::string&)> done;
        std::function<void()> report;
        std::string failure;
        bool finished = false;
    };

    void FinishLoop();
    // Takes the reports due at the front of the queue, in order.
    std::deque<std::shared_ptr<Entry>> TakeDue();
    static void Run(Entry& entry);

    std::size_t maxImages_;
    std::optional<BandWorkshop> workshop_;  // outlives the finishing thread, which drops the writers
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Entry>> entries_;   // every entry, in order, until reported
    std::deque<std::shared_ptr<Entry>> toFinish_;  // images for the finishing thread
    std::size_t imagesInFlight_ = 0;
    bool stopping_ = false;
    std::thread finisher_;
};

}  // namespace psd30
