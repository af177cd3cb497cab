/*
 * Turns descriptor items into the plain numbers, enums and keys that layer styles hold,
 * normalising on the way: percentages become fractions of 1, most numbers are clamped to a range
 * and non-finite ones are replaced. No reader returns an error; a missing or unrecognised item
 * ends as a default. The readers build on one another: ReadHeldGradient calls ReadGradient, which
 * takes each colour stop through ReadStyleColour, and Fraction serves the opacities of stops and
 * effects alike. Nothing is kept between calls, so they may run in any order.
 */
#include "document/StyleValues.h"

#include <algorithm>
#include <cmath>

namespace {

// Packs the first character into the highest byte, so "norm" gives 0x6E6F726D. The array bound of
// 5 counts the closing null, so a literal of any other length does not compile. Going through
// uint8_t keeps a character above 0x7F from sign-extending over its neighbours.
constexpr std::uint32_t Key(const char (&key)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

// The finite test comes first because std::clamp hands NaN back unchanged. Infinity becomes 0 as
// well, not 1.
double Clamp01(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// Gradient locations are stored on 0..4096, midpoints in percent.
constexpr double kLocationScale = 4096;

// A stored 2048 gives 0.5; a stop without a location sits at the start.
double StopLocation(DescriptorNode stop) { return Clamp01(stop.Number("Lctn", 0) / kLocationScale); }
double StopMidpoint(DescriptorNode stop) { return Clamp01(stop.Number("Mdpn", 50) / 100); }

// The sort is stable so that stops sharing a location keep their file order, which decides the
// colour on each side of a hard edge. Locations have been through Clamp01, so no NaN can upset the
// comparison.
template <typename Stop>
void SortByLocation(std::vector<Stop>& stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

// The comparison is exact, trailing space included; an empty or unknown method is classic.
GradientInterpolation InterpolationOf(std::string_view method) {
    if (method == "Lnr " || method == "Linear") return GradientInterpolation::kLinear;
    if (method == "Perceptual" || method == "Perc") return GradientInterpolation::kPerceptual;
    if (method == "Stripes") return GradientInterpolation::kStripes;
    return GradientInterpolation::kClassic;
}

GradientStyle StyleOf(std::string_view type) {
    if (type == "Rdl ") return GradientStyle::kRadial;
    if (type == "Angl") return GradientStyle::kAngle;
    if (type == "Rflc") return GradientStyle::kReflected;
    if (type == "Dmnd") return GradientStyle::kDiamond;
    return GradientStyle::kLinear;
}

// A book colour ('BkCl') names its book and entry, and carries the entry's
// values in one of the models: the model is told by the keys it carries.
std::string_view ModelOf(DescriptorNode colour) {
    const std::string_view model = colour.ClassId();
    if (model != "BkCl") return model;
    if (colour.Child("Lmnc").Exists()) return "LbCl";
    if (colour.Child("Cyn ").Exists()) return "CMYC";
    if (colour.Child("Gry ").Exists()) return "Grsc";
    if (colour.Child("H   ").Exists()) return "HSBC";
    // A book colour with none of the tested keys is taken as RGB, where absent channels read as 0.
    return "RGBC";
}

}  // namespace

// The fallback is in percent too, not a fraction: a fallback of 100 gives 1. A stored 150 is also
// held to 1.
double Fraction(DescriptorNode holder, std::string_view key, double fallbackPercent) {
    return Clamp01(holder.Number(key, fallbackPercent) / 100);
}

// Each model fills values from index 0 in its own channel order and scale. The two RGB branches
// leave result.model as StyleColour initialises it, so that default must stay RGB.
StyleColour ReadStyleColour(DescriptorNode colour) {
    StyleColour result;
    const std::string_view model = ModelOf(colour);
    // Hue and the Lab channels skip Clamp01, so this is what keeps them finite.
    auto number = [&](std::string_view key) {
        const double value = colour.Number(key, 0);
        return std::isfinite(value) ? value : 0.0;
    };
    if (model == "HSBC") {
        result.model = StyleColourModel::kHsb;
        // Hue is passed on as stored, neither scaled nor wrapped; the other two are percentages.
        result.values[0] = number("H   ");
        result.values[1] = Clamp01(number("Strt") / 100);
        result.values[2] = Clamp01(number("Brgh") / 100);
    } else if (model == "CMYC") {
        result.model = StyleColourModel::kCmyk;
        result.values[0] = Clamp01(number("Cyn ") / 100);
        result.values[1] = Clamp01(number("Mgnt") / 100);
        result.values[2] = Clamp01(number("Ylw ") / 100);
        result.values[3] = Clamp01(number("Blck") / 100);
    } else if (model == "Grsc") {
        result.model = StyleColourModel::kGray;
        result.values[0] = Clamp01(number("Gry ") / 100);
    } else if (model == "LbCl") {
        result.model = StyleColourModel::kLab;
        // Lab values stay in their stored units: A and B can be negative, and a clamp to 0..1
        // would destroy them.
        result.values[0] = number("Lmnc");
        result.values[1] = number("A   ");
        result.values[2] = number("B   ");
    } else if (colour.Child("redFloat").Exists()) {
        // Float channels are already fractions and win over the 0..255 keys where both are
        // present. Only the red key is tested, so a missing green or blue reads as 0.
        result.values[0] = Clamp01(number("redFloat"));
        result.values[1] = Clamp01(number("greenFloat"));
        result.values[2] = Clamp01(number("blueFloat"));
    } else {
        // A stored 51 gives 0.2. An unrecognised model lands here too, and comes out black if it
        // has none of these keys.
        result.values[0] = Clamp01(number("Rd  ") / 255);
        result.values[1] = Clamp01(number("Grn ") / 255);
        result.values[2] = Clamp01(number("Bl  ") / 255);
    }
    return result;
}

GradientDefinition ReadGradient(DescriptorNode gradient) {
    GradientDefinition result;
    result.name = gradient.Child("Nm  ").AsUtf8();
    result.noise = gradient.Enum("GrdF") == "ClNs";
    // Smoothness shares the 0..4096 scale; a missing item gives 1, fully smooth.
    result.smoothness = Clamp01(gradient.Number("Intr", kLocationScale) / kLocationScale);
    result.interpolation = InterpolationOf(gradient.Enum("gradientsInterpolationMethod"));
    const DescriptorNode colours = gradient.Child("Clrs");
    // The limit stops a large count from growing the list without end. It applies before sorting,
    // so the stops dropped are the last in the file, not those with the highest locations.
    for (std::uint32_t i = 0; i < colours.Count() && result.colours.size() < kMaxGradientStops; ++i) {
        const DescriptorNode stop = colours.At(i);
        result.colours.push_back({StopLocation(stop), StopMidpoint(stop), ReadStyleColour(stop.Child("Clr "))});
    }
    const DescriptorNode opacities = gradient.Child("Trns");
    for (std::uint32_t i = 0; i < opacities.Count() && result.opacities.size() < kMaxGradientStops; ++i) {
        const DescriptorNode stop = opacities.At(i);
        result.opacities.push_back({StopLocation(stop), StopMidpoint(stop), Fraction(stop, "Opct", 100)});
    }
    SortByLocation(result.colours);
    SortByLocation(result.opacities);
    return result;
}

GradientDefinition ReadHeldGradient(DescriptorNode holder) {
    GradientDefinition result = ReadGradient(holder.Child("Grad"));
    // Later versions keep the method beside the gradient, on its holder.
    const std::string_view method = holder.Enum("gs99");
    // The holder's method replaces the gradient's own whenever it is not empty, so a name
    // InterpolationOf does not know turns the result to classic.
    if (!method.empty()) result.interpolation = InterpolationOf(method);
    return result;
}

GradientPlacement ReadGradientPlacement(DescriptorNode holder) {
    GradientPlacement placement;
    placement.style = StyleOf(holder.Enum("Type"));
    placement.angle = holder.Number("Angl", 90);
    // Finite angles are neither wrapped nor clamped, so 450 or -30 reaches the user of the
    // placement as it is.
    if (!std::isfinite(placement.angle)) placement.angle = 90;
    const double scale = holder.Number("Scl ", 100) / 100;
    // A scale of 50 gives 0.5. Zero and negative scales become 0.01, so the scale can be divided
    // by; a non-finite one becomes 1.
    placement.scale = std::isfinite(scale) ? std::clamp(scale, 0.01, 100.0) : 1.0;
    placement.reverse = holder.Bool("Rvrs", false);
    placement.dither = holder.Bool("Dthr", false);
    placement.alignWithLayer = holder.Bool("Algn", true);
    const DescriptorNode offset = holder.Child("Ofst");
    // Gradient offsets are percentages: 25 gives 0.25.
    const double x = offset.Number("Hrzn", 0) / 100, y = offset.Number("Vrtc", 0) / 100;
    placement.offsetX = std::isfinite(x) ? std::clamp(x, -100.0, 100.0) : 0.0;
    placement.offsetY = std::isfinite(y) ? std::clamp(y, -100.0, 100.0) : 0.0;
    return placement;
}

PatternPlacement ReadPatternPlacement(DescriptorNode holder) {
    PatternPlacement placement;
    const DescriptorNode pattern = holder.Child("Ptrn");
    // Only the reference is read here; finding the pattern's pixels by it is left to the caller.
    placement.pattern.name = pattern.Child("Nm  ").AsUtf8();
    placement.pattern.id = pattern.Child("Idnt").AsUtf8();
    const double scale = holder.Number("Scl ", 100) / 100;
    placement.scale = std::isfinite(scale) ? std::clamp(scale, 0.01, 100.0) : 1.0;
    // Effects say 'Algn' and 'phase'; a stroke's pattern may say 'Lnkd' and 'Ofst'.
    placement.alignWithLayer = holder.Bool("Algn", holder.Bool("Lnkd", true));
    // 'phase' wins where both exist, and with neither the phase is 0, 0.
    const DescriptorNode phase = holder.Child("phase").Exists() ? holder.Child("phase") : holder.Child("Ofst");
    const double x = phase.Number("Hrzn", 0), y = phase.Number("Vrtc", 0);
    // Unlike a gradient's offset, the phase is not divided by 100. The limit keeps it well within
    // the range of a 32-bit integer.
    placement.phaseX = std::isfinite(x) ? std::clamp(x, -1e6, 1e6) : 0.0;
    placement.phaseY = std::isfinite(y) ? std::clamp(y, -1e6, 1e6) : 0.0;
    return placement;
}

// Linear is the curve through (0, 0) and (255, 255) alone, or no curve at all.
Contour ReadContour(DescriptorNode contour) {
    Contour result;
    result.name = contour.Child("Nm  ").AsUtf8();
    const DescriptorNode curve = contour.Child("Crv ");
    if (!curve.Exists()) return result;
    // Exactly two points are required: a third makes the curve non-linear even where it lies on
    // the straight line.
    bool linear = curve.Count() == 2;
    for (std::uint32_t i = 0; linear && i < 2; ++i) {
        const double end = i == 0 ? 0 : 255;
        // The fallback of -1 matches neither end, so a missing coordinate counts as non-linear.
        // With (0, 0) and (255, 128) the second pass expects 255 twice, and 128 fails. Exact
        // comparison works because doubles hold 0 and 255 exactly.
        linear = curve.At(i).Number("Hrzn", -1) == end && curve.At(i).Number("Vrtc", -1) == end;
    }
    result.linear = linear;
    // A bent curve never stays nameless, so the name alone tells it from an absent one.
    if (!linear && result.name.empty()) result.name = "custom";
    return result;
}

std::uint32_t BlendKeyOfModeValue(std::string_view value) {
    struct Entry {
        std::string_view value;
        std::uint32_t key;
    };
    // Values match at full length, so the padding spaces in "H   " count. The keys do not follow
    // from the values ("Xclu" pairs with 'smud'), so a new mode needs both halves written out.
    static constexpr Entry kModes[] = {
        {"Nrml", Key("norm")},          {"Dslv", Key("diss")},         {"Drkn", Key("dark")},
        {"Mltp", Key("mul ")},          {"CBrn", Key("idiv")},         {"linearBurn", Key("lbrn")},
        {"darkerColor", Key("dkCl")},   {"Lghn", Key("lite")},         {"Scrn", Key("scrn")},
        {"CDdg", Key("div ")},          {"linearDodge", Key("lddg")},  {"lighterColor", Key("lgCl")},
        {"Ovrl", Key("over")},          {"SftL", Key("sLit")},         {"HrdL", Key("hLit")},
        {"vividLight", Key("vLit")},    {"linearLight", Key("lLit")},  {"pinLight", Key("pLit")},
        {"hardMix", Key("hMix")},       {"Dfrn", Key("diff")},         {"Xclu", Key("smud")},
        {"blendSubtraction", Key("fsub")}, {"blendDivide", Key("fdiv")}, {"H   ", Key("hue ")},
        {"Strt", Key("sat ")},          {"Clr ", Key("colr")},         {"Lmns", Key("lum ")},
    };
    for (const Entry& entry : kModes) {
        if (entry.value == value) return entry.key;
    }
    return Key("norm");
}

// An effect that carries none of these items is enabled, in normal mode and at full opacity.
EffectBlend ReadEffectBlend(DescriptorNode effect) {
    EffectBlend blend;
    blend.enabled = effect.Bool("enab", true);
    blend.blendKey = BlendKeyOfModeValue(effect.Enum("Md  "));
    blend.opacity = Fraction(effect, "Opct", 100);
    return blend;
}
