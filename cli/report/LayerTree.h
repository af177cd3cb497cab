// The layers as the document nests them: groups from the group kind and
// parent layer a module tells of each layer (a module for Photoshop 3.0
// documents tells neither, and every layer is then at the top level), and
// the base each clipped layer is clipped to.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "cli/report/DocumentReport.h"

namespace psd30 {

struct LayerTree {
    std::vector<std::int32_t> top;                              // bottom-most first
    std::map<std::int32_t, std::vector<std::int32_t>> members;  // of each group's folder layer, bottom-most first
    std::map<std::int32_t, std::int32_t> clipBases;             // a clipped layer's base

    // The layers a group holds, or nothing when the layer is no group's folder.
    const std::vector<std::int32_t>* MembersOf(std::int32_t layer) const;
};

// The folder layer that stands for a group (an open or a closed one).
bool IsGroupFolder(const LayerDescription& layer);
// The empty layer that marks where a group ends, below its members.
bool IsGroupEnd(const LayerDescription& layer);

// layers by their index, as the report holds them.
LayerTree NestLayers(const std::vector<LayerDescription>& layers);

}  // namespace psd30
