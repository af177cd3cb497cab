/*
 * Maps a document's structure by hopping from length field to length field, without decoding
 * pixels. Both ReadFileLayout overloads wrap their input in a ByteSource and run one Walker over
 * it, which fills a FileLayout with the layers, the place of their channel data, the composite's
 * extent, the features in use and the first place where the data ends too early. The header has to
 * be looked at first, because the version sets the width of later length fields and the colour
 * mode decides how one resource is read. TruncationOf and NeededFeatures then answer questions
 * from the finished layout.
 */
#include "cli/FileLayout.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace psd30 {
namespace {

constexpr std::uint64_t kHeaderBytes = 26;
constexpr std::int32_t kMostLayers = 4096;
constexpr std::uint16_t kLargeDocumentVersion = 2;
constexpr std::uint16_t kIndexedMode = 2, kMultichannelMode = 7, kLabMode = 9;
constexpr std::uint16_t kTransparentIndexResource = 1047;

// Reads at an offset, from a file or from memory; false past the end.
class ByteSource {
public:
    using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;
    ByteSource(std::uint64_t size, ReadAt read) : size_(size), read_(std::move(read)) {}

    std::uint64_t size() const { return size_; }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const { return Number(offset, 4); }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const {
        const std::optional<std::uint32_t> value = Number(offset, 2);
        return value ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*value)) : std::nullopt;
    }
    // A length of 4 bytes, or of 8 where wide (large documents).
    std::optional<std::uint64_t> Length(std::uint64_t offset, bool wide) const {
        if (!wide) {
            const std::optional<std::uint32_t> value = U32(offset);
            return value ? std::optional<std::uint64_t>(*value) : std::nullopt;
        }
        // Stored high half first; a failure of either half makes the whole length unreadable.
        const std::optional<std::uint32_t> high = U32(offset), low = U32(offset + 4);
        if (!high || !low) return std::nullopt;
        // Capped so that offsets plus lengths cannot wrap; no file is that long.
        return std::min(std::uint64_t{*high} << 32 | *low, std::uint64_t{1} << 62);
    }
    std::string Chars4(std::uint64_t offset) const {
        const std::optional<std::uint32_t> value = U32(offset);
        // An empty text equals no signature, so GlobalBlocks stops on it.
        if (!value) return {};
        std::string text(4, ' ');
        // Takes the top byte first: 0x3842494D becomes "8BIM".
        for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>(*value >> (24 - 8 * i) & 0xFF);
        return text;
    }

private:
    // Every read goes through here, so read_ is called only with a range inside size_. The buffer
    // limits count to 4.
    std::optional<std::uint32_t> Number(std::uint64_t offset, std::size_t count) const {
        // Subtracting from the size instead of adding to the offset avoids wrapping. With 100
        // bytes, 4 at offset 98 are refused because only 2 remain.
        if (offset > size_ || size_ - offset < count) return std::nullopt;
        std::uint8_t bytes[4] = {};
        if (!read_(offset, bytes, count)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
        return value;
    }

    std::uint64_t size_;
    ReadAt read_;
};

// "channel 0", "transparency channel", "user mask channel".
std::string ChannelName(std::int16_t id) {
    if (id == -1) return "transparency channel";
    if (id == -2) return "user mask channel";
    return "channel " + std::to_string(id);
}

// Meant for a single Walk, since layout_ gathers results as it goes. The source is held by
// reference and must outlive the walker.
class Walker {
public:
    explicit Walker(const ByteSource& source) : source_(source) { layout_.fileSize = source.size(); }

    FileLayout Walk() {
        std::uint64_t at = kHeaderBytes;
        if (!Within("the file header", 0, kHeaderBytes)) return layout_;
        // Must precede the sections below, which depend on wide_ and mode_.
        HeaderFeatures();
        if (!LengthSection("the colour mode data", at)) return layout_;
        // Taken before LengthSection moves at, so that Resources gets the start of the content
        // and, in the moved at, its end.
        const std::uint64_t resources = at + 4;
        if (!LengthSection("the image resources", at)) return layout_;
        Resources(resources, at);
        // The two sections above have 4-byte lengths in every document; from here on a large
        // document uses 8 bytes.
        const std::uint64_t lengthBytes = wide_ ? 8 : 4;
        const std::optional<std::uint64_t> layerAndMask = source_.Length(at, wide_);
        if (!layerAndMask) {
            Truncated("the length of the layer and mask section", at, at + lengthBytes);
            return layout_;
        }
        const std::uint64_t compositeAt = at + lengthBytes + *layerAndMask;
        // Walked on when cut short, so that each layer's own cut channel can be named.
        const bool whole = Within("the layer and mask section", at, compositeAt);
        // A shorter section cannot even hold the length of the layer info.
        if (*layerAndMask >= lengthBytes) LayerSection(at + lengthBytes, compositeAt);
        // Done before the return for a cut section, so the compression of the layers found is
        // still reported.
        CompressionFeatures();
        if (!whole) return layout_;
        layout_.compositeOffset = compositeAt;
        layout_.compositeCompression = source_.U16(compositeAt);
        if (!layout_.compositeCompression) {
            Truncated("the composite image", compositeAt, compositeAt + 2);
            return layout_;
        }
        CompressionFeature(*layout_.compositeCompression);
        layout_.compositeEnd = CompositeEnd(compositeAt, *layout_.compositeCompression);
        // Called for its side effect: it notes the truncation if the composite runs past the end.
        if (layout_.compositeEnd) Within("the composite image", compositeAt, *layout_.compositeEnd);
        return layout_;
    }

private:
    // Raw: every sample; PackBits: the row length table and the rows it counts.
    std::optional<std::uint64_t> CompositeEnd(std::uint64_t at, std::uint16_t compression) {
        // The same header offsets as in ParseFileHeader.
        const std::optional<std::uint32_t> height = source_.U32(14), width = source_.U32(18);
        const std::optional<std::uint16_t> channels = source_.U16(12), depth = source_.U16(22);
        if (!height || !width || !channels || !depth) return std::nullopt;
        // One-bit rows are rounded up to whole bytes: 10 pixels take 2 bytes, while at 16 bits
        // they take 20.
        const std::uint64_t rowBytes =
            *depth == 1 ? (std::uint64_t{*width} + 7) / 8 : std::uint64_t{*width} * (*depth / 8);
        // Each channel has its own set of rows, so 100 rows in 3 channels count as 300.
        const std::uint64_t rows = std::uint64_t{*height} * *channels;
        if (compression == 0) {
            // A header may claim a composite larger than 64 bits can count: it ends past any file.
            constexpr std::uint64_t kPastAnyFile = std::uint64_t{1} << 62;
            // Dividing the limit tests the product without computing it; the zero test keeps the
            // division valid for a width of 0.
            if (rowBytes != 0 && rows > kPastAnyFile / rowBytes) return kPastAnyFile;
            return at + 2 + rows * rowBytes;
        }
        // For other codes the end cannot be told from lengths alone, so the composite's extent
        // stays unknown.
        if (compression != 1) return std::nullopt;
        const std::uint64_t table = at + 2, countBytes = wide_ ? 4 : 2;
        // The table has to lie wholly inside the data before the loop dereferences its entries.
        if (!Within("the row lengths of the composite image", at, table + rows * countBytes)) return std::nullopt;
        std::uint64_t end = table + rows * countBytes;
        for (std::uint64_t row = 0; row < rows; ++row) {
            const std::uint64_t count = table + row * countBytes;
            // With the table ending at 1000, rows of 5 and 7 bytes put the end at 1012.
            end += wide_ ? *source_.U32(count) : *source_.U16(count);
        }
        return end;
    }

    void HeaderFeatures() {
        LaterFeatures& features = layout_.features;
        mode_ = source_.U16(24).value_or(0);
        wide_ = source_.U16(4) == kLargeDocumentVersion;
        features.largeDocument = wide_;
        features.floatSamples = source_.U16(22) == 32;
        features.lab = mode_ == kLabMode;
        features.multichannel = mode_ == kMultichannelMode;
    }

    void CompressionFeature(std::uint16_t code) {
        // Flags are only ever switched on, so one raw channel does not hide a compressed one
        // elsewhere.
        layout_.features.zip = layout_.features.zip || code == 2;
        layout_.features.zipPredicted = layout_.features.zipPredicted || code == 3;
    }

    void CompressionFeatures() {
        for (const LayoutLayer& layer : layout_.layers) {
            for (const LayoutChannel& channel : layer.channels) {
                if (channel.compression) CompressionFeature(*channel.compression);
            }
        }
    }

    // Resource blocks: signature, id, a name padded to even, a length, data padded to even.
    void Resources(std::uint64_t at, std::uint64_t end) {
        // The smallest block has 12 bytes: 4 for the signature, 2 for the id, 2 for an empty name
        // and 4 for the length.
        while (at + 12 <= end) {
            const std::optional<std::uint16_t> id = source_.U16(at + 4);
            const std::optional<std::uint16_t> nameByte = source_.U16(at + 6);
            if (!id || !nameByte) return;
            // The name's length is the high byte of nameByte. Length byte and text together are
            // rounded up to even: a name of 0 takes 2 bytes, of 3 takes 4 and of 4 takes 6.
            const std::uint64_t lengthAt = at + 6 + ((*nameByte >> 8) + 2) / 2 * 2;
            const std::optional<std::uint32_t> length = lengthAt + 4 <= end ? source_.U32(lengthAt) : std::nullopt;
            // A block that overruns the section ends the scan quietly; features found before it
            // stay.
            if (!length || lengthAt + 4 + *length > end) return;
            if (*id == kTransparentIndexResource && mode_ == kIndexedMode && *length >= 2) {
                // An index counts only if it fits a table of 256 colours; an unreadable one
                // becomes 0xFFFF and so counts as none.
                layout_.features.transparentIndex = source_.U16(lengthAt + 4).value_or(0xFFFF) < 256;
            }
            at = lengthAt + 4 + (std::uint64_t{*length} + 1) / 2 * 2;
        }
    }

    // The layer info, the global layer mask, then the global blocks up to end.
    void LayerSection(std::uint64_t at, std::uint64_t end) {
        const std::optional<std::uint64_t> infoLength = source_.Length(at, wide_);
        if (!infoLength) return;
        const std::uint64_t lengthBytes = wide_ ? 8 : 4;
        // Two bytes are the least that can hold a layer count.
        if (*infoLength >= 2) {
            Within("the layer info", at, at + lengthBytes + *infoLength);
            Layers(at + lengthBytes);
        }
        // Computed from the stored length, not from where Layers stopped, so a bad record does not
        // shift what follows.
        const std::uint64_t globalMask = at + lengthBytes + *infoLength;
        const std::optional<std::uint32_t> maskLength = globalMask < end ? source_.U32(globalMask) : std::nullopt;
        // The section may claim more than the file has, so the scan is limited to the bytes that
        // exist.
        if (maskLength) GlobalBlocks(globalMask + 4 + *maskLength, std::min(end, source_.size()));
    }

    // Blocks of a signature, a key, a length (8 bytes for some keys in large
    // documents) and data padded to a multiple of 4.
    void GlobalBlocks(std::uint64_t at, std::uint64_t end) {
        while (at + 12 <= end) {
            const std::string signature = source_.Chars4(at), key = source_.Chars4(at + 4);
            if (signature != "8BIM" && signature != "8B64") return;
            const bool wideLength = wide_ && WideLengthKey(key);
            const std::optional<std::uint64_t> length = source_.Length(at + 8, wideLength);
            const std::uint64_t data = at + 8 + (wideLength ? 8 : 4);
            // The inner min keeps the subtraction from wrapping when data lies past end: with end
            // 100 and data 104, 0 bytes are left.
            if (!length || *length > end - std::min(end, data)) return;
            // A block is searched for layers only when the layer info gave none, so the same
            // layers are not listed twice. layerBlock is set only if records were really read.
            if ((key == "Lr16" || key == "Lr32" || key == "Layr") && layout_.layers.empty()) {
                Layers(data);
                if (!layout_.layers.empty()) layout_.features.layerBlock = key;
            }
            if (key == "Mtrn" || key == "Mt16" || key == "Mt32") layout_.features.mergedTransparency = true;
            // A length of 5 moves on by 8.
            at = data + (*length + 3) / 4 * 4;
        }
    }

    // Asked only for large documents. A wrong answer would misread the length and lose the place
    // of every block after it.
    static bool WideLengthKey(const std::string& key) {
        for (const char* wideKey : {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "lnk3",
                                    "lnkE", "FEid", "FXid", "PxSD", "cinf", "extd", "extn", "artd", "pths", "FELS"}) {
            if (key == wideKey) return true;
        }
        return false;
    }

    bool Within(const std::string& part, std::uint64_t offset, std::uint64_t end) {
        if (end <= source_.size()) return true;
        Truncated(part, offset, end);
        return false;
    }

    void Truncated(const std::string& part, std::uint64_t offset, std::uint64_t end) {
        // The first finding is kept; later ones, met while walking on through a cut file, do not
        // replace it.
        if (!layout_.truncation) layout_.truncation = Truncation{part, offset, end};
    }

    // A section of a 4-byte length and that many bytes; at moves past it.
    bool LengthSection(const std::string& part, std::uint64_t& at) {
        const std::optional<std::uint32_t> length = source_.U32(at);
        if (!length) {
            Truncated("the length of " + part, at, at + 4);
            return false;
        }
        const std::uint64_t end = at + 4 + *length;
        if (!Within(part, at, end)) return false;
        // Moved only on success, so after a failure at still marks the start of the section.
        at = end;
        return true;
    }

    // A layer count, the records and the channel data (the layer info's content, or a Lr16 block's).
    void Layers(std::uint64_t at) {
        const std::optional<std::uint16_t> rawCount = source_.U16(at);
        if (!rawCount) return;
        const std::int16_t storedCount = static_cast<std::int16_t>(*rawCount);
        // Widened before abs, because -32768 has no positive 16-bit counterpart; it becomes 32768
        // and is refused by the limit below.
        const std::int32_t count = std::abs(std::int32_t{storedCount});
        if (count > kMostLayers) return;
        // The sign is a flag, not part of the number: -3 means 3 layers plus merged transparency.
        if (storedCount < 0) layout_.features.mergedTransparency = true;
        std::uint64_t record = at + 2;
        for (std::int32_t i = 0; i < count; ++i) {
            if (!Record(i, record)) return;
        }
        // Channel data begins where the last record ends, so no offset can be set until all
        // records are read. The data then follows in the order of the layers and of their
        // channels.
        std::uint64_t data = record;
        for (std::size_t i = 0; i < layout_.layers.size(); ++i) {
            for (LayoutChannel& channel : layout_.layers[i].channels) {
                channel.offset = data;
                // The code is the first 2 bytes of the data and is included in the channel's
                // length.
                channel.compression = channel.length >= 2 ? source_.U16(data) : std::nullopt;
                const std::string part = "layer " + std::to_string(i) + "'s " + ChannelName(channel.id);
                // The result is ignored so that channels past the end get offsets too, which
                // TruncationOf later compares with the file size.
                Within(part, data, data + channel.length);
                data += channel.length;
            }
        }
    }

    // Reads one record and moves at past it. On a cut record it returns false and adds nothing,
    // while the layers before it stay in the list.
    bool Record(std::int32_t index, std::uint64_t& at) {
        const std::string part = "layer " + std::to_string(index) + "'s record";
        LayoutLayer layer;
        // The order in which the file stores the edges; rearranging it would swap coordinates.
        std::int32_t* edges[] = {&layer.top, &layer.left, &layer.bottom, &layer.right};
        for (std::int32_t* edge : edges) {
            const std::optional<std::uint32_t> value = source_.U32(at);
            if (!value) {
                Truncated(part, at, at + 4);
                return false;
            }
            *edge = static_cast<std::int32_t>(*value);
            at += 4;
        }
        // A 2-byte id and a length of 8 or 4 bytes.
        const std::uint64_t entryBytes = wide_ ? 10 : 6;
        const std::optional<std::uint16_t> channels = source_.U16(at);
        // Covers the channel count, the entries and 16 more bytes: the 12 skipped below and the 4
        // of the extra length. Four channels in an ordinary document need 2 + 24 + 16 = 42. The
        // loop's dereferences rely on this check.
        if (!channels || !Within(part, at, at + 2 + *channels * entryBytes + 16)) return false;
        at += 2;
        for (std::uint16_t c = 0; c < *channels; ++c, at += entryBytes) {
            LayoutChannel channel;
            channel.id = static_cast<std::int16_t>(*source_.U16(at));
            channel.length = *source_.Length(at + 2, wide_);
            layer.channels.push_back(channel);
        }
        at += 12;  // blend signature and key, opacity, clipping, flags, filler
        const std::optional<std::uint32_t> extra = source_.U32(at);
        // The extra data is passed over by its length, without looking inside.
        if (!extra || !Within(part, at, at + 4 + *extra)) return false;
        at += 4 + *extra;
        // Added only when complete, so a layer's place in the list matches its record number.
        layout_.layers.push_back(std::move(layer));
        return true;
    }

    const ByteSource& source_;
    FileLayout layout_;
    bool wide_ = false;  // a large document's lengths
    std::uint16_t mode_ = 0;
};

}  // namespace

FileLayout ReadFileLayout(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file that cannot be opened or measured gives an empty layout, with no truncation noted by
    // a walk.
    if (!file || error) return FileLayout{};
    const ByteSource source(size, [&file](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        // A failed read leaves the stream in an error state, in which later seeks and reads would
        // fail as well.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count)));
    });
    return Walker(source).Walk();
}

FileLayout ReadFileLayout(std::span<const std::uint8_t> bytes) {
    const ByteSource source(bytes.size(), [bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        // No range check of its own: ByteSource has made it before calling.
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into);
        return true;
    });
    return Walker(source).Walk();
}

// A negative id asks about the composite, any other is an index into layers. The part's own
// overrun comes first, and the walk's first finding is the fallback.
std::optional<Truncation> FileLayout::TruncationOf(std::int32_t id) const {
    if (id < 0) {
        if (compositeOffset && compositeEnd && *compositeEnd > fileSize) {
            return Truncation{"the composite image", *compositeOffset, *compositeEnd};
        }
        return truncation;
    }
    if (static_cast<std::size_t>(id) < layers.size()) {
        for (const LayoutChannel& channel : layers[static_cast<std::size_t>(id)].channels) {
            // In a file of 1000 bytes, a channel at 900 with a length of 200 ends at 1100 and is
            // named.
            if (channel.offset + channel.length > fileSize) {
                return Truncation{"layer " + std::to_string(id) + "'s " + ChannelName(channel.id), channel.offset,
                                  channel.offset + channel.length};
            }
        }
    }
    return truncation;
}

// The phrases come out in the fixed order of the calls below; an empty list means none of these
// features was found.
std::vector<std::string> NeededFeatures(const FileLayout& layout) {
    const LaterFeatures& f = layout.features;
    std::vector<std::string> needs;
    const auto need = [&needs](bool used, std::string words) {
        if (used) needs.push_back(std::move(words));
    };
    need(f.largeDocument, "PSB");
    need(f.floatSamples, "32-bit samples");
    need(f.lab, "Lab colour");
    need(f.multichannel, "multichannel");
    need(f.transparentIndex, "a transparent index");
    // layerBlock holds a single key, so at most one of these three applies.
    need(f.layerBlock == "Lr16", "16-bit layers in Lr16");
    need(f.layerBlock == "Lr32", "32-bit layers in Lr32");
    need(f.layerBlock == "Layr", "layers in Layr");
    need(f.zip, "ZIP-compressed channels");
    need(f.zipPredicted, "ZIP-compressed channels with prediction");
    need(f.mergedTransparency, "merged transparency");
    return needs;
}

std::string CompressionName(std::uint16_t code) {
    if (code == 2) return "ZIP-compressed";
    if (code == 3) return "ZIP-compressed (with prediction)";
    // Codes 0 and 1 end up here too and are given by number.
    return "compression " + std::to_string(code);
}

// The same two codes for which CompositeEnd can work out an extent.
bool CompressionSupported(std::uint16_t code) { return code <= 1; }

}  // namespace psd30
