// Built with the full vectoriser: these loops are permutes of whole pixels,
// which the cheap cost model of the usual optimisation level leaves scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "pixels/InterleaveKernels.h"

#include <cstring>

#include "pixels/ColourKernels.h"

namespace {

// Where the loader can pick a version per processor, the kernels also come in
// an AVX2 build. Not under ThreadSanitizer: the loader runs the version
// choosers of a program's own code before the sanitizer's run time has started,
// and their instrumented entries would crash it.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__)
#define PS30_PIXEL_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define PS30_PIXEL_KERNEL
#endif

template <typename T>
void Interleave3(T* __restrict d, const T* __restrict a, const T* __restrict b, const T* __restrict c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        d[3 * i] = a[i];
        d[3 * i + 1] = b[i];
        d[3 * i + 2] = c[i];
    }
}

template <typename T>
void Interleave4(T* __restrict d, const T* __restrict a, const T* __restrict b, const T* __restrict c,
                 const T* __restrict e, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        d[4 * i] = a[i];
        d[4 * i + 1] = b[i];
        d[4 * i + 2] = c[i];
        d[4 * i + 3] = e[i];
    }
}

// The black is folded in per component (a saturating subtraction, or a
// multiplication by a constant divisor), which vectorises along with the
// interleaving.
template <std::uint8_t (*Level)(std::uint8_t, std::uint8_t)>
void InkPixels3(std::uint8_t* __restrict d, const std::uint8_t* __restrict c, const std::uint8_t* __restrict m,
                const std::uint8_t* __restrict y, const std::uint8_t* __restrict k, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        d[3 * i] = Level(c[i], k[i]);
        d[3 * i + 1] = Level(m[i], k[i]);
        d[3 * i + 2] = Level(y[i], k[i]);
    }
}

template <std::uint8_t (*Level)(std::uint8_t, std::uint8_t)>
void InkPixels4(std::uint8_t* __restrict d, const std::uint8_t* __restrict c, const std::uint8_t* __restrict m,
                const std::uint8_t* __restrict y, const std::uint8_t* __restrict k, const std::uint8_t* __restrict a,
                std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        d[4 * i] = Level(c[i], k[i]);
        d[4 * i + 1] = Level(m[i], k[i]);
        d[4 * i + 2] = Level(y[i], k[i]);
        d[4 * i + 3] = a[i];
    }
}

std::uint8_t MultipliedLevel(std::uint8_t ink, std::uint8_t black) { return MultiplyLevels(ink, black); }

PS30_PIXEL_KERNEL void InkPixels3x8(std::uint8_t* d, const std::uint8_t* const* s, const std::uint8_t* k,
                                    std::size_t n) {
    InkPixels3<LevelFromInks>(d, s[0], s[1], s[2], k, n);
}
PS30_PIXEL_KERNEL void MultipliedPixels3x8(std::uint8_t* d, const std::uint8_t* const* s, const std::uint8_t* k,
                                           std::size_t n) {
    InkPixels3<MultipliedLevel>(d, s[0], s[1], s[2], k, n);
}
PS30_PIXEL_KERNEL void InkPixels4x8(std::uint8_t* d, const std::uint8_t* const* s, const std::uint8_t* k,
                                    std::size_t n) {
    InkPixels4<LevelFromInks>(d, s[0], s[1], s[2], k, s[3], n);
}
PS30_PIXEL_KERNEL void MultipliedPixels4x8(std::uint8_t* d, const std::uint8_t* const* s, const std::uint8_t* k,
                                           std::size_t n) {
    InkPixels4<MultipliedLevel>(d, s[0], s[1], s[2], k, s[3], n);
}

PS30_PIXEL_KERNEL void Interleave3x8(std::uint8_t* d, const std::uint8_t* const* s, std::size_t n) {
    Interleave3(d, s[0], s[1], s[2], n);
}
PS30_PIXEL_KERNEL void Interleave4x8(std::uint8_t* d, const std::uint8_t* const* s, std::size_t n) {
    Interleave4(d, s[0], s[1], s[2], s[3], n);
}
// The 16-bit rows are the readers' own buffers and the pixel buffer, both
// aligned for 16-bit access.
PS30_PIXEL_KERNEL void Interleave3x16(std::uint8_t* d, const std::uint8_t* const* s, std::size_t n) {
    auto w = [](const std::uint8_t* p) { return reinterpret_cast<const std::uint16_t*>(p); };
    Interleave3(reinterpret_cast<std::uint16_t*>(d), w(s[0]), w(s[1]), w(s[2]), n);
}
PS30_PIXEL_KERNEL void Interleave4x16(std::uint8_t* d, const std::uint8_t* const* s, std::size_t n) {
    auto w = [](const std::uint8_t* p) { return reinterpret_cast<const std::uint16_t*>(p); };
    Interleave4(reinterpret_cast<std::uint16_t*>(d), w(s[0]), w(s[1]), w(s[2]), w(s[3]), n);
}

}  // namespace

void InterleaveRow(std::uint8_t* pixels, std::int32_t components, std::int32_t componentBytes,
                   const std::uint8_t* const* sources, std::size_t count) {
    const bool wide = componentBytes == 2;
    if (components == 3) return wide ? Interleave3x16(pixels, sources, count) : Interleave3x8(pixels, sources, count);
    if (components == 4) return wide ? Interleave4x16(pixels, sources, count) : Interleave4x8(pixels, sources, count);
    const auto size = static_cast<std::size_t>(componentBytes);
    const std::size_t step = static_cast<std::size_t>(components) * size;
    for (std::int32_t c = 0; c < components; ++c) {
        const std::uint8_t* source = sources[c];
        std::uint8_t* out = pixels + static_cast<std::size_t>(c) * size;
        for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * step, source + i * size, size);
    }
}

void InterleaveCmykRow(std::uint8_t* pixels, std::int32_t components, const std::uint8_t* const* sources,
                       const std::uint8_t* black, std::size_t count) {
    if (components == 4) return InkPixels4x8(pixels, sources, black, count);
    if (components == 3) return InkPixels3x8(pixels, sources, black, count);
}

void InterleaveCmykMultipliedRow(std::uint8_t* pixels, std::int32_t components, const std::uint8_t* const* sources,
                                 const std::uint8_t* black, std::size_t count) {
    if (components == 4) return MultipliedPixels4x8(pixels, sources, black, count);
    if (components == 3) return MultipliedPixels3x8(pixels, sources, black, count);
}
