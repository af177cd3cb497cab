// How the pixel output turns the native samples into the type the receptor
// chose: what AdjustFormat gives the pixel output to apply.
#pragma once

#include <cstdint>

#include "pixels/ImageRules.h"

// Conversions the pixel output applies (storeFlags).
enum PS30StoreFlag : std::uint32_t {
    kStore_HighByte = 0x01,
    kStore_ExpandRGBA = 0x02,
    kStore_ExpandRGB = 0x04,
    kStore_DropSurplus = 0x08,
    kStore_CMYKToRGB = 0x20,
    kStore_BitsToRGB = 0x40,
};

// The colour path every colour channel takes, and the conversion flags reported.
enum class StoreBranch : std::uint8_t {
    kNative,  // every channel into its own component (types kept, high bytes, surplus dropped)
    kExpand,  // index or gray level through the colour table into RGB(A)
    kCMYK,    // inks into RGB(A)
    kBits,    // 1-bit samples into black and white RGB
};

struct StoreConversion {
    std::uint32_t storeFlags = 0;  // PS30StoreFlag bits
    StoreBranch branch = StoreBranch::kNative;
    ImageRules rules;  // as the image was offered
};
