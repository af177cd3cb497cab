// Photoshop's blend modes, by the four-character keys layer records store
// (first character in the most significant byte), and what the compositor
// needs to know of each: whether it works channel by channel, and whether
// fill opacity acts on its source before the blend. Pass-through ('pass') is
// no pixel mode: a group's matter, it has no BlendMode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class BlendMode : std::uint8_t {
    Normal,         // 'norm'
    Dissolve,       // 'diss'
    Darken,         // 'dark'
    Multiply,       // 'mul '
    ColourBurn,     // 'idiv'
    LinearBurn,     // 'lbrn'
    DarkerColour,   // 'dkCl'
    Lighten,        // 'lite'
    Screen,         // 'scrn'
    ColourDodge,    // 'div '
    LinearDodge,    // 'lddg'
    LighterColour,  // 'lgCl'
    Overlay,        // 'over'
    SoftLight,      // 'sLit'
    HardLight,      // 'hLit'
    VividLight,     // 'vLit'
    LinearLight,    // 'lLit'
    PinLight,       // 'pLit'
    HardMix,        // 'hMix'
    Difference,     // 'diff'
    Exclusion,      // 'smud'
    Subtract,       // 'fsub'
    Divide,         // 'fdiv'
    Hue,            // 'hue '
    Saturation,     // 'sat '
    Colour,         // 'colr'
    Luminosity,     // 'lum '
};

constexpr std::uint32_t FourCharacterKey(const char (&key)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(key[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(key[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(key[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(key[3])};
}

inline constexpr std::size_t kBlendModeCount = 27;

namespace blend_mode_table {

struct ModeEntry {
    BlendMode mode;
    std::uint32_t key;
    bool separable;
    bool fillBeforeBlend;
};

// In the order of the enumeration, so that a mode indexes its own entry.
inline constexpr std::array<ModeEntry, kBlendModeCount> kModes = {{
    {BlendMode::Normal, FourCharacterKey("norm"), true, false},
    {BlendMode::Dissolve, FourCharacterKey("diss"), true, false},
    {BlendMode::Darken, FourCharacterKey("dark"), true, false},
    {BlendMode::Multiply, FourCharacterKey("mul "), true, false},
    {BlendMode::ColourBurn, FourCharacterKey("idiv"), true, true},
    {BlendMode::LinearBurn, FourCharacterKey("lbrn"), true, true},
    {BlendMode::DarkerColour, FourCharacterKey("dkCl"), false, false},
    {BlendMode::Lighten, FourCharacterKey("lite"), true, false},
    {BlendMode::Screen, FourCharacterKey("scrn"), true, false},
    {BlendMode::ColourDodge, FourCharacterKey("div "), true, true},
    {BlendMode::LinearDodge, FourCharacterKey("lddg"), true, true},
    {BlendMode::LighterColour, FourCharacterKey("lgCl"), false, false},
    {BlendMode::Overlay, FourCharacterKey("over"), true, false},
    {BlendMode::SoftLight, FourCharacterKey("sLit"), true, false},
    {BlendMode::HardLight, FourCharacterKey("hLit"), true, false},
    {BlendMode::VividLight, FourCharacterKey("vLit"), true, true},
    {BlendMode::LinearLight, FourCharacterKey("lLit"), true, true},
    {BlendMode::PinLight, FourCharacterKey("pLit"), true, false},
    {BlendMode::HardMix, FourCharacterKey("hMix"), true, true},
    {BlendMode::Difference, FourCharacterKey("diff"), true, true},
    {BlendMode::Exclusion, FourCharacterKey("smud"), true, false},
    {BlendMode::Subtract, FourCharacterKey("fsub"), true, false},
    {BlendMode::Divide, FourCharacterKey("fdiv"), true, false},
    {BlendMode::Hue, FourCharacterKey("hue "), false, false},
    {BlendMode::Saturation, FourCharacterKey("sat "), false, false},
    {BlendMode::Colour, FourCharacterKey("colr"), false, false},
    {BlendMode::Luminosity, FourCharacterKey("lum "), false, false},
}};

constexpr bool EntriesFollowTheEnumeration() {
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
    }
    return true;
}
static_assert(EntriesFollowTheEnumeration());

inline constexpr std::array<BlendMode, kModes.size()> kAllModes = [] {
    std::array<BlendMode, kModes.size()> modes{};
    for (std::size_t i = 0; i < kModes.size(); ++i) modes[i] = kModes[i].mode;
    return modes;
}();

}  // namespace blend_mode_table

// Every mode, in the order of the enumeration.
constexpr std::span<const BlendMode> AllBlendModes() { return blend_mode_table::kAllModes; }

// The mode a layer record's key names; nothing for 'pass' and unknown keys.
constexpr std::optional<BlendMode> BlendModeOfKey(std::uint32_t key) {
    for (const auto& entry : blend_mode_table::kModes) {
        if (entry.key == key) return entry.mode;
    }
    return std::nullopt;
}

constexpr std::uint32_t KeyOfBlendMode(BlendMode mode) {
    return blend_mode_table::kModes[static_cast<std::size_t>(mode) % kBlendModeCount].key;
}

// The modes whose B(Cb, Cs) is one function applied to each channel alone.
// The others (darker and lighter colour, hue, saturation, colour, luminosity)
// take the whole colour; dissolve is normal with a dithered coverage.
constexpr bool IsSeparable(BlendMode mode) {
    return blend_mode_table::kModes[static_cast<std::size_t>(mode) % kBlendModeCount].separable;
}

// The eight modes for which Photoshop's fill opacity weakens the source before
// the blend instead of fading the blended result: colour burn, linear burn,
// colour dodge, linear dodge, vivid light, linear light, hard mix, difference.
constexpr bool FillActsBeforeBlend(BlendMode mode) {
    return blend_mode_table::kModes[static_cast<std::size_t>(mode) % kBlendModeCount].fillBeforeBlend;
}
