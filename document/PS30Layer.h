// One layer record of a Photoshop 3.0 document, and one ruler guide.
#pragma once

#include <cstdint>

inline constexpr int kMaxLayerChannels = 32;     // channel entries kept per record
inline constexpr int kMaxBlendRanges = 66;       // blending-range entries kept per record
inline constexpr int kLayerNameCapacity = 256;   // 255 characters and a zero byte
inline constexpr int kUnicodeNameCapacity = 1024;  // UTF-8 bytes and a zero byte

struct PS30Layer {
    std::int32_t top, left, bottom, right;
    // Sum of every channel's length: wrapping at 2^32 where lengths have 4
    // bytes, else at most kBeyondAnyStream.
    std::uint64_t channelDataLength;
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
    std::uint64_t channelLengths[kMaxLayerChannels];  // as stored, or at most kBeyondAnyStream
    std::uint8_t blendRanges[kMaxBlendRanges][4];
    char name[kLayerNameCapacity];

    // Further information of later documents (in the dialects that read it).
    std::uint8_t hasUnicodeName;
    std::uint8_t hasLayerId;
    std::int32_t layerId;
    std::int32_t groupKind;    // 0 layer, 1 open folder, 2 closed folder, 3 the marker that ends a group
    std::int32_t parentLayer;  // the record of the folder holding this one, or -1
    char unicodeName[kUnicodeNameCapacity];  // UTF-8, zero-terminated
    // Where the record's additional-information blocks begin (they end with
    // the record), or 0 when the record holds none the dialect reads.
    std::uint64_t informationStart;

    // Where the record lies in the stream and where its channel data begins,
    // noted by every parse (document/LayerLayout.cpp).
    std::uint64_t recordStart;
    std::uint64_t recordLength;
    std::uint64_t dataStart;
};

// A position past any a stream can reach (positions are 32-bit): reading there fails.
inline constexpr std::uint64_t kBeyondAnyStream = std::uint64_t{1} << 40;

struct PS30Guide {
    std::int32_t position;   // in 1/32 pixel
    std::int8_t direction;   // 0 vertical, 1 horizontal, as stored
};

inline constexpr int kMaxGuides = 256;
