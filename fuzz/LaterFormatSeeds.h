// Import seeds of what only the later module reads, a few hundred bytes each,
// made by the test fixture builder: large documents, ZIP with and without
// prediction in the composite and in layers, 16- and 32-bit samples, Lab,
// multichannel, layers in Lr16, Lr32 and Layr blocks, Unicode names, group
// sections, merged transparency and the large format's 8-byte block lengths.
#pragma once

#include <vector>

#include "tests/support/HostileFixtures.h"

std::vector<psdtest::NamedDocument> LaterFormatSeeds();
