/*
 * Turns one row of image bytes into a PNG row: a byte naming the filter, followed by the
 * differences from predicted bytes. FilterRowBy maps the caller's choice to a filter, or lets
 * AdaptiveRow try several and keep the one with the smallest sum. FilterRow does the work for one
 * filter and branches on whether there is a row above. An empty previous stands for the first row
 * of an image; otherwise it must be at least as long as row.
 */
#include "cli/PngFilters.h"

#include <cstdlib>
#include <cstring>

namespace psd30 {
namespace {

// Estimates left + up - upLeft and returns the neighbour nearest to it. With left 10, up 20 and
// upLeft 12 the estimate is 18, the distances are 8, 2 and 6, and up wins. Ties must go to left,
// then up, because a PNG decoder repeats the same choice.
std::uint8_t PaethPredictor(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int toLeft = std::abs(p - left);
    const int toUp = std::abs(p - up);
    const int toUpLeft = std::abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
    if (toUp <= toUpLeft) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upLeft);
}

// The first row of an image filters against a row of zeros: Up becomes None,
// Paeth becomes Sub and Average halves the left byte.
void FilterFirstRow(RowFilter filter, const std::uint8_t* row, std::size_t n, std::size_t stride, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        // stride is the distance in bytes to the same component of the pixel on the left; the
        // first pixel has none and uses zero.
        const std::uint8_t left = i >= stride ? row[i - stride] : 0;
        switch (filter) {
        case RowFilter::None:
        case RowFilter::Up: out[i] = row[i]; break;
        case RowFilter::Sub:
        case RowFilter::Paeth: out[i] = static_cast<std::uint8_t>(row[i] - left); break;
        case RowFilter::Average: out[i] = static_cast<std::uint8_t>(row[i] - (left >> 1)); break;
        }
    }
}

void FilterWithAbove(RowFilter filter, const std::uint8_t* up, const std::uint8_t* row, std::size_t n, std::size_t stride,
                     std::uint8_t* out) {
    // The first stride bytes have no left neighbour, so each filter handles them apart; the
    // minimum keeps a row shorter than one pixel within bounds.
    const std::size_t head = stride < n ? stride : n;
    switch (filter) {
    case RowFilter::None: std::memcpy(out, row, n); return;
    case RowFilter::Sub:
        std::memcpy(out, row, head);
        // The difference wraps modulo 256, which the decoder's addition undoes: 3 - 5 is stored as
        // 254.
        for (std::size_t i = head; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - stride]);
        return;
    case RowFilter::Up:
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
        return;
    case RowFilter::Average:
        for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - (up[i] >> 1));
        for (std::size_t i = head; i < n; ++i) {
            // The sum is made in int, so 255 + 255 halves to 255 without losing the carry.
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - stride] + up[i]) >> 1));
        }
        return;
    case RowFilter::Paeth:
        // With left and upLeft both zero the predictor always gives up, so no call is needed.
        for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
        for (std::size_t i = head; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - stride], up[i], up[i - stride]));
        }
        return;
    }
}

// The sum of the bytes' magnitudes when read as signed: small sums predict
// well-compressing rows.
std::uint64_t SignedMagnitude(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A byte of 254 counts as 2, not 254, so small negative differences are as cheap as small
        // positive ones.
        const int value = static_cast<std::int8_t>(bytes[i]);
        sum += static_cast<std::uint64_t>(value < 0 ? -value : value);
    }
    return sum;
}

// Both out and scratch need room for row.size() + 1 bytes, the filter byte included.
void AdaptiveRow(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row, std::size_t stride,
                 std::uint8_t* out, std::span<std::uint8_t> scratch) {
    const std::size_t n = row.size() + 1;
    constexpr RowFilter kCandidates[] = {RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Paeth};
    // The best so far lives in out; each other candidate is tried in a scratch row.
    std::uint8_t* trial = scratch.data();
    FilterRow(kCandidates[0], previous, row, stride, out);
    std::uint64_t best = SignedMagnitude(out + 1, row.size());
    for (std::size_t c = 1; c < std::size(kCandidates); ++c) {
        // Without a row above, Up gives the bytes of None and Paeth those of Sub, so trying them
        // could not lower the sum.
        if (previous.empty() && (kCandidates[c] == RowFilter::Up || kCandidates[c] == RowFilter::Paeth)) continue;
        FilterRow(kCandidates[c], previous, row, stride, trial);
        const std::uint64_t sum = SignedMagnitude(trial + 1, row.size());
        // Strictly smaller, so on a tie the earlier candidate stays, None first of all.
        if (sum < best) {
            best = sum;
            std::memcpy(out, trial, n);
        }
    }
}

}  // namespace

// Writes row.size() + 1 bytes to out, which must not overlap the inputs, as later bytes still read
// the unfiltered ones before them.
void FilterRow(RowFilter filter, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row,
               std::size_t stride, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(filter);
    if (previous.empty()) {
        FilterFirstRow(filter, row.data(), row.size(), stride, out + 1);
    } else {
        FilterWithAbove(filter, previous.data(), row.data(), row.size(), stride, out + 1);
    }
}

// scratch is touched only by Adaptive; the fixed choices write straight to out.
void FilterRowBy(FilterChoice choice, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row,
                 std::size_t stride, std::uint8_t* out, std::span<std::uint8_t> scratch) {
    switch (choice) {
    case FilterChoice::None: FilterRow(RowFilter::None, previous, row, stride, out); return;
    case FilterChoice::Up: FilterRow(RowFilter::Up, previous, row, stride, out); return;
    case FilterChoice::Paeth: FilterRow(RowFilter::Paeth, previous, row, stride, out); return;
    case FilterChoice::Adaptive: AdaptiveRow(previous, row, stride, out, scratch); return;
    }
}

}  // namespace psd30
