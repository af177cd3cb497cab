// Built with the full vectoriser: the kernels are strided passes over rows,
// which the cheap cost model of the usual optimisation level leaves scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "pixels/ChannelStore.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "pixels/ColourKernels.h"
#include "pixels/MulDiv255.h"

namespace {

// Each kernel walks n pixels with a fixed step: the compiler unrolls and
// vectorises the loops it instantiates for the usual pixel sizes.
template <std::size_t Step>
struct Bytes {
    std::size_t step;  // used only when Step is 0 (a pixel size without its own instance)
    // A nonzero Step makes the multiplier a constant the compiler can see; with Step 0 the
    // run-time field is used.
    std::size_t At(std::size_t i) const { return (Step ? Step : step) * i; }
};

// In the four single-component kernels d already points at the component inside the first pixel,
// so At(i) reaches the same component of pixel i.
template <std::size_t Step>
void Put(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[px.At(i)] = s[i];
}
template <std::size_t Step>
void PutInverted(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[px.At(i)] = static_cast<std::uint8_t>(255 - s[i]);
}
// Reads the destination as well as writing it, so an earlier channel must have stored this
// component first.
template <std::size_t Step>
void Multiply(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[px.At(i)] = MulDiv255(d[px.At(i)], s[i]);
}
template <std::size_t Step>
void MultiplyInverted(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[px.At(i)] = MulDiv255(d[px.At(i)], 255u - s[i]);
}
template <std::size_t Step>
void ExpandTable(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n, const std::uint8_t* table) {
    for (std::size_t i = 0; i < n; ++i) {
        // Table entries are three bytes each: sample 10 takes bytes 30, 31 and 32.
        const std::uint8_t* entry = table + 3 * std::size_t{s[i]};
        std::uint8_t* p = d + px.At(i);
        p[0] = entry[0];
        p[1] = entry[1];
        p[2] = entry[2];
    }
}
template <std::size_t Step>
void FoldBlack(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = d + px.At(i);
        const unsigned black = s[i];
        // The three components must already hold ink amounts, so this runs after they are stored,
        // and once only, since it replaces them with light levels. Ink 100 with black 50 gives 255
        // - 150 = 105; ink 200 with black 100 is capped at 255 and gives 0. A fourth component is
        // left alone.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 - std::min(255u, p[c] + black));
    }
}
template <std::size_t Step>
void MultiplyBlack(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = d + px.At(i);
        // Also works on colours already in the pixel, but combines black with each stored level
        // directly, with no inversion here. The three colour channels must come before it.
        for (int c = 0; c < 3; ++c) p[c] = MultiplyLevels(p[c], s[i]);
    }
}
template <std::size_t Step>
void BitsToRGB(Bytes<Step> px, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // Any nonzero sample becomes 255, not just 1.
        const auto level = static_cast<std::uint8_t>(s[i] ? 255 : 0);
        std::uint8_t* p = d + px.At(i);
        p[0] = level;
        p[1] = level;
        p[2] = level;
    }
}

// Calls kernel with the pixel step as a compile-time constant where it is one
// of the common sizes.
template <typename Kernel>
void WithStep(std::size_t step, Kernel&& kernel) {
    switch (step) {
    case 1: kernel(Bytes<1>{1}); break;
    case 2: kernel(Bytes<2>{2}); break;
    case 3: kernel(Bytes<3>{3}); break;
    case 4: kernel(Bytes<4>{4}); break;
    case 5: kernel(Bytes<5>{5}); break;
    // Other sizes, such as six bytes per pixel, go through the Step 0 instance and give the same
    // result with a run-time multiplier.
    default: kernel(Bytes<0>{step}); break;
    }
}

// Expects d at the component's own byte. The flags are tested once per row, outside the pixel
// loops; with both set, the sample is inverted before it is multiplied in.
void StoreComponent8(std::size_t step, std::uint8_t* d, const std::uint8_t* s, std::size_t n, bool invert,
                     bool combine) {
    WithStep(step, [&](auto px) {
        if (combine) {
            if (invert) MultiplyInverted(px, d, s, n);
            else Multiply(px, d, s, n);
        } else {
            if (invert) PutInverted(px, d, s, n);
            else Put(px, d, s, n);
        }
    });
}

// The colour table as words, red in the first byte in memory, for the
// expanding stores of long rows: one word store (or merge) per pixel instead
// of three byte stores.
struct TableWords {
    explicit TableWords(const std::uint8_t* table) {
        for (std::size_t k = 0; k < 256; ++k) {
            // Copying bytes rather than shifting gives the same memory order on either endianness.
            // The zero fourth byte matters: ExpandTableWords4 ORs the entry over the kept byte,
            // and any other value would alter it.
            const std::uint8_t bytes[4] = {table[3 * k], table[3 * k + 1], table[3 * k + 2], 0};
            std::memcpy(&words[k], bytes, 4);
        }
    }
    std::uint32_t words[256];
};

constexpr std::size_t kWordTableRow = 512;  // shorter rows do not repay building the words

// Three-byte pixels: each pixel's word also writes the next pixel's first byte,
// which that pixel then overwrites; the last pixel is stored by its bytes.
void ExpandTableWords3(std::uint8_t* d, const std::uint8_t* s, std::size_t n, const std::uint8_t* table) {
    const TableWords table4(table);
    // Stops one pixel early because a four-byte write at the last pixel would run one byte past
    // the row. For n = 2 the word covers bytes 0 to 3, then the last pixel writes 3 to 5. Testing
    // i + 1 < n also avoids the wrap that n - 1 would have at n = 0.
    for (std::size_t i = 0; i + 1 < n; ++i) std::memcpy(d + 3 * i, &table4.words[s[i]], 4);
    if (n > 0) std::memcpy(d + 3 * (n - 1), table + 3 * std::size_t{s[n - 1]}, 3);
}

// Four-byte pixels: the colour merged into each pixel's word, its fourth byte kept.
void ExpandTableWords4(std::uint8_t* d, const std::uint8_t* s, std::size_t n, const std::uint8_t* table) {
    const TableWords table4(table);
    std::uint32_t keep;
    // Building the mask from bytes puts 0xFF on the fourth byte in memory on either endianness:
    // 0xFF000000 on a little-endian machine, 0x000000FF on a big-endian one.
    const std::uint8_t keepBytes[4] = {0, 0, 0, 0xFF};
    std::memcpy(&keep, keepBytes, 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, d + 4 * i, 4);
        word = (word & keep) | table4.words[s[i]];
        std::memcpy(d + 4 * i, &word, 4);
    }
}

// Four-byte pixels handled as words: the component is taken out, combined with
// the sample and put back with shifts and masks, so that the loop vectorises
// (a byte store every fourth byte does not).
template <typename Combine>
void StoreInWords(std::uint8_t* pixels, std::int32_t component, const std::uint8_t* s, std::size_t n,
                  Combine combine) {
    // Turns the component's place in memory into a bit position. Component 2 is shifted by 16 on a
    // little-endian machine and by 8 on a big-endian one.
    const unsigned shift = 8u * static_cast<unsigned>(std::endian::native == std::endian::little ? component
                                                                                                : 3 - component);
    const std::uint32_t keep = ~(std::uint32_t{0xFF} << shift);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, pixels + 4 * i, 4);
        // The result is ORed in without a mask, so combine must return 0 to 255; anything larger
        // would spill into neighbouring components.
        const std::uint32_t value = combine((word >> shift) & 0xFFu, std::uint32_t{s[i]});
        word = (word & keep) | (value << shift);
        std::memcpy(pixels + 4 * i, &word, 4);
    }
}

// Takes the address of the whole pixel, unlike StoreComponent8, since the component is picked out
// by shifting. Each flag pair gets its own lambda, so the loop itself has no branch on them.
void StoreComponentInWords(std::uint8_t* pixels, std::int32_t component, const std::uint8_t* s, std::size_t n,
                           bool invert, bool combine) {
    using Word = std::uint32_t;
    if (combine && invert) {
        StoreInWords(pixels, component, s, n, [](Word d, Word v) { return Word{MulDiv255(d, 255 - v)}; });
    } else if (combine) {
        StoreInWords(pixels, component, s, n, [](Word d, Word v) { return Word{MulDiv255(d, v)}; });
    } else if (invert) {
        StoreInWords(pixels, component, s, n, [](Word, Word v) { return 255 - v; });
    } else {
        StoreInWords(pixels, component, s, n, [](Word, Word v) { return v; });
    }
}

// Goes through memcpy because the byte pointers need not be aligned for 16-bit access. Values are
// in the machine's own byte order.
std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(std::uint8_t* p, std::uint32_t v) {
    // Keeps the low 16 bits, so callers must pass a value already within 0 to 65535.
    const auto value = static_cast<std::uint16_t>(v);
    std::memcpy(p, &value, 2);
}

// Here step is in bytes: the colours sit at bytes 0, 2 and 4 of each pixel and black at byte 2 * i
// of the sample row. As in the 8-bit kernel, the colours must be stored beforehand.
void MultiplyBlack16(std::size_t step, std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, d += step) {
        const std::uint16_t black = Load16(s + 2 * i);
        for (std::size_t c = 0; c < 3; ++c) Store16(d + 2 * c, MultiplyLevels(Load16(d + 2 * c), black));
    }
}

void StoreComponent16(std::size_t step, std::uint8_t* d, const std::uint8_t* s, std::size_t n, bool invert,
                      bool combine) {
    // XOR with 0xFFFF equals 65535 - v for a 16-bit value, so 1000 becomes 64535; XOR with 0
    // changes nothing. One loop thus serves both cases.
    const std::uint32_t flip = invert ? 0xFFFF : 0;
    if (combine) {
        for (std::size_t i = 0; i < n; ++i, d += step)
            Store16(d, MulDiv65535(Load16(d), Load16(s + 2 * i) ^ flip));
    } else {
        for (std::size_t i = 0; i < n; ++i, d += step) Store16(d, Load16(s + 2 * i) ^ flip);
    }
}

}  // namespace

// Stores count samples from startColumn on, samples[0] going to that column. A row, component or
// operation that does not suit the sink is ignored without an error, so callers may pass plans
// with channels that have no place in the output.
void StoreChannelRow(PixelSink& sink, const ChannelStore& store, std::int32_t row, const std::uint8_t* samples,
                     std::int32_t count, std::int32_t startColumn) {
    if (store.op == StoreOp::kDrop || row < 0 || row >= sink.height || startColumn < 0) return;
    // Clips at the right edge: width 100, start 90 and count 20 leave 10. A start past the edge
    // leaves 0 and the row is dropped.
    count = std::min(count, sink.width - std::min(startColumn, sink.width));
    if (count <= 0) return;

    const bool colourOp = store.op != StoreOp::kComponent;
    const bool anyWidth = store.op == StoreOp::kMultiplyBlack || store.op == StoreOp::kGrayLevels;
    // Colour operations write three components, so fewer cannot take them. Only kMultiplyBlack and
    // kGrayLevels have code for components wider than one byte.
    if (colourOp && (sink.components < 3 || (sink.componentBytes != 1 && !anyWidth))) return;
    if (!colourOp && (store.component < 0 || store.component >= sink.components)) return;

    sink.PrepareThrough(row);
    const std::size_t step = sink.PixelBytes();
    std::uint8_t* pixels = sink.Row(row) + static_cast<std::size_t>(startColumn) * step;
    const auto n = static_cast<std::size_t>(count);

    switch (store.op) {
    case StoreOp::kComponent:
        // Both tests are needed: two 2-byte components also make a four-byte pixel, but the word
        // kernel handles single bytes. It takes the pixel's start, so the component offset is
        // added only after this branch.
        if (step == 4 && sink.componentBytes == 1) {
            StoreComponentInWords(pixels, store.component, samples, n, store.invert, store.combine);
            break;
        }
        pixels += static_cast<std::size_t>(store.component) * sink.componentBytes;
        if (sink.componentBytes == 2) StoreComponent16(step, pixels, samples, n, store.invert, store.combine);
        else StoreComponent8(step, pixels, samples, n, store.invert, store.combine);
        break;
    case StoreOp::kExpandTable:
        // Without a colour table the pixels keep what they held.
        if (!sink.colorTable) break;
        if (n >= kWordTableRow && step == 3) ExpandTableWords3(pixels, samples, n, sink.colorTable);
        else if (n >= kWordTableRow && step == 4) ExpandTableWords4(pixels, samples, n, sink.colorTable);
        else WithStep(step, [&](auto px) { ExpandTable(px, pixels, samples, n, sink.colorTable); });
        break;
    case StoreOp::kExpandKeyed:
        // For this operation store.component carries the transparent index from ColourStore, not a
        // component number. The fourth byte is written too, as CoverageOf records, hence the need
        // for four-byte pixels.
        if (!sink.colorTable || step != 4) break;
        IndexedRowToRgba(samples, n, sink.colorTable, static_cast<std::uint8_t>(store.component), pixels);
        break;
    case StoreOp::kFoldBlack: WithStep(step, [&](auto px) { FoldBlack(px, pixels, samples, n); }); break;
    case StoreOp::kGrayLevels:
        // The samples must be as wide as the sink's components, since they are copied unconverted.
        // With 2-byte components, sample i is read at byte 2 * i and lands at bytes 0, 2 and 4 of
        // its pixel; a fourth component is untouched.
        for (std::size_t i = 0; i < n; ++i, pixels += step)
            for (std::size_t c = 0; c < 3; ++c)
                std::memcpy(pixels + c * sink.componentBytes, samples + i * sink.componentBytes, sink.componentBytes);
        break;
    case StoreOp::kMultiplyBlack:
        if (sink.componentBytes == 2) MultiplyBlack16(step, pixels, samples, n);
        else WithStep(step, [&](auto px) { MultiplyBlack(px, pixels, samples, n); });
        break;
    case StoreOp::kBitsToRGB: WithStep(step, [&](auto px) { BitsToRGB(px, pixels, samples, n); }); break;
    case StoreOp::kDrop: break;
    }
}

// Writes one constant over columns firstColumn up to but not including endColumn, with the same
// invert and combine rules as a stored row. An empty or reversed span does nothing, so ReadRow can
// call it for both sides of a mask without checking.
void FillChannelSpan(PixelSink& sink, const ChannelStore& store, std::int32_t row, std::uint8_t value,
                     std::int32_t firstColumn, std::int32_t endColumn) {
    if (store.op != StoreOp::kComponent || row < 0 || row >= sink.height) return;
    if (store.component < 0 || store.component >= sink.components) return;
    firstColumn = std::max(firstColumn, 0);
    endColumn = std::min(endColumn, sink.width);
    if (firstColumn >= endColumn) return;

    sink.PrepareThrough(row);
    const std::size_t step = sink.PixelBytes();
    std::uint8_t* pixels = sink.Row(row) + static_cast<std::size_t>(firstColumn) * step +
                           static_cast<std::size_t>(store.component) * sink.componentBytes;
    const auto n = static_cast<std::size_t>(endColumn - firstColumn);

    if (sink.componentBytes == 2) {
        // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128
        // becomes 32896. Inverting before scaling gives the same as inverting after, as 255 * 257
        // is 65535.
        const std::uint32_t level = (store.invert ? 255u - value : value) * 257u;
        for (std::size_t i = 0; i < n; ++i, pixels += step)
            Store16(pixels, store.combine ? MulDiv65535(Load16(pixels), level) : level);
        return;
    }
    const auto level = static_cast<std::uint8_t>(store.invert ? 255 - value : value);
    WithStep(step, [&](auto px) {
        if (store.combine) {
            // When combining, the default colour scales the alpha already stored instead of
            // replacing it, so that alpha must be written first.
            for (std::size_t i = 0; i < n; ++i) pixels[px.At(i)] = MulDiv255(pixels[px.At(i)], level);
        } else {
            for (std::size_t i = 0; i < n; ++i) pixels[px.At(i)] = level;
        }
    });
}
