// Reading an adjustment layer's settings from its additional-information
// blocks. A damaged block fails its own read with a Failure and a place, never
// the document: the caller reports the layer as not drawable.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/Adjustments.h"
#include "document/Diagnosis.h"
#include "document/DocumentStream.h"
#include "document/PS30Layer.h"

// The settings of one block of `key` (an IsAdjustmentKey key) whose data runs
// from `start` to `end`. On failure `adjustment` is left empty and `failure`
// holds the cause and the field's place.
KroResult ParseAdjustment(DocumentStream& stream, std::string_view key, std::uint64_t start, std::uint64_t end,
                          Adjustment& adjustment, Diagnosis& failure);

// The first adjustment among a layer record's blocks from `start` to `end`
// (monostate when there is none). A 'brit' block beside a 'CgEd' descriptor
// takes its values from the descriptor. A walk or read that fails is kTruncated.
KroResult ReadLayerAdjustment(DocumentStream& stream, std::uint16_t version, std::uint64_t start, std::uint64_t end,
                              Adjustment& adjustment, Diagnosis& failure);

// The same over a parsed layer record's blocks; a failure names the layer
// `index`.
KroResult ReadLayerAdjustment(DocumentStream& stream, std::uint16_t version, const PS30Layer& layer,
                              std::int32_t index, Adjustment& adjustment, Diagnosis& failure);
