// How many images the decoding workers decode at once, by what the module
// holds while it decodes one. A module that decodes a whole image before its
// first row holds about the image; one that delivers rows band by band holds a
// band, whatever the image's size. The budget learns which from the host's
// memory services (what each transfer took at most), and admits transfers
// while what they will hold fits: one alone always goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace psd30 {

class DecodingBudget {
public:
    static constexpr std::uint64_t kDefaultBytes = std::uint64_t{512} << 20;
    // What a whole image is taken to cost a pixel until a transfer tells: 16-bit RGBA's.
    static constexpr std::uint64_t kWidestPixelBytes = 8;

    explicit DecodingBudget(std::uint64_t bytes = kDefaultBytes) : bytes_(bytes) {}

    // What a transfer of an image of `pixels` will hold, by what the transfers so far held.
    std::uint64_t Estimate(std::uint64_t pixels) const;
    // Waits while others hold the budget and `bytes` more would not fit, then holds them.
    void Hold(std::uint64_t bytes);
    // Gives back what Hold took, and learns from what the transfer of an
    // image of `pixels` held at most against the bytes of the rows it delivered.
    void Release(std::uint64_t held, std::uint64_t pixels, std::uint64_t deliveredBytes, std::uint64_t peakBytes);
    // Whether a transfer was seen to hold far less than its image.
    bool DeliversInBands() const;

private:
    std::uint64_t bytes_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::uint64_t holding_ = 0;
    bool bands_ = false;
    std::uint64_t largestBand_ = 0;      // the most a transfer in bands held
    std::uint64_t wholePixelSixteenths_ = 0;  // the most a whole image held a pixel, in 16ths of a byte (0: none seen)
};

}  // namespace psd30
