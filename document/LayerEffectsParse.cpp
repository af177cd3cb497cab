// 'lfx2' (object-based effects): a 4-byte effects version (0), then a
// versioned descriptor whose items are the effects, one object each
// ('DrSh', 'IrSh', 'OrGl', 'IrGl', 'ChFX', 'SoFi', 'GrFl', 'patternFill',
// 'FrFX', 'ebbl'), or lists of them in later documents ('dropShadowMulti'
// and the like).
#include <algorithm>
#include <cmath>

#include "document/BigEndian.h"
#include "document/LayerStyle.h"
#include "document/StyleValues.h"

namespace {

// A value that is not finite becomes 0 and the rest are held to 0 to 1000, so 2500 gives 1000 and
// -3 gives 0. The finite test has to come first: std::clamp hands a NaN back unchanged and would
// turn an infinity into 1000.
double Pixels(DescriptorNode effect, std::string_view key) {
    const double value = effect.Number(key, 0);
    return std::isfinite(value) ? std::clamp(value, 0.0, 1000.0) : 0.0;
}

// Only a value that is not finite is replaced. Nothing is wrapped or limited, so 480 stays 480,
// and a caller that needs a range clamps the result itself, as ReadBevel does for the altitude.
double Angle(DescriptorNode effect, std::string_view key, double fallback) {
    const double value = effect.Number(key, fallback);
    return std::isfinite(value) ? value : fallback;
}

// Serves drop and inner shadows alike. The result does not say which it is; only the list that
// ParseLayerEffects puts it in does.
ShadowEffect ReadShadow(DescriptorNode effect) {
    ShadowEffect shadow;
    shadow.blend = ReadEffectBlend(effect);
    shadow.colour = ReadStyleColour(effect.Child("Clr "));
    shadow.useGlobalLight = effect.Bool("uglg", true);
    // Read even when the global light is to be used: the flag and the effect's own angle are both
    // kept, and the choice between them is not made here.
    shadow.angle = Angle(effect, "lagl", 120);
    shadow.distance = Pixels(effect, "Dstn");
    shadow.spread = Fraction(effect, "Ckmt", 0);
    shadow.size = Pixels(effect, "blur");
    shadow.noise = Fraction(effect, "Nose", 0);
    shadow.knocksOut = effect.Bool("layerConceals", true);
    shadow.contour = ReadContour(effect.Child("TrnS"));
    return shadow;
}

// Serves outer and inner glows alike, with the same fallbacks for both.
GlowEffect ReadGlow(DescriptorNode effect) {
    GlowEffect glow;
    glow.blend = ReadEffectBlend(effect);
    // The presence of a gradient object decides the fill, not a separate type value. The colour is
    // read in either case, while the gradient keeps its default when there is none.
    glow.gradientFill = effect.Child("Grad").Exists();
    glow.colour = ReadStyleColour(effect.Child("Clr "));
    if (glow.gradientFill) glow.gradient = ReadHeldGradient(effect);
    glow.precise = effect.Enum("GlwT") == "PrBL";
    glow.spread = Fraction(effect, "Ckmt", 0);
    glow.size = Pixels(effect, "blur");
    glow.range = Fraction(effect, "Inpr", 50);
    glow.jitter = Fraction(effect, "ShdN", 0);
    glow.noise = Fraction(effect, "Nose", 0);
    // Any other value, or none, counts as the edge.
    glow.source = effect.Enum("glwS") == "SrcC" ? GlowSource::kCentre : GlowSource::kEdge;
    glow.contour = ReadContour(effect.Child("TrnS"));
    return glow;
}

SatinEffect ReadSatin(DescriptorNode effect) {
    SatinEffect satin;
    satin.blend = ReadEffectBlend(effect);
    satin.colour = ReadStyleColour(effect.Child("Clr "));
    satin.angle = Angle(effect, "lagl", 19);
    satin.distance = Pixels(effect, "Dstn");
    satin.size = Pixels(effect, "blur");
    satin.invert = effect.Bool("Invr", false);
    // The contour is under 'MpgS' here, not under 'TrnS' as for shadows and glows.
    satin.contour = ReadContour(effect.Child("MpgS"));
    return satin;
}

StrokeEffect ReadStroke(DescriptorNode effect) {
    StrokeEffect stroke;
    stroke.blend = ReadEffectBlend(effect);
    const std::string_view style = effect.Enum("Styl");
    // An unknown or absent position falls to outside, and an unknown paint below falls to plain
    // colour, so a stroke is never refused for these values.
    stroke.position = style == "InsF"   ? StrokePosition::kInside
                      : style == "CtrF" ? StrokePosition::kCentre
                                        : StrokePosition::kOutside;
    const std::string_view paint = effect.Enum("PntT");
    stroke.fill = paint == "GrFl" ? StrokeFill::kGradient : paint == "Ptrn" ? StrokeFill::kPattern : StrokeFill::kColour;
    stroke.size = Pixels(effect, "Sz  ");
    stroke.colour = ReadStyleColour(effect.Child("Clr "));
    // Gradient and pattern are read only for the fill that uses them; otherwise those members keep
    // their defaults.
    if (stroke.fill == StrokeFill::kGradient) {
        stroke.gradient = ReadHeldGradient(effect);
        stroke.placement = ReadGradientPlacement(effect);
    }
    if (stroke.fill == StrokeFill::kPattern) stroke.pattern = ReadPatternPlacement(effect);
    return stroke;
}

// Inner is the answer for every value not listed, an empty one included.
BevelStyle ReadBevelStyle(std::string_view value) {
    if (value == "OtrB") return BevelStyle::kOuter;
    if (value == "Embs") return BevelStyle::kEmboss;
    if (value == "PlEb") return BevelStyle::kPillow;
    if (value == "strokeEmboss") return BevelStyle::kStrokeEmboss;
    return BevelStyle::kInner;
}

// The value 'PrBL' also occurs in ReadGlow, where it sets the precise flag; here it selects the
// hard chisel.
BevelTechnique ReadBevelTechnique(std::string_view value) {
    if (value == "PrBL") return BevelTechnique::kChiselHard;
    if (value == "Slmt") return BevelTechnique::kChiselSoft;
    return BevelTechnique::kSmooth;
}

// Highlight and shadow each have a mode ('hglM', 'sdwM') and an opacity;
// absent, Photoshop's: screen and multiply, at 75%.
EffectBlend ReadBevelBlend(DescriptorNode effect, std::string_view mode, std::string_view usualMode,
                           std::string_view opacity, bool enabled) {
    EffectBlend blend;
    // The switch is the whole bevel's, handed in by ReadBevel and given to highlight and shadow
    // alike.
    blend.enabled = enabled;
    const std::string_view value = effect.Enum(mode);
    blend.blendKey = BlendKeyOfModeValue(value.empty() ? usualMode : value);
    blend.opacity = Fraction(effect, opacity, 75);
    return blend;
}

// White for the highlight and black for the shadow where none is stored.
StyleColour ReadBevelColour(DescriptorNode colour, double usual) {
    // Three equal components make the grey asked for: 1 gives white, 0 gives black.
    if (!colour.Exists()) return StyleColour{StyleColourModel::kRgb, {usual, usual, usual, 0}};
    return ReadStyleColour(colour);
}

BevelEffect ReadBevel(DescriptorNode effect) {
    BevelEffect bevel;
    bevel.enabled = effect.Bool("enab", true);
    bevel.style = ReadBevelStyle(effect.Enum("bvlS"));
    bevel.technique = ReadBevelTechnique(effect.Enum("bvlT"));
    // A percentage turned into a factor: 250 gives 2.5, and anything above 1000 stops at 10.
    const double depth = effect.Number("srgR", 100) / 100;
    bevel.depth = std::isfinite(depth) ? std::clamp(depth, 0.0, 10.0) : 1.0;
    // Only this exact value, with its trailing space, means down; an absent direction means up.
    bevel.up = effect.Enum("bvlD") != "Out ";
    bevel.size = Pixels(effect, "blur");
    bevel.soften = Pixels(effect, "Sftn");
    bevel.useGlobalLight = effect.Bool("uglg", true);
    bevel.angle = Angle(effect, "lagl", 120);
    // Angle has already replaced a value that is not finite, so the clamp sees a real number: 120
    // becomes 90.
    bevel.altitude = std::clamp(Angle(effect, "Lald", 30), 0.0, 90.0);
    bevel.gloss = ReadContour(effect.Child("TrnS"));
    bevel.antiAliasedGloss = effect.Bool("antialiasGloss", false);
    // Needs bevel.enabled, so the switch must be read before this line and the shadow's below.
    bevel.highlight = ReadBevelBlend(effect, "hglM", "Scrn", "hglO", bevel.enabled);
    bevel.highlightColour = ReadBevelColour(effect.Child("hglC"), 1);
    bevel.shadow = ReadBevelBlend(effect, "sdwM", "Mltp", "sdwO", bevel.enabled);
    bevel.shadowColour = ReadBevelColour(effect.Child("sdwC"), 0);
    bevel.contourShaped = effect.Bool("useShape", false);
    bevel.textured = effect.Bool("useTexture", false);
    return bevel;
}

// The object under `single`, then those of the list under `multi`.
template <typename Effect, typename Read>
void ReadEach(DescriptorNode root, std::string_view single, std::string_view multi, Read read,
              std::vector<Effect>& into) {
    // An item of another kind under this key is passed over without failing the parse.
    if (const DescriptorNode effect = root.Child(single); effect.Kind() == DescriptorKind::kObject) {
        into.push_back(read(effect));
    }
    const DescriptorNode list = root.Child(multi);
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        // Items that are not objects are skipped, so places in `into` need not match places in the
        // list: object, number, object adds two effects.
        if (list.At(i).Kind() == DescriptorKind::kObject) into.push_back(read(list.At(i)));
    }
}

}  // namespace

// Returns nothing on success, otherwise the cause and its offset within `block`. The effects are
// reset first, so a failed parse leaves defaults and nothing from an earlier call.
std::optional<DescriptorFailure> ParseLayerEffects(std::span<const std::uint8_t> block, LayerEffects& effects) {
    effects = LayerEffects{};
    // The size is tested first because the version read takes four bytes. Any version but 0 is
    // refused, with offset 0.
    if (block.size() < 4 || LoadUInt32BE(block.data()) != 0) return DescriptorFailure{Failure::kBadDescriptor, 0};
    DescriptorTree tree;
    if (const auto failure = tree.ParseVersioned(block.subspan(4))) {
        // The tree was given the block without its first 4 bytes and counts from there, so a
        // failure it reports at 10 lies at 14 in the block.
        return DescriptorFailure{failure->cause, failure->offset + 4};
    }
    const DescriptorNode root = tree.Root();
    // Switching the effects off does not stop the reading: they are still collected below, and the
    // flag is stored beside them.
    effects.enabled = root.Bool("masterFXSwitch", true);
    const double scale = root.Number("Scl ", 100) / 100;
    // The lower limit keeps the scale above zero: a stored 0 gives 0.01, and 250 gives 2.5.
    effects.scale = std::isfinite(scale) ? std::clamp(scale, 0.01, 10.0) : 1.0;
    ReadEach(root, "DrSh", "dropShadowMulti", ReadShadow, effects.dropShadows);
    ReadEach(root, "IrSh", "innerShadowMulti", ReadShadow, effects.innerShadows);
    ReadEach(root, "OrGl", "outerGlowMulti", ReadGlow, effects.outerGlows);
    ReadEach(root, "IrGl", "innerGlowMulti", ReadGlow, effects.innerGlows);
    ReadEach(root, "ChFX", "satinMulti", ReadSatin, effects.satins);
    // The overlays are built by position in the braces, so these calls must follow the order of
    // the members in each overlay type.
    ReadEach(
        root, "SoFi", "solidFillMulti",
        [](DescriptorNode e) { return ColourOverlay{ReadEffectBlend(e), ReadStyleColour(e.Child("Clr "))}; },
        effects.colourOverlays);
    ReadEach(
        root, "GrFl", "gradientFillMulti",
        [](DescriptorNode e) { return GradientOverlay{ReadEffectBlend(e), ReadHeldGradient(e), ReadGradientPlacement(e)}; },
        effects.gradientOverlays);
    ReadEach(
        root, "patternFill", "patternFillMulti",
        [](DescriptorNode e) { return PatternOverlay{ReadEffectBlend(e), ReadPatternPlacement(e)}; },
        effects.patternOverlays);
    ReadEach(root, "FrFX", "frameFXMulti", ReadStroke, effects.strokes);
    ReadEach(root, "ebbl", "bevelEmbossMulti", ReadBevel, effects.bevels);
    return std::nullopt;
}
