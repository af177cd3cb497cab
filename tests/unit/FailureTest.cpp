// The internal failure causes and the result codes hosts get for them, and
// the checked sums and products of sizes from the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "document/CheckedMath.h"
#include "document/Failure.h"

namespace {

TEST(FailureTest, EachCauseHasTheHostsResultCode) {
    // Several causes share one host code, so the table pins the grouping: a cause moved to another
    // code changes what hosts see.
    const struct {
        Failure failure;
        KroResult expected;
    } cases[] = {
        {Failure::kTruncated, kKroErr_ReadFailed},       {Failure::kSectionPastStream, kKroErr_ReadFailed},
        {Failure::kSectionTooLarge, kKroErr_OutOfMemory}, {Failure::kRowTooWide, kKroErr_OutOfMemory},
        {Failure::kNoMemory, kKroErr_OutOfMemory},        {Failure::kNoDataObject, kKroErr_OutOfMemory},
        {Failure::kNoTable, kKroErr_OutOfMemory},         {Failure::kNotADocument, kKroErr_BadFormat},
        {Failure::kUndeliverable, kKroErr_BadFormat},     {Failure::kUnknownCompression, kKroErr_BadFormat},
        {Failure::kBadDescriptor, kKroErr_BadFormat},
        {Failure::kBadAdjustment, kKroErr_BadFormat},
    };
    for (const auto& c : cases) {
        // Names the case by its number, as the loop would otherwise not tell which one failed.
        SCOPED_TRACE(static_cast<int>(c.failure));
        EXPECT_EQ(ToKroResult(c.failure), c.expected);
    }
}

TEST(FailureTest, CheckedArithmeticSeesOverflow) {
    constexpr std::uint32_t kMost = std::numeric_limits<std::uint32_t>::max();
    // A sum that lands exactly on the maximum is a result, not an overflow; the next line goes one
    // past it.
    EXPECT_EQ(CheckedAdd<std::uint32_t>(kMost - 1, 1), kMost);
    EXPECT_EQ(CheckedAdd<std::uint32_t>(kMost, 1), std::nullopt);
    EXPECT_EQ(CheckedMul<std::int64_t>(std::int64_t{1} << 31, std::int64_t{1} << 31), std::int64_t{1} << 62);
    // 2^32 * 2^31 is 2^63, one more than the signed type can hold.
    EXPECT_EQ(CheckedMul<std::int64_t>(std::int64_t{1} << 32, std::int64_t{1} << 31), std::nullopt);
    // The product is -2^31, which fits although +2^31 would not.
    EXPECT_EQ(CheckedMul<std::int32_t>(-65536, 32768), std::numeric_limits<std::int32_t>::min());
    // Ending exactly at the top is still within range; 11 in place of 10 is one too many.
    EXPECT_TRUE(EndsWithin<std::uint32_t>(10, kMost - 10));
    EXPECT_FALSE(EndsWithin<std::uint32_t>(11, kMost - 10));
}

}  // namespace
