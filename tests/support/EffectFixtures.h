// Layer-style and fill-layer blocks for tests and the fuzzers' seeds: each
// the data of one additional-information block ('lfx2', 'SoCo', 'GdFl',
// 'PtFl'), as a document's layer record holds it, with the values the
// parse tests expect back.
#pragma once

#include <vector>

#include "tests/support/DescriptorWriter.h"
#include "tests/support/HostileFixtures.h"

namespace psdtest {

// An 'lfx2' block: effects version 0, descriptor version 16, the style's
// scale and master switch, then the effects `body` writes.
Bytes EffectsBlock(const DescriptorWriter::Body& body, double scalePercent = 100);

void WriteRgb(DescriptorWriter& holder, double red, double green, double blue);
// A two-stop gradient from `from` to `to` (RGB 0..255), opacity 100% to `endOpacity`%.
void WriteGradient(DescriptorWriter& holder, const double (&from)[3], const double (&to)[3], double endOpacity,
                   double midpointPercent = 50);

// One block of each effect and fill kind, every value set apart from its default.
std::vector<NamedDocument> StyleBlockFixtures();

// A 2 x 1 RGB document holding what the renderer names but cannot draw: layer
// 0, opaque red, with a style holding an emboss (besides strokes it
// draws), and layer 1, a brightness/contrast adjustment by the current (not
// legacy) algorithm (and as many more copies of it as `adjustments` asks).
// realMergedData: the version info's mark (false: the stored composite,
// white, is a placeholder).
Bytes UndrawnRenderingDocument(bool realMergedData, int adjustments = 1);

}  // namespace psdtest
