/*
 * Converts Lab rows to sRGB four pixels at a time with AVX2, following the scalar row's order of
 * operations. For each group, Rows gets the terms that depend on one sample, forms X and Z, and
 * sends each matrix row's clamped sum through Levels to the output. VectorLabRowsAvailable must
 * have returned true before VectorLabRows is called, since the processor would otherwise meet
 * instructions it lacks. Pixels after the last whole group are not written and remain the caller's
 * work. On other platforms, stubs take the place of both functions.
 */
#include "pixels/LabRowsVector.h"

#include "pixels/LabFormula.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LAB_ROWS_AVX2 1
#include <immintrin.h>

#include <cstring>
#endif

#if LAB_ROWS_AVX2

namespace {

// Enables AVX2 for the marked functions alone, so the rest of the program can still be built for
// processors without it.
#define AVX2_FUNCTION __attribute__((target("avx2")))

// Gathering loads are slow on some processors that have them; four lanes'
// indices are read back and loaded one by one instead.
struct Lanes {
    // The aligned store below requires a 16-byte boundary.
    alignas(16) std::int32_t index[4];
    AVX2_FUNCTION explicit Lanes(__m128i indices) { _mm_store_si128(reinterpret_cast<__m128i*>(index), indices); }
};

// base[index] of each lane.
AVX2_FUNCTION inline __m256d Gather(const double* base, const Lanes& lanes) {
    // The intrinsic takes its highest lane first, hence the descending order.
    return _mm256_set_pd(base[lanes.index[3]], base[lanes.index[2]], base[lanes.index[1]], base[lanes.index[0]]);
}

// base[stride × index] and base[stride × index + 1] of each lane, by one
// 16-byte load a lane.
template <int stride>
AVX2_FUNCTION inline void GatherPairs(const double* base, const Lanes& lanes, __m256d& first, __m256d& second) {
    // Lanes 0 and 2 share one register and 1 and 3 the other because the unpacks work within each
    // 128-bit half: interleaving (0, 2) with (1, 3) yields the order 0, 1, 2, 3.
    const __m256d evenLanes = _mm256_set_m128d(_mm_loadu_pd(base + stride * lanes.index[2]), _mm_loadu_pd(base + stride * lanes.index[0]));
    const __m256d oddLanes = _mm256_set_m128d(_mm_loadu_pd(base + stride * lanes.index[3]), _mm_loadu_pd(base + stride * lanes.index[1]));
    first = _mm256_unpacklo_pd(evenLanes, oddLanes);
    second = _mm256_unpackhi_pd(evenLanes, oddLanes);
}

// Each 64-bit lane's low half, as four 32-bit lanes.
AVX2_FUNCTION inline __m128i LowHalves(__m256i lanes) {
    // The even 32-bit elements are the low halves; they are gathered into the lower 128 bits, the
    // part the cast keeps.
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}
// A true comparison becomes -1 in its 32-bit lane and a false one 0, so the result serves both as
// a number to add and as a blend mask.
AVX2_FUNCTION inline __m128i Mask32(__m256d mask) { return LowHalves(_mm256_castpd_si256(mask)); }

// SrgbQuantizer::Level of four values in [0, 1].
AVX2_FUNCTION __m128i Levels(__m256d x, const SrgbQuantizer::Tables& tables, __m256d maximum) {
    const __m256d half = _mm256_set1_pd(0.5);
    // Adding a half before truncating rounds to nearest: with a maximum of 255, x = 0.001 gives
    // 3.2946 + 0.5, so level 3.
    const __m128i linear = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(maximum, _mm256_mul_pd(_mm256_set1_pd(12.92), x)), half));

    // The bucket comes straight from the high bits of the double, which grow with x for values
    // that are not negative.
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i keys64 = _mm256_sub_epi64(_mm256_srli_epi64(bits, SrgbQuantizer::kBucketShift),
                                            _mm256_set1_epi64x(SrgbQuantizer::kFirstBucketKey));
    // Both parts of the curve are computed for all four lanes, so a lane on the linear part also
    // reads the tables. The clamp keeps its key between 0 and kPowerBuckets; what it reads is
    // dropped by the blend at the end.
    const __m128i keys = _mm_min_epi32(_mm_max_epi32(LowHalves(keys64), _mm_setzero_si128()),
                                       _mm_set1_epi32(static_cast<int>(SrgbQuantizer::kPowerBuckets)));
    __m256d start, slope;
    GatherPairs<2>(tables.chords, Lanes(keys), start, slope);
    const __m256d bucketStart =
        _mm256_castsi256_pd(_mm256_and_si256(bits, _mm256_set1_epi64x(static_cast<long long>(SrgbQuantizer::kBucketStartMask))));
    // The chord gives the level by a straight line from the bucket's start, which can miss the
    // exact level by one; the thresholds then settle it.
    const __m128i estimate = _mm256_cvttpd_epi32(_mm256_add_pd(start, _mm256_mul_pd(_mm256_sub_pd(x, bucketStart), slope)));
    // Below the estimate's threshold, one level down; at or above the next
    // level's, one up (never both: the thresholds ascend).
    __m256d own, next;
    GatherPairs<1>(tables.thresholds, Lanes(estimate), own, next);
    // The masks are -1 where true, so adding one lowers the level and subtracting one raises it:
    // an estimate of 100 becomes 99 when x is below its own threshold, and 101 when x has reached
    // the next.
    const __m128i power = _mm_sub_epi32(_mm_add_epi32(estimate, Mask32(_mm256_cmp_pd(x, own, _CMP_LT_OQ))),
                                        Mask32(_mm256_cmp_pd(x, next, _CMP_GE_OQ)));
    const __m128i onLinearPart = Mask32(_mm256_cmp_pd(x, _mm256_set1_pd(SrgbQuantizer::kLinearLimit), _CMP_LE_OQ));
    return _mm_blendv_epi8(power, linear, onLinearPart);
}

AVX2_FUNCTION inline __m256d LabInverse(__m256d t) {
    const __m256d cube = _mm256_mul_pd(_mm256_mul_pd(t, t), t);
    const __m256d line = _mm256_mul_pd(_mm256_set1_pd(lab::kLineSlope), _mm256_sub_pd(t, _mm256_set1_pd(lab::kLineOffset)));
    // Both branches are computed and the mask picks the cube only strictly above the edge, as the
    // scalar function does.
    return _mm256_blendv_pd(line, cube, _mm256_cmp_pd(t, _mm256_set1_pd(lab::kEdge), _CMP_GT_OQ));
}

// One matrix row's sum, left to right, clamped to [0, 1].
AVX2_FUNCTION inline __m256d MatrixRow(const double (&row)[3], __m256d x, __m256d y, __m256d z) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(row[0]), x), _mm256_mul_pd(_mm256_set1_pd(row[1]), y)),
                                      _mm256_mul_pd(_mm256_set1_pd(row[2]), z));
    // Levels relies on this clamp, as it expects values in [0, 1].
    return _mm256_max_pd(_mm256_min_pd(sum, _mm256_set1_pd(1.0)), _mm256_setzero_pd());
}

AVX2_FUNCTION inline __m128i LoadFour(const std::uint8_t* samples) {
    std::int32_t word;
    // Copies exactly four bytes, so the load needs no alignment and does not read beyond the
    // group.
    std::memcpy(&word, samples, sizeof word);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
}
AVX2_FUNCTION inline __m128i LoadFour(const std::uint16_t* samples) {
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples)));
}
AVX2_FUNCTION inline void StoreFour(__m128i levels, std::uint8_t* samples) {
    // Two saturating packs narrow 32 bits to 16 and then to 8; levels up to 255 pass through
    // unchanged.
    const __m128i words = _mm_packus_epi32(levels, levels);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(samples, &bytes, sizeof bytes);
}
AVX2_FUNCTION inline void StoreFour(__m128i levels, std::uint16_t* samples) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples), _mm_packus_epi32(levels, levels));
}

// fy = (L + 16) / 116 with L = 100 × sample / maximum.
AVX2_FUNCTION inline __m256d FyOfLightness(__m128i samples, __m256d maximum) {
    // Multiplying before dividing repeats the table's order of steps, so the rounding matches the
    // scalar pixels of the same row.
    const __m256d lightness = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(100.0), _mm256_cvtepi32_pd(samples)), maximum);
    return _mm256_div_pd(_mm256_add_pd(lightness, _mm256_set1_pd(16.0)), _mm256_set1_pd(116.0));
}

// a / 500 or b / 200 of a 16-bit sample: its offset from neutral, divided.
AVX2_FUNCTION inline __m256d WideTerm(__m128i samples, double divisor) {
    const __m256d offset = _mm256_div_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(samples), _mm256_set1_pd(32768.0)), _mm256_set1_pd(256.0));
    return _mm256_div_pd(offset, _mm256_set1_pd(divisor));
}

// The one-sample terms of four pixels: looked up at 8 bits, where the tables
// (4 KiB) stay in the nearest cache; computed at 16 bits, where they (2 MiB)
// would not on a varied image.
AVX2_FUNCTION inline void Terms(const LabTerms& terms, const std::uint8_t* lightness, const std::uint8_t* a,
                                const std::uint8_t* b, __m256d, __m256d& fy, __m256d& y, __m256d& aTerm, __m256d& bTerm) {
    // The unnamed parameter is the maximum, which the tables already take into account.
    GatherPairs<2>(terms.fyAndY, Lanes(LoadFour(lightness)), fy, y);
    aTerm = Gather(terms.aTerm, Lanes(LoadFour(a)));
    bTerm = Gather(terms.bTerm, Lanes(LoadFour(b)));
}
AVX2_FUNCTION inline void Terms(const LabTerms&, const std::uint16_t* lightness, const std::uint16_t* a,
                                const std::uint16_t* b, __m256d maximum, __m256d& fy, __m256d& y, __m256d& aTerm,
                                __m256d& bTerm) {
    fy = FyOfLightness(LoadFour(lightness), maximum);
    y = LabInverse(fy);
    aTerm = WideTerm(LoadFour(a), 500.0);
    bTerm = WideTerm(LoadFour(b), 200.0);
}

template <typename Sample>
AVX2_FUNCTION void Rows(const LabTerms& terms, const SrgbQuantizer& curve, const Sample* lightness, const Sample* a,
                        const Sample* b, std::size_t count, const std::array<Sample*, 3>& rgb) {
    const SrgbQuantizer::Tables tables = curve.View();
    const __m256d maximum = _mm256_set1_pd(static_cast<double>(curve.Maximum()));
    // With a count of 10, i takes 0 and 4 and pixels 8 and 9 are left; a count below 4 converts
    // nothing.
    for (std::size_t i = 0; i + 4 <= count; i += 4) {
        __m256d fy, y, aTerm, bTerm;
        Terms(terms, lightness + i, a + i, b + i, maximum, fy, y, aTerm, bTerm);
        // X depends on L and a, and Z on L and b, so Y needs no further work here.
        const __m256d x = _mm256_mul_pd(_mm256_set1_pd(lab::kWhiteX), LabInverse(_mm256_add_pd(fy, aTerm)));
        const __m256d z = _mm256_mul_pd(_mm256_set1_pd(lab::kWhiteZ), LabInverse(_mm256_sub_pd(fy, bTerm)));
        for (std::size_t c = 0; c < 3; ++c) StoreFour(Levels(MatrixRow(lab::kMatrix[c], x, y, z), tables, maximum), rgb[c] + i);
    }
}

}  // namespace

bool VectorLabRowsAvailable() {
    // Fills in the processor data that the query below reads, which matters if this runs before
    // the program's constructors have.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Carries no AVX2 mark itself, so ordinary code can call it; the marked code starts at Rows.
void VectorLabRows(const LabTerms& terms, const SrgbQuantizer& curve, const std::uint8_t* lightness,
                   const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                   const std::array<std::uint8_t*, 3>& rgb) {
    Rows(terms, curve, lightness, a, b, count, rgb);
}

void VectorLabRows(const LabTerms& terms, const SrgbQuantizer& curve, const std::uint16_t* lightness,
                   const std::uint16_t* a, const std::uint16_t* b, std::size_t count,
                   const std::array<std::uint16_t*, 3>& rgb) {
    Rows(terms, curve, lightness, a, b, count, rgb);
}

#else

// Returning false keeps LabToRgb on its scalar loop for the whole row, so the empty functions
// below serve only to satisfy its calls at link time.
bool VectorLabRowsAvailable() { return false; }
void VectorLabRows(const LabTerms&, const SrgbQuantizer&, const std::uint8_t*, const std::uint8_t*,
                   const std::uint8_t*, std::size_t, const std::array<std::uint8_t*, 3>&) {}
void VectorLabRows(const LabTerms&, const SrgbQuantizer&, const std::uint16_t*, const std::uint16_t*,
                   const std::uint16_t*, std::size_t, const std::array<std::uint16_t*, 3>&) {}

#endif
