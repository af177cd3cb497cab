#include "cli/export/DecodingBudget.h"

#include <algorithm>

namespace psd30 {
namespace {

// A transfer that held less than this share of the rows it delivered delivered them in bands.
constexpr std::uint64_t kBandShareDivisor = 4;
// Images this small say nothing: a whole small image and a band look alike,
// and what a transfer holds besides its rows is most of what it holds.
constexpr std::uint64_t kTellingImageBytes = std::uint64_t{64} << 20;

}  // namespace

std::uint64_t DecodingBudget::Estimate(std::uint64_t pixels) const {
    const std::lock_guard lock(mutex_);
    const std::uint64_t sixteenths = wholePixelSixteenths_ ? wholePixelSixteenths_ : kWidestPixelBytes * 16;
    const std::uint64_t whole = (pixels * sixteenths + 15) / 16;
    return bands_ ? std::min(whole, largestBand_) : whole;
}

bool DecodingBudget::DeliversInBands() const {
    const std::lock_guard lock(mutex_);
    return bands_;
}

void DecodingBudget::Hold(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return holding_ == 0 || holding_ + bytes <= bytes_; });
    holding_ += bytes;
}

void DecodingBudget::Release(std::uint64_t held, std::uint64_t pixels, std::uint64_t deliveredBytes,
                             std::uint64_t peakBytes) {
    {
        const std::lock_guard lock(mutex_);
        holding_ -= held;
        if (deliveredBytes >= kTellingImageBytes && pixels > 0) {
            if (peakBytes < deliveredBytes / kBandShareDivisor) {
                bands_ = true;
            } else {
                wholePixelSixteenths_ = std::max(wholePixelSixteenths_, (peakBytes * 16 + pixels - 1) / pixels);
            }
        }
        if (bands_) largestBand_ = std::max(largestBand_, peakBytes);
    }
    released_.notify_all();
}

}  // namespace psd30
