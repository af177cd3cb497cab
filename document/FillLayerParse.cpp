// Fill layers: 'SoCo' (a solid colour, 'Clr '), 'GdFl' (a gradient, 'Grad',
// and its placement) and 'PtFl' (a pattern, 'Ptrn', and its placement), each
// a versioned descriptor.
#include "document/LayerStyle.h"
#include "document/StyleValues.h"

bool IsFillLayerKey(std::string_view key) { return key == "SoCo" || key == "GdFl" || key == "PtFl"; }

std::optional<DescriptorFailure> ParseFillLayer(std::string_view key, std::span<const std::uint8_t> block,
                                                FillLayer& fill) {
    fill = FillLayer{};
    if (!IsFillLayerKey(key)) return DescriptorFailure{Failure::kBadDescriptor, 0};
    DescriptorTree tree;
    if (const auto failure = tree.ParseVersioned(block)) return failure;
    const DescriptorNode root = tree.Root();
    if (key == "SoCo") {
        fill.kind = FillKind::kSolidColour;
        fill.colour = ReadStyleColour(root.Child("Clr "));
    } else if (key == "GdFl") {
        fill.kind = FillKind::kGradient;
        fill.gradient = ReadHeldGradient(root);
        fill.placement = ReadGradientPlacement(root);
    } else {
        fill.kind = FillKind::kPattern;
        fill.pattern = ReadPatternPlacement(root);
    }
    return std::nullopt;
}
