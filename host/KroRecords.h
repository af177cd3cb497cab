// Records handed across the module boundary. Their byte layouts are those of the
// 32-bit Windows build; on a 64-bit build only pointer fields grow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/KroGuid.h"

// One record of the class table that DllGetClassInfo hands to the host.
struct KroClassInfo {
    KroGuid classId;
    std::uint32_t classVersion;
    KroGuid interfaceId;
    std::uint32_t interfaceVersion;
};
static_assert(sizeof(KroClassInfo) == 40);
static_assert(offsetof(KroClassInfo, classVersion) == 16);
static_assert(offsetof(KroClassInfo, interfaceId) == 20);
static_assert(offsetof(KroClassInfo, interfaceVersion) == 36);

// The data format a reader asks of a data object; the layout of FORMATETC.
struct KroFormatDescriptor {
    std::uint16_t formatId;
    void* targetDevice;
    std::uint32_t aspect;
    std::int32_t pieceIndex;
    std::uint32_t mediumTypes;
};
static_assert(offsetof(KroFormatDescriptor, formatId) == 0);
static_assert(offsetof(KroFormatDescriptor, targetDevice) == sizeof(void*));
static_assert(offsetof(KroFormatDescriptor, aspect) == 2 * sizeof(void*));
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(KroFormatDescriptor) == 20);
static_assert(offsetof(KroFormatDescriptor, pieceIndex) == 12);
static_assert(offsetof(KroFormatDescriptor, mediumTypes) == 16);
#endif

// Pixel type codes, the host's numbering (5 is never produced).
enum KroPixelType : std::int32_t {
    kPixelType_RGB24 = 0,
    kPixelType_RGBA32 = 1,
    kPixelType_Indexed8 = 2,
    kPixelType_IndexedAlpha = 3,
    kPixelType_CMYK = 4,
    kPixelType_RGB48 = 6,
    kPixelType_Bits1 = 7,
};

struct KroColorEntry {
    std::uint16_t flags;
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
};
static_assert(sizeof(KroColorEntry) == 8);

inline constexpr int kKroPaletteCapacity = 256;

// The pixel format offered to, and adjusted for, a pixel receptor.
struct KroPixelFormat {
    std::int32_t height;
    std::int32_t width;
    std::int32_t xResolution;
    std::int32_t yResolution;
    std::int32_t rowBytes;
    std::int32_t pixelType;
    std::int16_t componentsPerPixel;
    std::int16_t bitsPerComponent;
    std::int16_t reserved;
    std::int16_t padding;  // never written by the module
    std::int32_t paletteCount;
    std::int32_t paletteCapacity;
    KroColorEntry palette[kKroPaletteCapacity];
};
static_assert(sizeof(KroPixelFormat) == 2088);
static_assert(offsetof(KroPixelFormat, rowBytes) == 16);
static_assert(offsetof(KroPixelFormat, pixelType) == 20);
static_assert(offsetof(KroPixelFormat, componentsPerPixel) == 24);
static_assert(offsetof(KroPixelFormat, bitsPerComponent) == 26);
static_assert(offsetof(KroPixelFormat, reserved) == 28);
static_assert(offsetof(KroPixelFormat, paletteCount) == 32);
static_assert(offsetof(KroPixelFormat, paletteCapacity) == 36);
static_assert(offsetof(KroPixelFormat, palette) == 40);

// Candidate pixel types in order of preference; after Begin entry 0 holds the
// receptor's choice.
struct KroPixelTypeList {
    std::int32_t pixelTypes[4];
};
static_assert(sizeof(KroPixelTypeList) == 16);

// Number of meaningful entries of a KroPixelTypeList.
using KroPixelTypeCount = std::int16_t;
