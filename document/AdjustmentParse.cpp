#include "document/AdjustmentParse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/AdditionalInformation.h"
#include "document/BlockCursor.h"
#include "document/CubeLookupParse.h"
#include "document/LookupProfile.h"
#include "document/Descriptor.h"

namespace {

constexpr std::uint16_t kLevelsVersion = 2;
constexpr std::uint16_t kLevelsRecordsInBase = 29;
constexpr std::uint32_t kLevelsExtension = 0x4C766C73;  // "Lvls"
constexpr std::uint16_t kLevelsExtensionVersion = 3;
constexpr std::uint32_t kCurvesExtension = 0x43727620;  // "Crv "
constexpr std::uint16_t kCurvesExtensionVersion = 4;
constexpr std::uint32_t kMostStopLocation = 4096;

LevelsRecord ReadLevelsRecord(BlockCursor& c) {
    LevelsRecord r;
    r.inputFloor = c.Within<std::uint16_t>(c.U16(), 0, 255);
    r.inputCeiling = c.Within<std::uint16_t>(c.U16(), 0, 255);
    r.outputFloor = c.Within<std::uint16_t>(c.U16(), 0, 255);
    r.outputCeiling = c.Within<std::uint16_t>(c.U16(), 0, 255);
    r.gamma100 = c.Within<std::uint16_t>(c.U16(), 1, 999);
    if (c.Ok() && r.inputFloor >= r.inputCeiling) c.Reject();  // no input range to stretch
    return r;
}

// 29 records (the composite's first), then optionally 'Lvls' with the count
// of every record and those past the 29th.
LevelsAdjustment ReadLevels(BlockCursor& c) {
    LevelsAdjustment levels;
    c.Within<std::uint16_t>(c.U16(), kLevelsVersion, kLevelsVersion);
    for (int i = 0; i < kLevelsRecordsInBase && c.Ok(); ++i) {
        const LevelsRecord record = ReadLevelsRecord(c);
        if (i < kAdjustedRecords) levels.records[i] = record;
    }
    if (c.Ok() && c.Left() >= 8) {
        if (c.U32() != kLevelsExtension) return levels;  // not the extension: nothing more to read
        c.Within<std::uint16_t>(c.U16(), kLevelsExtensionVersion, kLevelsExtensionVersion);
        const std::uint16_t count = c.Within<std::uint16_t>(c.U16(), kLevelsRecordsInBase, 0xFFFF);
        for (int i = kLevelsRecordsInBase; i < count && c.Ok(); ++i) ReadLevelsRecord(c);
    }
    return levels;
}

// A curve's points as (output, input) pairs with increasing inputs, or a map.
Curve ReadCurve(BlockCursor& c, bool isMap) {
    Curve curve;
    curve.present = true;
    curve.isMap = isMap;
    if (isMap) {
        for (std::uint8_t& value : curve.map) value = c.U8();
        return curve;
    }
    curve.pointCount = static_cast<std::uint8_t>(c.Within<std::uint16_t>(c.U16(), 2, kMostCurvePoints));
    for (int i = 0; i < curve.pointCount && c.Ok(); ++i) {
        curve.points[i].output = static_cast<std::uint8_t>(c.Within<std::uint16_t>(c.U16(), 0, 255));
        curve.points[i].input = static_cast<std::uint8_t>(c.Within<std::uint16_t>(c.U16(), 0, 255));
        if (i > 0 && c.Ok() && curve.points[i].input <= curve.points[i - 1].input) c.Reject();
    }
    return curve;
}

// A byte (nonzero: each curve is a 256-value map), the version, a bit set of
// the channels that have a curve (0 the composite) and their curves; then
// optionally 'Crv ' with indexed curves, which supersede the first set.
CurvesAdjustment ReadCurves(BlockCursor& c) {
    CurvesAdjustment curves;
    const bool isMap = c.U8() != 0;
    const std::uint16_t version = c.U16();
    if (c.Ok() && version != 1 && version != 4) c.Reject();
    const std::uint32_t channels = c.U32();
    for (int bit = 0; bit < 32 && c.Ok(); ++bit) {
        if ((channels >> bit & 1) == 0) continue;
        const Curve curve = ReadCurve(c, isMap);
        if (bit < kAdjustedRecords) curves.curves[bit] = curve;
    }
    if (!c.Ok() || c.Left() < 10 || c.U32() != kCurvesExtension) return curves;
    c.Within<std::uint16_t>(c.U16(), kCurvesExtensionVersion, kCurvesExtensionVersion);
    const std::uint32_t count = c.U32();
    CurvesAdjustment extended;
    for (std::uint32_t i = 0; i < count && c.Ok(); ++i) {
        const std::uint16_t channel = c.U16();
        const Curve curve = ReadCurve(c, isMap);
        if (channel < kAdjustedRecords) extended.curves[channel] = curve;
    }
    return c.Ok() ? extended : curves;
}

HueSettings ReadHueSettings(BlockCursor& c, bool colorization) {
    HueSettings s;
    s.hue = colorization ? c.Within<std::int16_t>(c.S16(), 0, 360) : c.Within<std::int16_t>(c.S16(), -180, 180);
    s.saturation = c.Within<std::int16_t>(c.S16(), -100, 100);
    s.lightness = c.Within<std::int16_t>(c.S16(), -100, 100);
    return s;
}

// Version 2: colourise flag and a pad byte, the colourisation, the master,
// then six ranges of four ramp points (degrees, in order round the circle,
// possibly beyond 0..360: reds run 315, 345, 15, 45) and their settings.
HueSaturationAdjustment ReadHueSaturation(BlockCursor& c) {
    HueSaturationAdjustment hue;
    c.Within<std::uint16_t>(c.U16(), 2, 2);
    hue.colorize = c.U8() != 0;
    c.Skip(1);
    hue.colorization = ReadHueSettings(c, true);
    hue.master = ReadHueSettings(c, false);
    for (HueRange& range : hue.ranges) {
        range.beginRamp = c.Within<std::int16_t>(c.S16(), -360, 720);
        range.beginSustain = c.Within<std::int16_t>(c.S16(), -360, 720);
        range.endSustain = c.Within<std::int16_t>(c.S16(), -360, 720);
        range.endRamp = c.Within<std::int16_t>(c.S16(), -360, 720);
        range.settings = ReadHueSettings(c, false);
    }
    return hue;
}

BrightnessContrastAdjustment ReadBrightnessContrast(BlockCursor& c) {
    BrightnessContrastAdjustment bc;
    bc.brightness = c.Within<std::int16_t>(c.S16(), -150, 150);
    bc.contrast = c.Within<std::int16_t>(c.S16(), -100, 100);
    bc.mean = c.Within<std::int16_t>(c.S16(), 0, 255);
    bc.labOnly = c.U8() != 0;
    return bc;
}

ColourBalanceAdjustment ReadColourBalance(BlockCursor& c) {
    ColourBalanceAdjustment balance;
    for (auto& tone : balance.shift) {
        for (std::int16_t& axis : tone) axis = c.Within<std::int16_t>(c.S16(), -100, 100);
    }
    balance.preserveLuminosity = c.U8() != 0;
    return balance;
}

// Version 1, the monochrome flag, then as many outputs as the block holds (at
// most four): four source weights and a constant each.
ChannelMixerAdjustment ReadChannelMixer(BlockCursor& c) {
    constexpr std::uint64_t kOutputBytes = 10;
    ChannelMixerAdjustment mixer;
    c.Within<std::uint16_t>(c.U16(), 1, 1);
    mixer.monochrome = c.U16() != 0;
    if (c.Ok() && c.Left() < kOutputBytes) c.Reject();
    while (c.Ok() && c.Left() >= kOutputBytes && mixer.outputCount < 4) {
        for (std::int16_t& weight : mixer.weights[mixer.outputCount]) weight = c.Within<std::int16_t>(c.S16(), -200, 200);
        ++mixer.outputCount;
    }
    return mixer;
}

// Version 1, the method (1 absolute), a record Photoshop leaves unused, then nine.
SelectiveColourAdjustment ReadSelectiveColour(BlockCursor& c) {
    SelectiveColourAdjustment selective;
    c.Within<std::uint16_t>(c.U16(), 1, 1);
    selective.absolute = c.Within<std::uint16_t>(c.U16(), 0, 1) == 1;
    c.Skip(8);
    for (auto& range : selective.inks) {
        for (std::int16_t& ink : range) ink = c.Within<std::int16_t>(c.S16(), -100, 100);
    }
    return selective;
}

PhotoFilterAdjustment ReadPhotoFilter(BlockCursor& c) {
    PhotoFilterAdjustment filter;
    const std::uint16_t version = c.Within<std::uint16_t>(c.U16(), 2, 3);
    if (version == 3) {
        filter.colourSpace = kColourSpaceLab;
        filter.colour[0] = c.Within<std::int32_t>(c.S32(), 0, 10000) / 100.0;
        filter.colour[1] = c.Within<std::int32_t>(c.S32(), -12800, 12700) / 100.0;
        filter.colour[2] = c.Within<std::int32_t>(c.S32(), -12800, 12700) / 100.0;
    } else {
        filter.colourSpace = c.U16();
        const std::uint16_t values[4] = {c.U16(), c.U16(), c.U16(), c.U16()};
        if (filter.colourSpace == kColourSpaceLab) {
            filter.colour[0] = c.Within<std::uint16_t>(values[0], 0, 10000) / 100.0;
            filter.colour[1] = static_cast<std::int16_t>(values[1]) / 100.0;
            filter.colour[2] = static_cast<std::int16_t>(values[2]) / 100.0;
        } else if (filter.colourSpace == kColourSpaceRgb) {
            for (int i = 0; i < 3; ++i) filter.colour[i] = values[i] / 65535.0;
        } else if (c.Ok()) {
            c.Reject();
        }
    }
    filter.density = c.Within<std::uint32_t>(c.U32(), 0, 100);
    filter.preserveLuminosity = c.U8() != 0;
    return filter;
}

ExposureAdjustment ReadExposure(BlockCursor& c) {
    ExposureAdjustment exposure;
    c.Within<std::uint16_t>(c.U16(), 1, 1);
    exposure.exposure = c.F32();
    exposure.offset = c.F32();
    exposure.gamma = c.F32();
    const bool finite = std::isfinite(exposure.exposure) && std::isfinite(exposure.offset) &&
                        std::isfinite(exposure.gamma);
    if (c.Ok() && (!finite || std::fabs(exposure.exposure) > 20 || std::fabs(exposure.offset) > 1 ||
                   exposure.gamma < 0.01f || exposure.gamma > 10)) {
        c.Reject();
    }
    return exposure;
}

// Version 1, reverse and dither bytes, the name (a count of UTF-16 units and
// the units), the colour stops (20 bytes each), the transparency stops
// (10 bytes each, not drawn by a map), then the expansion count and the
// interpolation (smoothness); what follows is not needed to draw.
GradientMapAdjustment ReadGradientMap(BlockCursor& c) {
    GradientMapAdjustment map;
    c.Within<std::uint16_t>(c.U16(), 1, 1);
    map.reverse = c.U8() != 0;
    map.dither = c.U8() != 0;
    const std::uint32_t nameUnits = c.U32();
    c.Skip(std::uint64_t{nameUnits} * 2);
    map.stopCount = c.Within<std::uint16_t>(c.U16(), 1, kMostGradientStops);
    for (int i = 0; i < map.stopCount && c.Ok(); ++i) {
        GradientStop& stop = map.stops[i];
        stop.location = c.Within<std::uint32_t>(c.U32(), 0, kMostStopLocation);
        stop.midpoint = c.Within<std::uint32_t>(c.U32(), 0, 100);
        stop.colourSpace = c.U16();
        for (std::uint16_t& component : stop.components) component = c.U16();
        c.Skip(2);
        if (i > 0 && c.Ok() && stop.location < map.stops[i - 1].location) c.Reject();
    }
    const std::uint16_t transparencyStops = c.U16();
    c.Skip(std::uint64_t{transparencyStops} * 10);
    if (c.Ok() && c.Left() >= 4) {
        c.U16();  // expansion count
        map.smoothness = c.Within<std::uint16_t>(c.U16(), 0, kMostStopLocation);
    }
    return map;
}

// The most bytes a descriptor of settings is loaded from: far more than any
// adjustment's (a few hundred), far less than a hostile length asks.
constexpr std::uint64_t kMostDescriptorBytes = std::uint64_t{1} << 20;
// A colour lookup's embeds its lookup file: a 65-point table's text is about
// seven megabytes.
constexpr std::uint64_t kMostLookupDescriptorBytes = std::uint64_t{16} << 20;

// The block's descriptor (after its version), loaded and parsed into tree;
// the failure's place is made a stream position.
bool ReadDescriptor(DocumentStream& stream, std::uint64_t start, std::uint64_t end, std::uint64_t mostBytes,
                    std::vector<std::uint8_t>& bytes, DescriptorTree& tree, Diagnosis& failure) {
    const auto fail = [&](Failure cause, std::uint64_t at) {
        failure = DiagnosisAt(cause, kKroSection_LayerRecord, kKroSubject_Data, at, end);
        return false;
    };
    if (start > end || end - start > mostBytes) return fail(Failure::kBadAdjustment, start);
    bytes.assign(static_cast<std::size_t>(end - start), 0);
    if (stream.Seek(start) != kKroOk || (!bytes.empty() && stream.Read(bytes) != kKroOk)) {
        return fail(Failure::kTruncated, start);
    }
    if (const std::optional<DescriptorFailure> parsed = tree.ParseVersioned(bytes)) {
        return fail(parsed->cause, start + parsed->offset);
    }
    return true;
}

// A percentage item kept within its range, or the failure of the block.
bool Percent(DescriptorNode node, std::string_view key, int low, int high, std::int16_t& value) {
    const double v = node.Number(key, value);
    if (!(v >= low && v <= high)) return false;
    value = static_cast<std::int16_t>(std::lround(v));
    return true;
}

// 'vibrance' and 'Strt'.
bool ReadVibrance(DescriptorNode root, VibranceAdjustment& vibrance) {
    return Percent(root, "vibrance", -100, 100, vibrance.vibrance) && Percent(root, "Strt", -100, 100, vibrance.saturation);
}

// The six hues' weights, 'useTint' and 'tintColor' (an RGB colour on 0..255).
bool ReadBlackAndWhite(DescriptorNode root, BlackAndWhiteAdjustment& bw) {
    static constexpr std::string_view kKeys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    for (int i = 0; i < 6; ++i) {
        if (!Percent(root, kKeys[i], -200, 300, bw.weights[i])) return false;
    }
    bw.useTint = root.Bool("useTint", false);
    const DescriptorNode tint = root.Child("tintColor");
    static constexpr std::string_view kChannels[3] = {"Rd  ", "Grn ", "Bl  "};
    for (int i = 0; i < 3; ++i) {
        const double v = tint.Number(kChannels[i], 255.0);
        if (!(v >= 0.0 && v <= 255.0)) return false;
        bw.tint[i] = v / 255.0;
    }
    return true;
}

// 'CgEd': the current brightness and contrast, their mean, Lab only, and
// whether they are legacy.
bool ReadBrightnessDescriptor(DescriptorNode root, BrightnessContrastAdjustment& bc) {
    if (!Percent(root, "Brgh", -150, 150, bc.brightness) || !Percent(root, "Cntr", -100, 100, bc.contrast) ||
        !Percent(root, "means", 0, 255, bc.mean)) {
        return false;
    }
    bc.labOnly = root.Bool("Lab ", bc.labOnly);
    bc.legacy = root.Bool("useLegacy", false);
    return true;
}

// The embedded .cube file's table, else the embedded device-link profile's
// sampled. A form not read (another file format, an order other than the
// file's own, a profile that is no RGB device link) is marked so and
// reported; a lookup that embeds nothing is left as no change; a .cube text
// that does not read fails the block, unless a profile beside it draws.
bool IsRawData(DescriptorNode node) { return node.Exists() && node.Kind() == DescriptorKind::kRawData; }

// Whether the embedded file is said to be .cube text in that format's own
// order (each line red, green, blue; red varying fastest).
bool HoldsCubeText(DescriptorNode root) {
    const std::string_view dataOrder = root.Enum("dataOrder");
    const std::string_view tableOrder = root.Enum("tableOrder");
    return root.Enum("LUTFormat") == "LUTFormatCUBE" && (dataOrder.empty() || dataOrder == "rgbOrder") &&
           (tableOrder.empty() || tableOrder == "bgrOrder");
}

bool ReadColourLookup(DescriptorNode root, ColourLookupAdjustment& lookup) {
    const DescriptorNode file = root.Child("LUT3DFileData");
    const DescriptorNode profile = root.Child("profile");
    const bool cube = IsRawData(file) && HoldsCubeText(root);
    if (cube && ParseCubeLookup(file.Item()->bytes, lookup)) return true;
    if (IsRawData(profile) && SampleDeviceLink(profile.Item()->bytes, lookup)) return true;
    if (cube) return false;
    lookup.unread = file.Exists() || profile.Exists() || !root.Enum("lookupType").empty();
    return true;
}

template <class Settings>
KroResult ReadDescribed(DocumentStream& stream, std::uint64_t start, std::uint64_t end,
                        bool (*read)(DescriptorNode, Settings&), Settings& settings, Diagnosis& failure,
                        std::uint64_t mostBytes = kMostDescriptorBytes) {
    std::vector<std::uint8_t> bytes;
    DescriptorTree tree;
    if (!ReadDescriptor(stream, start, end, mostBytes, bytes, tree, failure)) return ToKroResult(failure.cause);
    if (!read(tree.Root(), settings)) {
        failure = DiagnosisAt(Failure::kBadAdjustment, kKroSection_LayerRecord, kKroSubject_Data, start, end);
        return ToKroResult(failure.cause);
    }
    return kKroOk;
}

// A version (1), then the descriptor.
KroResult ParseColourLookup(DocumentStream& stream, std::uint64_t start, std::uint64_t end, Adjustment& adjustment,
                            Diagnosis& failure) {
    adjustment = std::monostate{};
    BlockCursor c(stream, start, end);
    c.Within<std::uint16_t>(c.U16(), 1, 1);
    if (!c.Ok()) {
        failure = c.Failed();
        return ToKroResult(failure.cause);
    }
    ColourLookupAdjustment lookup;
    const KroResult result =
        ReadDescribed(stream, c.At(), end, &ReadColourLookup, lookup, failure, kMostLookupDescriptorBytes);
    if (result == kKroOk) adjustment = std::move(lookup);
    return result;
}

}  // namespace

bool IsAdjustmentKey(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"levl", "curv", "hue2", "brit", "blnc", "mixr", "selc", "phfl",
                                                 "expA", "grdm", "nvrt", "post", "thrs", "vibA", "blwh", "clrL"};
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

KroResult ParseAdjustment(DocumentStream& stream, std::string_view key, std::uint64_t start, std::uint64_t end,
                          Adjustment& adjustment, Diagnosis& failure) {
    BlockCursor c(stream, start, end);
    Adjustment parsed;
    if (key == "levl") parsed = ReadLevels(c);
    else if (key == "curv") parsed = ReadCurves(c);
    else if (key == "hue2") parsed = ReadHueSaturation(c);
    else if (key == "brit") parsed = ReadBrightnessContrast(c);
    else if (key == "blnc") parsed = ReadColourBalance(c);
    else if (key == "mixr") parsed = ReadChannelMixer(c);
    else if (key == "selc") parsed = ReadSelectiveColour(c);
    else if (key == "phfl") parsed = ReadPhotoFilter(c);
    else if (key == "expA") parsed = ReadExposure(c);
    else if (key == "grdm") parsed = ReadGradientMap(c);
    else if (key == "nvrt") parsed = InvertAdjustment{};
    else if (key == "post") parsed = PosterizeAdjustment{c.Within<std::uint16_t>(c.U16(), 2, 255)};
    else if (key == "thrs") parsed = ThresholdAdjustment{c.Within<std::uint16_t>(c.U16(), 0, 255)};
    else if (key == "clrL") return ParseColourLookup(stream, start, end, adjustment, failure);
    else if (key == "vibA" || key == "blwh") {
        KroResult result = kKroOk;
        if (key == "vibA") {
            VibranceAdjustment vibrance;
            result = ReadDescribed(stream, start, end, &ReadVibrance, vibrance, failure);
            parsed = vibrance;
        } else {
            BlackAndWhiteAdjustment bw;
            result = ReadDescribed(stream, start, end, &ReadBlackAndWhite, bw, failure);
            parsed = bw;
        }
        adjustment = result == kKroOk ? parsed : Adjustment{};
        return result;
    } else {
        c.Reject();
    }
    if (!c.Ok()) {
        adjustment = std::monostate{};
        failure = c.Failed();
        return ToKroResult(failure.cause);
    }
    adjustment = parsed;
    return kKroOk;
}

KroResult ReadLayerAdjustment(DocumentStream& stream, std::uint16_t version, std::uint64_t start, std::uint64_t end,
                              Adjustment& adjustment, Diagnosis& failure) {
    InformationWalk walk(stream, version, start, end, false);
    std::optional<InformationBlock> found, brightness;
    while (const std::optional<InformationBlock> block = walk.Next()) {
        if (!found && IsAdjustmentKey(block->Key())) found = block;
        if (!brightness && block->Key() == "CgEd") brightness = block;
    }
    adjustment = std::monostate{};
    if (walk.Failed()) {
        failure = DiagnosisAt(Failure::kTruncated, kKroSection_LayerRecord, kKroSubject_Data, start, end);
        return ToKroResult(failure.cause);
    }
    if (!found) return kKroOk;
    KroResult result =
        ParseAdjustment(stream, found->Key(), found->dataStart, found->dataStart + found->length, adjustment, failure);
    auto* bc = std::get_if<BrightnessContrastAdjustment>(&adjustment);
    if (result != kKroOk || bc == nullptr || !brightness) return result;
    result = ReadDescribed(stream, brightness->dataStart, brightness->dataStart + brightness->length,
                           &ReadBrightnessDescriptor, *bc, failure);
    if (result != kKroOk) adjustment = std::monostate{};
    return result;
}

KroResult ReadLayerAdjustment(DocumentStream& stream, std::uint16_t version, const PS30Layer& layer,
                              std::int32_t index, Adjustment& adjustment, Diagnosis& failure) {
    adjustment = std::monostate{};
    if (layer.informationStart == 0) return kKroOk;
    const KroResult result = ReadLayerAdjustment(stream, version, layer.informationStart,
                                                 layer.recordStart + layer.recordLength, adjustment, failure);
    if (result != kKroOk) failure.layer = index;
    return result;
}
