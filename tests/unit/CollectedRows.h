// The rows ReadImage delivers, as a test sees them: in order, each of the
// format's length, collected; a row can be refused, as a receptor may.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pixels/ReadImage.h"

namespace pixeltest {

// A band budget that makes every band one row.
inline constexpr std::int64_t kSingleRows = 1;

// The rows the pixel output delivers, checked to come in order and of the
// format's length; it can refuse a row, as a receptor may.
class CollectedRows final : public RowDelivery {
public:
    explicit CollectedRows(std::int32_t rowBytes, std::int32_t refuseRow = -1, KroResult refusal = kKroOk)
        : rowBytes_(rowBytes), refuseRow_(refuseRow), refusal_(refusal) {}
    KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t rowBytes) override {
        EXPECT_EQ(row, rows_) << "rows out of order";
        EXPECT_EQ(rowBytes, rowBytes_);
        ++rows_;
        bytes.insert(bytes.end(), pixels, pixels + rowBytes);
        return row == refuseRow_ ? refusal_ : kKroOk;
    }
    std::int32_t Rows() const { return rows_; }

    std::vector<std::uint8_t> bytes;

private:
    std::int32_t rowBytes_;
    std::int32_t refuseRow_;
    KroResult refusal_;
    std::int32_t rows_ = 0;
};

}  // namespace pixeltest
