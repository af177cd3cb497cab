// The export's finishing queue on its own: what each image's caller wants to
// hear runs on the caller's thread, in the order handed in (plain reports
// among them); a hand-over waits while its most images are not yet written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "cli/export/EncodeQueue.h"

namespace {

TEST(EncodeQueue, ReportsRunOnTheCallersThreadInHandOverOrder) {
    psd30::EncodeQueue queue(2);
    const std::thread::id caller = std::this_thread::get_id();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> heard;
    std::atomic<bool> finishedOnCaller = false;
    for (int image = 0; image < 5; ++image) {
        queue.Finish(
            [&, image, released] {
                released.wait();
                if (std::this_thread::get_id() == caller) finishedOnCaller = true;
                return image == 3 ? std::string("disk full") : std::string();
            },
            [&, image](const std::string& failure) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                heard.push_back(std::to_string(image) + (failure.empty() ? "" : ":" + failure));
            });
        if (image == 2) queue.Then([&] { heard.push_back("report"); });
    }
    queue.Poll();
    EXPECT_TRUE(heard.empty());  // nothing is written yet
    release.set_value();
    queue.Drain({});
    EXPECT_FALSE(finishedOnCaller);
    EXPECT_EQ(heard, (std::vector<std::string>{"0", "1", "2", "report", "3:disk full", "4"}));
}

TEST(EncodeQueue, AHandOverWaitsWhileItsMostImagesAreNotYetWritten) {
    psd30::EncodeQueue queue(2, /*compressed=*/false, /*maxImages=*/1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    EXPECT_EQ(queue.workshop(), nullptr);  // nothing compressed: no threads for it
    queue.Finish(
        [released] { released.wait(); return std::string(); }, [](const std::string&) {});
    std::atomic<bool> secondAdmitted = false;
    std::thread second([&] {
        queue.Finish([] { return std::string(); }, [](const std::string&) {});
        secondAdmitted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a wrong admission to happen
    const bool admittedWhileFull = secondAdmitted;
    release.set_value();
    second.join();
    queue.Drain({});
    EXPECT_FALSE(admittedWhileFull);
    EXPECT_TRUE(secondAdmitted);
}

}  // namespace
