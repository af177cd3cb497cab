/*
 * Reads one layer's record a second time, straight from the stream, to collect what rendering
 * needs beyond the basic layer fields: mask shapes and parameters, fill opacity, group blending
 * switches, the kinds of content, and where effects and fill data lie. ReadLayerRenderInfo resets
 * the result, checks the index and hands over to RecordReader, which walks the record from its
 * stored start and length. The fixed fields and mask data come first, then the tagged blocks after
 * the name. Reads go through one bounds-checked helper, and problems with the record's extent are
 * reported as a truncated layer record. Effects and fill descriptions are not parsed here, only
 * located by stream position and length.
 */
#include "document/LayerRenderInfo.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "document/AdditionalInformation.h"
#include "document/BigEndian.h"
#include "document/CheckedMath.h"
#include "document/Failure.h"

namespace {

constexpr std::uint32_t kFixedRecordBytes = 16 + 2;    // rectangle, channel count
constexpr std::uint32_t kBlendFieldBytes = 4 + 4 + 4;  // signature, key, opacity/clipping/flags/filler
constexpr std::uint8_t kParametersApplied = 0x10;
// Skips the signature, the key, and the opacity and clipping bytes, which puts the flags at byte
// 10 of the 12.
constexpr std::uint32_t kFlagsOffset = 4 + 4 + 2;       // within the blend fields
// The second bit counts only when the first is set too, so Read tests for both together.
constexpr std::uint8_t kIrrelevantFlagMeant = 0x08, kPixelsIrrelevant = 0x10;

// Blocks whose presence makes a layer an adjustment layer.
constexpr std::string_view kAdjustmentKeys[] = {"levl", "curv", "brit", "blnc", "hue ", "hue2", "vibA", "expA", "mixr",
                                                "selc", "thrs", "post", "nvrt", "grdm", "phfl", "clrL", "blwh", "brst"};

// Compares all four characters, so the trailing space in "hue " matters and keeps it apart from
// "hue2".
bool IsAdjustmentKey(std::string_view key) {
    for (const std::string_view adjustment : kAdjustmentKeys)
        if (key == adjustment) return true;
    return false;
}

// Holds the state for one pass over one record. Positions are absolute stream offsets, and end_ is
// the limit that each read is checked against.
class RecordReader {
public:
    // Binds layers[index] at once, so the index and the layers pointer must have been checked
    // before construction.
    RecordReader(CPS30Document& document, DocumentStream& stream, std::int32_t index)
        : document_(document), stream_(stream), index_(index), layer_(document.layers[index]) {}

    // Goes through the record in stored order, computing each part's position from the lengths
    // before it. Fields are filled as they are found, so after a failure info may be partly
    // filled. A record that simply stops before the name or the blocks is a success.
    KroResult Read(LayerRenderInfo* info) {
        const std::uint64_t start = layer_.recordStart;
        const std::optional<std::uint64_t> end = CheckedAdd(start, layer_.recordLength);
        if (!end) return Fail(start, start);
        // Must be set before the first ReadAt, which refuses anything beyond it.
        end_ = *end;
        // A channel entry is a 2-byte id and a length whose width depends on the header. With 4
        // channels and 4-byte lengths the table ends at start + 18 + 4 * 6 = start + 42, the flags
        // byte is at start + 52 and the trailing length at start + 54.
        const std::uint32_t channelBytes = 2 + LengthWidthsOf(document_.file.header).channel;
        const std::optional<std::uint64_t> channelsEnd =
            CheckedAdd(start + kFixedRecordBytes, std::uint64_t(layer_.channelCount) * channelBytes);
        if (!channelsEnd) return Fail(start, start);
        std::uint8_t flags = 0;
        if (KroResult result = ReadAt(*channelsEnd + kFlagsOffset, &flags, 1); result != kKroOk) return result;
        info->pixelsIrrelevant = (flags & (kIrrelevantFlagMeant | kPixelsIrrelevant)) ==
                                 (kIrrelevantFlagMeant | kPixelsIrrelevant);
        std::uint64_t at = *channelsEnd + kBlendFieldBytes;
        std::uint32_t extraLength = 0;
        if (KroResult result = ReadUInt32At(at, extraLength); result != kKroOk) return result;
        at += 4;
        // The sum is taken in 64 bits, so a large 32-bit length cannot wrap round and pass the
        // check.
        const std::uint64_t extraEnd = at + extraLength;
        if (extraEnd > end_) return Fail(at, extraEnd);
        std::uint32_t maskLength = 0;
        if (KroResult result = ReadUInt32At(at, maskLength); result != kKroOk) return result;
        if (at + 4 + maskLength > extraEnd) return Fail(at, at + 4 + maskLength);
        if (KroResult result = ReadMaskData(at + 4, maskLength, info); result != kKroOk) return result;
        // Advances by the stored length, not by what ReadMaskData used, so unread mask bytes are
        // passed over.
        at += 4 + std::uint64_t(maskLength);
        std::uint32_t rangesLength = 0;
        if (KroResult result = ReadUInt32At(at, rangesLength); result != kKroOk) return result;
        at += 4 + std::uint64_t(rangesLength);
        // A ranges length that runs past the trailing data also ends here, as success without
        // blocks.
        if (at + 1 > extraEnd) return kKroOk;  // no name and no further information
        std::uint8_t nameLength = 0;
        if (KroResult result = ReadAt(at, &nameLength, 1); result != kKroOk) return result;
        // Rounds the length byte plus the name up to a multiple of 4: a name of 5 characters takes
        // 6 bytes and is padded to 8, an empty one takes 4.
        at += (std::uint64_t(nameLength) + 1 + 3) & ~std::uint64_t{3};
        if (at >= extraEnd) return kKroOk;
        return ReadBlocks(at, extraEnd, info);
    }

private:
    // Records the diagnosis with the layer's index and returns the result for the caller to pass
    // on. The second argument is the position the data would have had to reach.
    KroResult Fail(std::uint64_t offset, std::uint64_t needed) {
        Diagnosis diagnosis =
            DiagnosisAt(Failure::kTruncated, kKroSection_LayerRecord, kKroSubject_Length, offset, needed);
        diagnosis.layer = index_;
        return document_.diagnostics.Fail(diagnosis);
    }
    // Seeks before each read, so callers need not care where the stream was left.
    KroResult ReadAt(std::uint64_t at, void* into, std::uint32_t count) {
        if (at + count > end_) return Fail(at, at + count);
        KroResult result = stream_.Seek(at);
        if (result == kKroOk) result = stream_.Read(into, count);
        // The stream's own error code is replaced by the one from Fail.
        return result == kKroOk ? kKroOk : Fail(at, at + count);
    }
    KroResult ReadUInt32At(std::uint64_t at, std::uint32_t& value) {
        std::uint8_t bytes[4];
        const KroResult result = ReadAt(at, bytes, 4);
        // The value is set to 0 on failure, so it is never left undefined.
        value = result == kKroOk ? LoadUInt32BE(bytes) : 0;
        return result;
    }

    // The flag bits are independent: flags of 6 give a disabled, inverted mask that is not from a
    // vector. Note that "disabled" has the opposite sense of maskEnabled in PS30Layer.
    static LayerMaskShape Shape(const std::uint8_t* rect, std::uint8_t defaultColor, std::uint8_t flags) {
        LayerMaskShape shape;
        shape.present = true;
        shape.top = std::int32_t(LoadUInt32BE(rect));
        shape.left = std::int32_t(LoadUInt32BE(rect + 4));
        shape.bottom = std::int32_t(LoadUInt32BE(rect + 8));
        shape.right = std::int32_t(LoadUInt32BE(rect + 12));
        shape.defaultColor = defaultColor;
        shape.disabled = (flags & 2) != 0;
        shape.inverted = (flags & 4) != 0;
        shape.fromVector = (flags & 8) != 0;
        return shape;
    }

    // Rectangle, default colour, flags; in a block of 36 bytes or more the
    // pixel mask's flags, colour and rectangle; then the parameters when flagged.
    KroResult ReadMaskData(std::uint64_t at, std::uint32_t length, LayerRenderInfo* info) {
        // Too short for a rectangle, colour and flags; info keeps its defaults and the layer
        // counts as having no mask shape.
        if (length < 18) return kKroOk;
        std::uint8_t bytes[64] = {};
        // The buffer covers the furthest parameter: 36 bytes, the selector byte, then 1 + 8 + 1 +
        // 8 bytes, ending at 55. Anything beyond 64 bytes is not needed.
        const std::uint32_t taken = length < sizeof bytes ? length : std::uint32_t(sizeof bytes);
        if (KroResult result = ReadAt(at, bytes, taken); result != kKroOk) return result;
        const std::uint8_t flags = bytes[17];
        info->firstMask = Shape(bytes, bytes[16], flags);
        std::uint32_t next = 18;
        if (length >= 36) {
            info->realMask = Shape(bytes + 20, bytes[19], bytes[18]);
            next = 36;
        }
        // The parameters follow at 18 or 36, depending on the block's length. The flag tested is
        // in the first mask's flags, even when the second set is present.
        if ((flags & kParametersApplied) == 0 || next + 1 > taken) return kKroOk;
        const std::uint8_t which = bytes[next++];
        // Moves next even when the parameter does not fit, so the ones after it are refused too
        // instead of being read from the wrong place. Callers therefore look back from next for
        // their bytes.
        const auto take = [&](std::uint32_t size) {
            const bool fits = next + size <= taken;
            next += size;
            return fits;
        };
        // The bit is tested first, so an absent parameter takes no bytes. In a 20-byte block with
        // a selector of 1, the selector is byte 18 and the density byte 19.
        if ((which & 1) && take(1)) info->userMaskDensity = bytes[next - 1];
        if ((which & 2) && take(8)) info->userMaskFeather = LoadDoubleBE(bytes + next - 8);
        if ((which & 4) && take(1)) info->vectorMaskDensity = bytes[next - 1];
        if ((which & 8) && take(8)) info->vectorMaskFeather = LoadDoubleBE(bytes + next - 8);
        return kKroOk;
    }

    // Assembles the bits most significant byte first, so the result does not depend on the
    // machine's byte order. Zero, negative values and values from a million up come back as 0.0.
    static double LoadDoubleBE(const std::uint8_t* bytes) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[i];
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value == value && value > 0.0 && value < 1.0e6 ? value : 0.0;  // NaN and nonsense as none
    }

    // Two doubles (horizontal, vertical); a point that is not a place on any canvas counts as absent.
    KroResult ReadReferencePoint(const InformationBlock& block, LayerRenderInfo* info) {
        std::uint8_t bytes[16];
        if (block.length < sizeof bytes) return kKroOk;
        if (const KroResult result = ReadAt(block.dataStart, bytes, sizeof bytes); result != kKroOk) return result;
        // Separate from LoadDoubleBE because coordinates may be negative, and that method would
        // turn them into 0.
        const auto coordinate = [&](int at) {
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[at + i];
            return std::bit_cast<double>(bits);
        };
        const double x = coordinate(0), y = coordinate(8);
        constexpr double kFarthest = 1 << 30;
        // Written as a negated "less than" so that NaN, for which each comparison is false, is
        // rejected as well.
        if (!(std::abs(x) < kFarthest && std::abs(y) < kFarthest)) return kKroOk;
        info->hasReferencePoint = true;
        info->referenceX = x;
        info->referenceY = y;
        return kKroOk;
    }

    // An empty block leaves value as the caller set it, which makes the caller's initial value the
    // default.
    KroResult ReadByteBlock(const InformationBlock& block, std::uint8_t& value) {
        if (block.length < 1) return kKroOk;
        return ReadAt(block.dataStart, &value, 1);
    }

    // Dispatches each block by its key. The local switches make the first block of a kind count; a
    // repeat falls through to the last branch, where its key adds no content and notes no place.
    // The loop ends at the first failing read.
    KroResult ReadBlocks(std::uint64_t start, std::uint64_t end, LayerRenderInfo* info) {
        InformationWalk walk(stream_, document_.file.header.version, start, end, false);
        bool fill = false, clipping = false, interior = false, knockout = false, section = false;
        KroResult result = kKroOk;
        while (result == kKroOk) {
            const std::optional<InformationBlock> block = walk.Next();
            if (!block) break;
            const std::string_view key = block->Key();
            std::uint8_t value = 0;
            if (key == "iOpa" && !fill) {
                fill = true;
                result = ReadByteBlock(*block, info->fillOpacity);
            } else if (key == "clbl" && !clipping) {
                clipping = true;
                // An empty "clbl" block therefore means true, while an empty "infx" block gives
                // false.
                value = 1;
                result = ReadByteBlock(*block, value);
                info->clippedAsGroup = value != 0;
            } else if (key == "infx" && !interior) {
                interior = true;
                result = ReadByteBlock(*block, value);
                info->interiorAsGroup = value != 0;
            } else if (key == "knko" && !knockout) {
                knockout = true;
                result = ReadByteBlock(*block, info->knockout);
            } else if (key == "lsct" && !section) {
                section = true;
                result = ReadSectionMode(*block, info);
            } else if (key == "vscg") {
                // Has no first-only switch here; ReadShapeFill itself decides whether the place is
                // taken.
                result = ReadShapeFill(*block, info);
            } else if (key == "fxrp" && !info->hasReferencePoint) {
                // A first point that was too short or out of range does not set the flag, so a
                // later block can still supply one.
                result = ReadReferencePoint(*block, info);
            } else if (IsAdjustmentKey(key)) {
                // The first adjustment key stays; later ones only set the content bit again.
                if (info->adjustmentKey == 0) info->adjustmentKey = Key4(key);
                info->content |= kContent_Adjustment;
            } else {
                info->content |= ContentOfKey(key);
                NotePlace(*block, info);
            }
        }
        // Next gives nothing both at the end and when the walk breaks off, so Failed has to be
        // asked to tell the two apart.
        if (result == kKroOk && walk.Failed()) result = Fail(start, end);
        return result;
    }

    // The first effects block and fill block, for the styles' kernels to read.
    static void NotePlace(const InformationBlock& block, LayerRenderInfo* info) {
        const std::string_view key = block.Key();
        // An empty block does not claim the place. "lrFX" and "lmfx" mark the layer as having
        // effects, but their position is not kept.
        if (key == "lfx2" && info->effectsLength == 0) {
            info->effectsStart = block.dataStart;
            info->effectsLength = block.length;
        } else if ((key == "SoCo" || key == "GdFl" || key == "PtFl") && !info->fillProper) {
            // Overwrites what an earlier "vscg" block may have stored, so the order of the two
            // blocks does not matter.
            info->fillProper = true;
            info->fillKey = Key4(key);
            info->fillStart = block.dataStart;
            info->fillLength = block.length;
        }
    }

    // 'vscg': a shape's fill, the fill's key and then its description laid
    // out as the fill block of that key holds it. A fill block proper wins.
    KroResult ReadShapeFill(const InformationBlock& block, LayerRenderInfo* info) {
        if (block.length <= 4) return kKroOk;
        char key[4];
        if (KroResult result = ReadAt(block.dataStart, key, 4); result != kKroOk) return result;
        const std::string_view fillKey(key, 4);
        if (fillKey != "SoCo" && fillKey != "GdFl" && fillKey != "PtFl") return kKroOk;
        info->content |= ContentOfKey(fillKey);
        // The content bit above is set even when the place is already taken.
        if (info->fillLength != 0) return kKroOk;
        info->fillKey = Key4(fillKey);
        // Skips the 4-byte key: a "vscg" block of 100 bytes gives a fill description of 96.
        info->fillStart = block.dataStart + 4;
        info->fillLength = block.length - 4;
        return kKroOk;
    }

    // Packs the characters in the order LoadUInt32BE would read them, so "SoCo" becomes
    // 0x536F436F. The cast to an unsigned byte keeps characters above 0x7F from spreading their
    // sign into the higher bits.
    static std::uint32_t Key4(std::string_view key) {
        return (std::uint32_t(std::uint8_t(key[0])) << 24) | (std::uint32_t(std::uint8_t(key[1])) << 16) |
               (std::uint32_t(std::uint8_t(key[2])) << 8) | std::uint32_t(std::uint8_t(key[3]));
    }

    // Unknown keys give 0, which leaves the content bits unchanged when combined.
    static std::uint32_t ContentOfKey(std::string_view key) {
        if (key == "lrFX" || key == "lfx2" || key == "lmfx") return kContent_Effects;
        if (key == "SoCo") return kContent_SolidFill;
        if (key == "GdFl") return kContent_GradientFill;
        if (key == "PtFl") return kContent_PatternFill;
        if (key == "TySh" || key == "tySh") return kContent_Text;
        if (key == "SoLd" || key == "PlLd" || key == "SoLE") return kContent_SmartObject;
        if (key == "vmsk" || key == "vsms") return kContent_VectorMask;
        if (key == "artb" || key == "artd" || key == "abdd") return kContent_Artboard;
        if (key == "vstk") return kContent_VectorStroke;
        return 0;
    }

    // 'lsct': the kind, then (12 bytes or more) "8BIM" and the group's blend key.
    KroResult ReadSectionMode(const InformationBlock& block, LayerRenderInfo* info) {
        if (block.length < 12) return kKroOk;
        std::uint8_t bytes[12];
        if (KroResult result = ReadAt(block.dataStart, bytes, 12); result != kKroOk) return result;
        // The blend key is taken only behind the right signature; otherwise the mode keeps its
        // default. The kind in the first 4 bytes is not used here.
        if (std::memcmp(bytes + 4, "8BIM", 4) == 0) info->sectionBlendMode = LoadUInt32BE(bytes + 8);
        return kKroOk;
    }

    CPS30Document& document_;
    DocumentStream& stream_;
    std::int32_t index_;
    const PS30Layer& layer_;
    // While this is 0, ReadAt refuses any read of a byte or more.
    std::uint64_t end_ = 0;
};

}  // namespace

KroResult ReadLayerRenderInfo(CPS30Document& document, DocumentStream& stream, std::int32_t index,
                              LayerRenderInfo* info) {
    *info = LayerRenderInfo{};
    // Comes after the reset, so a refused call still leaves info at its defaults. It has to
    // precede the RecordReader, whose constructor indexes the layers.
    if (index < 0 || index >= document.layerCount || document.layers == nullptr) return kKroErr_BadArgument;
    return RecordReader(document, stream, index).Read(info);
}
