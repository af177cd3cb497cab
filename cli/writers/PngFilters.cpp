#include "cli/writers/PngFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace psd30 {
namespace {

inline std::uint8_t PaethPredictor(std::int16_t left, std::int16_t up, std::int16_t upLeft) {
    const std::int16_t toLeft = static_cast<std::int16_t>(std::abs(up - upLeft));
    const std::int16_t toUp = static_cast<std::int16_t>(std::abs(left - upLeft));
    const std::int16_t toUpLeft = static_cast<std::int16_t>(std::abs(left + up - 2 * upLeft));
    const std::int16_t notLeft = toUp <= toUpLeft ? up : upLeft;
    const bool takeLeft = (toLeft <= toUp) & (toLeft <= toUpLeft);
    return static_cast<std::uint8_t>(takeLeft ? left : notLeft);
}

#if defined(__SSE2__)
// Eight bytes widened to 16 bits.
inline __m128i Load8(const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
#endif

// Paeth filtering of bytes from..n. Each byte depends on the unfiltered rows
// only, so eight go at once where SSE2 is there.
void PaethFrom(std::size_t from, const std::uint8_t* up, const std::uint8_t* row, std::size_t n, std::size_t stride,
               std::uint8_t* out) {
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i a = Load8(row + i - stride), b = Load8(up + i), c = Load8(up + i - stride);
        const __m128i toLeft = Abs16(_mm_sub_epi16(b, c));
        const __m128i toUp = Abs16(_mm_sub_epi16(a, c));
        const __m128i toUpLeft = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        // Ties go to left, then up: take left unless it is farther than one of the others.
        const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(toLeft, toUp), _mm_cmpgt_epi16(toLeft, toUpLeft));
        const __m128i upLeftOverUp = _mm_cmpgt_epi16(toUp, toUpLeft);
        const __m128i other = _mm_or_si128(_mm_and_si128(upLeftOverUp, c), _mm_andnot_si128(upLeftOverUp, b));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(notLeft, other), _mm_andnot_si128(notLeft, a));
        const __m128i filtered = _mm_sub_epi16(Load8(row + i), predicted);
        const __m128i packed = _mm_packus_epi16(_mm_and_si128(filtered, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - stride], up[i], up[i - stride]));
}

// The first row of an image filters against a row of zeros: Up becomes None,
// Paeth becomes Sub and Average halves the left byte.
void FilterFirstRow(RowFilter filter, const std::uint8_t* row, std::size_t n, std::size_t stride, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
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

// Filters bytes begin..end of a row, every one of which has a byte stride to its left.
void FilterRange(RowFilter filter, const std::uint8_t* up, const std::uint8_t* row, std::size_t begin, std::size_t end,
                 std::size_t stride, std::uint8_t* out) {
    switch (filter) {
    case RowFilter::None: std::memcpy(out + begin, row + begin, end - begin); return;
    case RowFilter::Sub:
        for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - stride]);
        return;
    case RowFilter::Up:
        for (std::size_t i = begin; i < end; ++i) out[i] = static_cast<std::uint8_t>(row[i] - up[i]);
        return;
    case RowFilter::Average:
        for (std::size_t i = begin; i < end; ++i) {
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - stride] + up[i]) >> 1));
        }
        return;
    case RowFilter::Paeth: PaethFrom(begin, up, row, end, stride, out); return;
    }
}

void FilterWithAbove(RowFilter filter, const std::uint8_t* up, const std::uint8_t* row, std::size_t n, std::size_t stride,
                     std::uint8_t* out) {
    // The first pixel has nothing to its left: Sub stores it, Paeth predicts it from above.
    const std::size_t head = stride < n ? stride : n;
    for (std::size_t i = 0; i < head; ++i) {
        switch (filter) {
        case RowFilter::None:
        case RowFilter::Sub: out[i] = row[i]; break;
        case RowFilter::Up:
        case RowFilter::Paeth: out[i] = static_cast<std::uint8_t>(row[i] - up[i]); break;
        case RowFilter::Average: out[i] = static_cast<std::uint8_t>(row[i] - (up[i] >> 1)); break;
        }
    }
    FilterRange(filter, up, row, head, n, stride, out);
}

// The sum of the bytes' magnitudes when read as signed: small sums predict
// well-compressing rows.
std::uint64_t SignedMagnitude(const std::uint8_t* bytes, std::size_t n) {
    // 32-bit partial sums over runs short enough not to overflow vectorise well.
    constexpr std::size_t kRun = std::size_t{1} << 20;
    std::uint64_t sum = 0;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(n, start + kRun);
        std::uint32_t part = 0;
        for (std::size_t i = start; i < end; ++i) {
            const std::uint8_t b = bytes[i];
            part += b < 128 ? b : 256u - b;
        }
        sum += part;
    }
    return sum;
}

constexpr RowFilter kCandidates[] = {RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Average, RowFilter::Paeth};

// Every candidate filtered whole, the smallest kept.
void AdaptiveWholeRow(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row, std::size_t stride,
                      std::uint8_t* out, std::span<std::uint8_t> scratch) {
    const std::size_t n = row.size() + 1;
    // The best so far lives in out; each other candidate is tried in a scratch row.
    std::uint8_t* trial = scratch.data();
    FilterRow(kCandidates[0], previous, row, stride, out);
    std::uint64_t best = SignedMagnitude(out + 1, row.size());
    for (std::size_t c = 1; c < std::size(kCandidates); ++c) {
        if (previous.empty() && (kCandidates[c] == RowFilter::Up || kCandidates[c] == RowFilter::Paeth)) continue;
        FilterRow(kCandidates[c], previous, row, stride, trial);
        const std::uint64_t sum = SignedMagnitude(trial + 1, row.size());
        if (sum < best) {
            best = sum;
            std::memcpy(out, trial, n);
        }
    }
}

// Long rows: the candidates are judged on a sample of the row (one block of
// kSampleBytes in kSampleEvery), and only the chosen one filters it whole.
constexpr std::size_t kSampleBytes = 64;
constexpr std::size_t kSampleEvery = 4;

void AdaptiveRow(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row, std::size_t stride,
                 std::uint8_t* out, std::span<std::uint8_t> scratch) {
    const std::size_t n = row.size();
    if (previous.empty() || n < 4 * kSampleBytes * kSampleEvery) return AdaptiveWholeRow(previous, row, stride, out, scratch);
    RowFilter chosen = RowFilter::None;
    std::uint64_t best = UINT64_MAX;
    for (const RowFilter candidate : kCandidates) {
        std::uint64_t sum = 0;
        for (std::size_t at = kSampleBytes; at + kSampleBytes <= n; at += kSampleBytes * kSampleEvery) {
            FilterRange(candidate, previous.data(), row.data(), at, at + kSampleBytes, stride, scratch.data());
            sum += SignedMagnitude(scratch.data() + at, kSampleBytes);
        }
        if (sum < best) {
            best = sum;
            chosen = candidate;
        }
    }
    FilterRow(chosen, previous, row, stride, out);
}

}  // namespace

void FilterRow(RowFilter filter, std::span<const std::uint8_t> previous, std::span<const std::uint8_t> row,
               std::size_t stride, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(filter);
    if (previous.empty()) {
        FilterFirstRow(filter, row.data(), row.size(), stride, out + 1);
    } else {
        FilterWithAbove(filter, previous.data(), row.data(), row.size(), stride, out + 1);
    }
}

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
