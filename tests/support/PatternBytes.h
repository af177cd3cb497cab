// Hand-made pattern blocks ('Patt'): patterns of 8-bit channels, raw or
// PackBits-coded (each row one literal run), with a written flag for every
// array of the list, for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psdtest {

// What one pattern is built from. Channels fill the array slots in order: slots past the last
// channel are written as absent, and channels beyond slot arrays + 1 are left out.
struct PatternPixels {
    std::string id;
    std::uint32_t mode = 3;  // RGB
    std::int32_t width = 0, height = 0;
    std::vector<std::vector<std::uint8_t>> channels;  // width * height samples each, colour channels first
    bool packBits = false;
    std::uint32_t arrays = 24;  // the list's channel count (Photoshop writes 24)
};

class PatternBytes {
public:
    // Builds from the inside out, array, then list, then pattern, because a size field stands
    // before its bytes. Returns the object so that calls can be chained, one pattern after
    // another.
    PatternBytes& Add(const PatternPixels& pattern) {
        std::vector<std::uint8_t> one;
        Put32(one, 1);
        Put32(one, pattern.mode);
        Put16(one, std::uint16_t(pattern.height));
        Put16(one, std::uint16_t(pattern.width));
        Put32(one, 2);  // the name "P" and its closing zero
        Put16(one, 'P');
        Put16(one, 0);
        one.push_back(std::uint8_t(pattern.id.size()));
        one.insert(one.end(), pattern.id.begin(), pattern.id.end());
        if (pattern.mode == 2) one.insert(one.end(), 768, 0);
        std::vector<std::uint8_t> list;
        Rect(list, pattern.width, pattern.height);
        Put32(list, pattern.arrays);
        // The list has two slots more than its count. With arrays = 24 and three channels, slots 0
        // to 2 carry data and 3 to 25 a zero flag.
        for (std::uint32_t i = 0; i < pattern.arrays + 2; ++i) {
            if (i >= pattern.channels.size()) {
                Put32(list, 0);
                continue;
            }
            std::vector<std::uint8_t> array;
            Put32(array, 8);
            Rect(array, pattern.width, pattern.height);
            Put16(array, 8);
            array.push_back(pattern.packBits ? 1 : 0);
            Rows(array, pattern, pattern.channels[i]);
            Put32(list, 1);
            // The size covers what follows it: 23 bytes of depth, rectangle, depth again and
            // coding flag, then the samples. A raw 2 x 2 channel gives 27.
            Put32(list, std::uint32_t(array.size()));
            list.insert(list.end(), array.begin(), array.end());
        }
        Put32(one, 3);
        Put32(one, std::uint32_t(list.size()));
        one.insert(one.end(), list.begin(), list.end());
        // The size leaves out the zeros added below, which bring the total to a multiple of 4 so
        // that the next pattern starts aligned.
        Put32(bytes, std::uint32_t(one.size()));
        bytes.insert(bytes.end(), one.begin(), one.end());
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    static void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    }
    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
        Put16(out, std::uint16_t(v >> 16));
        Put16(out, std::uint16_t(v));
    }
    static void Rect(std::vector<std::uint8_t>& out, std::int32_t width, std::int32_t height) {
        // The order is top, left, bottom, right, so height goes before width.
        for (const std::int32_t v : {0, 0, height, width}) Put32(out, std::uint32_t(v));
    }
    static void Rows(std::vector<std::uint8_t>& out, const PatternPixels& pattern, const std::vector<std::uint8_t>& samples) {
        const auto row = [&](std::int32_t y) { return samples.begin() + std::ptrdiff_t(y) * pattern.width; };
        if (!pattern.packBits) {
            out.insert(out.end(), samples.begin(), samples.end());
            return;
        }
        for (std::int32_t y = 0; y < pattern.height; ++y) Put16(out, std::uint16_t(pattern.width + 1));
        for (std::int32_t y = 0; y < pattern.height; ++y) {
            // A header of width - 1 announces width literal bytes, which holds for widths from 1
            // to 128 only; 129 would give 128, the no-operation header.
            out.push_back(std::uint8_t(pattern.width - 1));
            out.insert(out.end(), row(y), row(y) + pattern.width);
        }
    }
};

}  // namespace psdtest
