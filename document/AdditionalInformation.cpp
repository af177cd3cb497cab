#include "document/AdditionalInformation.h"

#include <algorithm>
#include <cstring>

#include "document/BigEndian.h"

namespace {

constexpr std::uint32_t kSignature8BIM = 0x3842494D;  // "8BIM"
constexpr std::uint32_t kSignature8B64 = 0x38423634;  // "8B64"
constexpr std::uint32_t kUnitsPerRead = 256;
// More units than the name's capacity in bytes can never be stored.
constexpr std::uint32_t kMostNameUnits = kUnicodeNameCapacity;

// Appends one code point as UTF-8 if it fits before the terminating zero.
bool AppendUtf8(char* name, std::size_t& used, std::uint32_t code) {
    std::uint8_t bytes[4];
    std::size_t count = 0;
    if (code < 0x80) {
        bytes[count++] = static_cast<std::uint8_t>(code);
    } else if (code < 0x800) {
        bytes[count++] = static_cast<std::uint8_t>(0xC0 | (code >> 6));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[count++] = static_cast<std::uint8_t>(0xE0 | (code >> 12));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    } else {
        bytes[count++] = static_cast<std::uint8_t>(0xF0 | (code >> 18));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | ((code >> 12) & 0x3F));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    }
    if (used + count >= static_cast<std::size_t>(kUnicodeNameCapacity)) return false;
    std::memcpy(name + used, bytes, count);
    used += count;
    return true;
}

// UTF-16 code units (big-endian) as UTF-8, up to the first zero unit or the
// capacity; an unpaired surrogate becomes U+FFFD.
void StoreUnicodeName(const std::uint8_t* units, std::uint32_t count, char* name) {
    std::size_t used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t code = LoadUInt16BE(units + 2 * i);
        if (code == 0) break;
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count) {
            const std::uint32_t low = LoadUInt16BE(units + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
        if (!AppendUtf8(name, used, code)) break;
    }
    name[used] = 0;
}

// 'luni': a 4-byte count of UTF-16 units and the units, as far as the block holds them.
KroResult ReadUnicodeName(DocumentStream& stream, const InformationBlock& block, PS30Layer* layer) {
    std::uint32_t count = 0;
    if (block.length < 4) return kKroOk;
    if (stream.Seek(block.dataStart) != kKroOk || stream.ReadUInt32(count) != kKroOk) return kKroErr_ReadFailed;
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>({count, (block.length - 4) / 2, kMostNameUnits}));
    std::uint8_t units[2 * kMostNameUnits];
    for (std::uint32_t read = 0; read < count;) {
        const std::uint32_t chunk = std::min(kUnitsPerRead, count - read);
        if (stream.Read(units + 2 * read, 2 * chunk) != kKroOk) return kKroErr_ReadFailed;
        read += chunk;
    }
    StoreUnicodeName(units, count, layer->unicodeName);
    layer->hasUnicodeName = 1;
    return kKroOk;
}

// The first 4 bytes of a block as a signed value (the id, or the group kind);
// nothing for a shorter block.
KroResult ReadBlockValue(DocumentStream& stream, const InformationBlock& block, std::optional<std::int32_t>& value) {
    std::uint32_t stored = 0;
    if (block.length < 4) return kKroOk;
    if (stream.Seek(block.dataStart) != kKroOk || stream.ReadUInt32(stored) != kKroOk) return kKroErr_ReadFailed;
    value = static_cast<std::int32_t>(stored);
    return kKroOk;
}

}  // namespace

bool LargeLengthKey(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                 "Alph", "FMsk", "lnk2", "lnk3", "lnkE", "FEid", "FXid",
                                                 "PxSD", "cinf", "extd", "extn", "artd", "pths", "FELS"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

std::optional<InformationBlock> InformationWalk::Next() {
    constexpr std::uint64_t kHeadBytes = 8;  // signature and key
    InformationBlock block{};
    std::uint8_t head[kHeadBytes];
    if (next_ > end_ || end_ - next_ < kHeadBytes + 4) return std::nullopt;
    if (stream_.Seek(next_) != kKroOk || stream_.Read(head, sizeof head) != kKroOk) return Fail();
    const std::uint32_t signature = LoadUInt32BE(head);
    std::memcpy(block.keyBytes, head + 4, sizeof block.keyBytes);
    const std::uint32_t lengthBytes = version_ == 2 && LargeLengthKey(block.Key()) ? 8 : 4;
    if ((signature != kSignature8BIM && signature != kSignature8B64) || end_ - next_ < kHeadBytes + lengthBytes) {
        next_ = end_;
        return std::nullopt;
    }
    if (stream_.ReadLength(lengthBytes, block.length) != kKroOk) return Fail();
    block.dataStart = next_ + kHeadBytes + lengthBytes;
    if (block.length > end_ - block.dataStart) {
        next_ = end_;
        return std::nullopt;
    }
    const std::uint64_t padding = padded_ ? (4 - block.length % 4) % 4 : 0;
    next_ = block.dataStart + block.length + padding;
    return block;
}

std::optional<InformationBlock> InformationWalk::Fail() {
    failed_ = true;
    next_ = end_;
    return std::nullopt;
}

KroResult ReadLayerInformation(DocumentStream& stream, std::uint16_t version, std::uint64_t start, std::uint64_t end,
                               PS30Layer* layer) {
    std::optional<std::int32_t> layerId, section, divider;
    InformationWalk walk(stream, version, start, end, false);
    KroResult result = kKroOk;
    // The first block of each key counts.
    while (result == kKroOk) {
        const std::optional<InformationBlock> block = walk.Next();
        if (!block) break;
        const std::string_view key = block->Key();
        if (key == "luni" && !layer->hasUnicodeName) {
            result = ReadUnicodeName(stream, *block, layer);
        } else if (key == "lyid" && !layerId) {
            result = ReadBlockValue(stream, *block, layerId);
        } else if (key == "lsct" && !section) {
            result = ReadBlockValue(stream, *block, section);
        } else if (key == "lsdk" && !divider) {
            result = ReadBlockValue(stream, *block, divider);
        }
    }
    if (walk.Failed()) result = kKroErr_ReadFailed;
    layer->hasLayerId = layerId.has_value();
    layer->layerId = layerId.value_or(0);
    layer->groupKind = section.value_or(divider.value_or(0));  // 'lsct' before 'lsdk'
    return result;
}

namespace {

constexpr std::int32_t kOpenFolder = 1;
constexpr std::int32_t kClosedFolder = 2;
constexpr std::int32_t kGroupEnd = 3;
constexpr std::int32_t kClosedMark = -2;

bool IsFolder(const PS30Layer& layer) {
    return layer.groupKind == kOpenFolder || layer.groupKind == kClosedFolder;
}

// From the top record down, a folder opens a group and a marker closes the
// innermost one open; parentLayer links each record to the folder whose group
// is open above it. The first pass lets every folder open a group and marks
// the folders a marker closes; the second lets only those open one.
void LinkGroups(PS30Layer* layers, std::int32_t count, bool firstPass) {
    std::int32_t open = -1;
    for (std::int32_t i = count - 1; i >= 0; --i) {
        PS30Layer& layer = layers[i];
        const bool opensGroup = IsFolder(layer) && (firstPass || layer.parentLayer == kClosedMark);
        layer.parentLayer = open;
        if (layer.groupKind == kGroupEnd && open >= 0) {
            const std::int32_t folder = open;
            open = layers[folder].parentLayer;
            if (firstPass) layers[folder].parentLayer = kClosedMark;
        } else if (opensGroup) {
            open = i;
        }
    }
}

}  // namespace

// Removing the folders no marker closes changes no other pairing (a marker
// always closes the innermost open folder, never one of those), so the
// second pass pairs as the first did.
void AssignGroupParents(PS30Layer* layers, std::int32_t count) {
    LinkGroups(layers, count, true);
    LinkGroups(layers, count, false);
}
