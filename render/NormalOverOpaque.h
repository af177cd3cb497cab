// Normal mode at full coverage (no opacity, fill or mask below 1) for 8-bit
// RGBA rows, four pixels at a time where the backdrop is opaque: then each
// colour is (a s + (255 - a) b) / 255 and alpha stays 255. That quotient never
// lies half-way between two levels, so rounding it in integers gives exactly
// what the float kernel gives. Groups whose backdrop is not wholly opaque are
// left to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PS30_RENDER_SSE2 1
#endif

// Composites groups of four pixels from the first on, for as long as their
// backdrop is opaque; returns how many pixels it composited (a multiple of 4).
inline std::size_t NormalOverOpaqueRgba8(const std::uint8_t* source, std::uint8_t* backdrop, std::size_t pixels) {
    std::size_t done = 0;
#if defined(PS30_RENDER_SSE2)
    const __m128i alphaLanes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    for (; done + 4 <= pixels; done += 4) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backdrop + 4 * done));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, alphaLanes), alphaLanes)) != 0xFFFF) break;
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * done));
        const __m128i sourceAlpha = _mm_and_si128(s, alphaLanes);
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(sourceAlpha, zero));
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(sourceAlpha, alphaLanes));
        if ((clear & 0x8888) == 0x8888) continue;  // all four clear
        if ((opaque & 0x8888) == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(backdrop + 4 * done), s);
            continue;
        }
        const auto blendHalf = [&](__m128i sh, __m128i bh) {
            __m128i a = _mm_shufflelo_epi16(sh, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i t =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, sh), _mm_mullo_epi16(_mm_sub_epi16(full, a), bh)), half);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        const __m128i low = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(b, zero));
        b = _mm_or_si128(_mm_packus_epi16(low, high), alphaLanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(backdrop + 4 * done), b);
    }
#else
    for (; done + 4 <= pixels; done += 4) {
        const std::uint8_t* s = source + 4 * done;
        std::uint8_t* b = backdrop + 4 * done;
        if (b[3] != 255 || b[7] != 255 || b[11] != 255 || b[15] != 255) break;
        for (int p = 0; p < 4; ++p, s += 4, b += 4) {
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned t = a * s[c] + (255u - a) * b[c] + 128u;
                b[c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
            }
        }
    }
#endif
    return done;
}
