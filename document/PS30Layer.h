// One layer record of a Photoshop 3.0 document, and one ruler guide.
#pragma once

#include <cstdint>

inline constexpr int kMaxLayerChannels = 32;     // channel entries kept per record
inline constexpr int kMaxBlendRanges = 66;       // blending-range entries kept per record
inline constexpr int kLayerNameCapacity = 256;   // 255 characters and a zero byte

struct PS30Layer {
    std::int32_t top, left, bottom, right;
    std::uint32_t channelDataLength;   // sum of every channel's length, wrapping at 2^32
    std::uint16_t channelCount;        // channel entries, user mask included
    std::int16_t colorChannelCount;    // entries whose id is not -2
    std::uint32_t blendMode;           // key, first character in the most significant byte
    std::uint8_t opacity;
    std::uint8_t clipping;
    std::uint8_t transparencyProtected;
    std::uint8_t visible;
    std::uint8_t hasUserMask;
    std::int32_t maskTop, maskLeft, maskBottom, maskRight;
    std::uint8_t maskDefaultColor;
    std::uint8_t maskPositionRelative;
    std::uint8_t maskEnabled;
    std::uint8_t maskInvert;
    std::uint8_t blendRangeCount;      // 0 to 66
    std::int32_t channelIds[kMaxLayerChannels];
    std::uint32_t channelLengths[kMaxLayerChannels];
    std::uint8_t blendRanges[kMaxBlendRanges][4];
    char name[kLayerNameCapacity];
};

struct PS30Guide {
    std::int32_t position;   // in 1/32 pixel
    std::int8_t direction;   // 0 vertical, 1 horizontal, as stored
};

inline constexpr int kMaxGuides = 256;
