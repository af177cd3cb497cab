// How many images decode at once: a module's transfers are taken to hold
// their whole image until one is seen to hold far less than the rows it
// delivered; transfers are admitted while what they hold fits the budget, and
// one alone always goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cli/export/DecodingBudget.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(DecodingBudget, LearnsFromWhatTransfersHeldAgainstWhatTheyDelivered) {
    constexpr std::uint64_t kPixels = 64 * kMiB;  // 16-bit RGBA: 512 MiB
    struct Case {
        const char* name;
        std::uint64_t pixels;
        std::uint64_t delivered;
        std::uint64_t peak;
        bool bands;
        std::uint64_t estimate;  // then, of an image of kPixels
    };
    const Case cases[] = {
        {"a whole 16-bit RGBA image", kPixels, 8 * kPixels, 8 * kPixels + 4 * kMiB, false, 8 * kPixels + 4 * kMiB},
        {"a whole 8-bit RGB image", kPixels, 3 * kPixels, 3 * kPixels + 4 * kMiB, false, 3 * kPixels + 4 * kMiB},
        {"a band of a large image", kPixels, 8 * kPixels, 5 * kMiB, true, 5 * kMiB},
        {"a small image tells nothing", kMiB, 8 * kMiB, 1 * kMiB, false, 8 * kPixels},
        {"nothing delivered", kPixels, 0, 0, false, 8 * kPixels},
    };
    for (const Case& c : cases) {
        psd30::DecodingBudget budget(1024 * kMiB);
        EXPECT_EQ(budget.Estimate(kPixels), 8 * kPixels) << c.name;  // nothing learnt yet: the widest pixels
        const std::uint64_t held = budget.Estimate(c.pixels);
        budget.Hold(held);
        budget.Release(held, c.pixels, c.delivered, c.peak);
        EXPECT_EQ(budget.DeliversInBands(), c.bands) << c.name;
        EXPECT_EQ(budget.Estimate(kPixels), c.estimate) << c.name;
    }
}

TEST(DecodingBudget, HoldWaitsWhileTheBudgetIsFullAndOneAloneAlwaysGoes) {
    psd30::DecodingBudget budget(100 * kMiB);
    budget.Hold(300 * kMiB);  // larger than the budget, alone
    std::atomic<bool> secondHeld = false;
    std::thread second([&] {
        budget.Hold(10 * kMiB);
        secondHeld = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time for a wrong admission to happen
    const bool heldWhileFull = secondHeld;
    budget.Release(300 * kMiB, 0, 0, 0);
    second.join();
    EXPECT_FALSE(heldWhileFull);
    budget.Hold(90 * kMiB);  // 10 + 90 fit
    budget.Release(90 * kMiB, 0, 0, 0);
    budget.Release(10 * kMiB, 0, 0, 0);
}

}  // namespace
