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
    struct Case {
        const char* name;
        std::uint64_t delivered;
        std::uint64_t peak;
        bool bands;
    };
    const Case cases[] = {
        {"a whole image", 512 * kMiB, 520 * kMiB, false},
        {"a band of a large image", 512 * kMiB, 5 * kMiB, true},
        {"a small image tells nothing", 16 * kMiB, 1 * kMiB, false},
        {"nothing delivered", 0, 0, false},
    };
    for (const Case& c : cases) {
        psd30::DecodingBudget budget(1024 * kMiB);
        EXPECT_EQ(budget.Estimate(800 * kMiB), 800 * kMiB) << c.name;  // nothing learnt yet
        const std::uint64_t held = budget.Estimate(c.delivered);
        budget.Hold(held);
        budget.Release(held, c.delivered, c.peak);
        EXPECT_EQ(budget.DeliversInBands(), c.bands) << c.name;
        EXPECT_EQ(budget.Estimate(800 * kMiB), c.bands ? c.peak : 800 * kMiB) << c.name;
        EXPECT_EQ(budget.Estimate(1 * kMiB), 1 * kMiB) << c.name;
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
    budget.Release(300 * kMiB, 300 * kMiB, 300 * kMiB);
    second.join();
    EXPECT_FALSE(heldWhileFull);
    budget.Hold(90 * kMiB);  // 10 + 90 fit
    budget.Release(90 * kMiB, 0, 0);
    budget.Release(10 * kMiB, 0, 0);
}

}  // namespace
