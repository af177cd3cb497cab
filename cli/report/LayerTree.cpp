#include "cli/report/LayerTree.h"

#include <optional>

namespace psd30 {
namespace {

std::int32_t GroupKind(const LayerDescription& layer) {
    return layer.groupKind ? layer.groupKind->AsInt32().value_or(0) : 0;
}

// A parent the document cannot mean is ignored: it must be a folder above the
// layer (records run bottom-most first and a folder closes its group), which
// also keeps the nesting free of cycles.
std::optional<std::int32_t> ParentOf(const std::vector<LayerDescription>& layers, std::int32_t index) {
    const std::optional<std::int32_t> parent = layers[static_cast<std::size_t>(index)].parentLayer;
    if (!parent || *parent <= index || *parent >= static_cast<std::int32_t>(layers.size())) return std::nullopt;
    if (!IsGroupFolder(layers[static_cast<std::size_t>(*parent)])) return std::nullopt;
    return parent;
}

// A clipped layer is clipped to the nearest layer below it in its group that
// is not clipped itself; the group's end marker is no base.
void FindClipBases(const std::vector<LayerDescription>& layers, const std::vector<std::int32_t>& siblings,
                   std::map<std::int32_t, std::int32_t>& clipBases) {
    std::optional<std::int32_t> base;
    for (const std::int32_t index : siblings) {
        const LayerDescription& layer = layers[static_cast<std::size_t>(index)];
        if (IsGroupEnd(layer)) continue;
        if (!layer.clipping.value_or(false)) {
            base = index;
        } else if (base) {
            clipBases[index] = *base;
        }
    }
}

}  // namespace

const std::vector<std::int32_t>* LayerTree::MembersOf(std::int32_t layer) const {
    const auto found = members.find(layer);
    return found == members.end() ? nullptr : &found->second;
}

bool IsGroupFolder(const LayerDescription& layer) {
    const std::int32_t kind = GroupKind(layer);
    return kind == 1 || kind == 2;
}

bool IsGroupEnd(const LayerDescription& layer) { return GroupKind(layer) == 3; }

LayerTree NestLayers(const std::vector<LayerDescription>& layers) {
    LayerTree tree;
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(layers.size()); ++index) {
        if (IsGroupFolder(layers[static_cast<std::size_t>(index)])) tree.members[index];
    }
    for (std::int32_t index = 0; index < static_cast<std::int32_t>(layers.size()); ++index) {
        const std::optional<std::int32_t> parent = ParentOf(layers, index);
        (parent ? tree.members[*parent] : tree.top).push_back(index);
    }
    FindClipBases(layers, tree.top, tree.clipBases);
    for (const auto& [folder, members] : tree.members) FindClipBases(layers, members, tree.clipBases);
    return tree;
}

}  // namespace psd30
