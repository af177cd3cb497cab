// Fuzz target: the action-descriptor parse, and what reads effects and fill
// layers from a parsed tree; and the .cube text a colour lookup's descriptor
// embeds. The input is one block's data: a descriptor (with or without its
// version word), an effects block, or a lookup file's text. Every item of
// the tree is visited, every text decoded; nothing may read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "document/CubeLookupParse.h"
#include "document/Descriptor.h"
#include "document/LayerStyle.h"

namespace {

std::size_t Visit(DescriptorNode node, int depth) {
    if (!node.Exists() || depth > kMaxDescriptorDepth + 1) return 0;
    std::size_t seen = 1 + node.AsUtf8().size() + node.EnumValue().size() + node.Unit().size();
    for (std::uint32_t i = 0; i < node.Count(); ++i) seen += Visit(node.At(i), depth + 1);
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    DescriptorTree tree;
    for (const bool versioned : {false, true}) {
        const auto failure = versioned ? tree.ParseVersioned(bytes) : tree.Parse(bytes);
        if (failure && failure->offset > size) __builtin_trap();
        if (!failure && (tree.End() > size || Visit(tree.Root(), 0) < tree.ItemCount())) __builtin_trap();
    }
    LayerEffects effects;
    if (const auto failure = ParseLayerEffects(bytes, effects); failure && failure->offset > size) __builtin_trap();
    FillLayer fill;
    for (const char* key : {"SoCo", "GdFl", "PtFl"}) {
        if (const auto failure = ParseFillLayer(key, bytes, fill); failure && failure->offset > size) __builtin_trap();
    }
    ColourLookupAdjustment lookup;
    const bool cube = ParseCubeLookup(bytes, lookup);
    const std::size_t points = static_cast<std::size_t>(lookup.size) * lookup.size * lookup.size;
    if (cube ? lookup.size < 2 || lookup.size > kMostLookupPoints || lookup.table.size() != points * 3
             : lookup.size != 0 || !lookup.table.empty()) {
        __builtin_trap();
    }
    return 0;
}
