// Seeds of fuzz_adjustments: one well-formed block of each adjustment kind
// (the input layout FuzzAdjustments.cpp describes: the kind's index, the mode
// byte, the block's data), and one layer record's blocks holding a few.
#pragma once

#include <vector>

#include "tests/support/HostileFixtures.h"

std::vector<psdtest::NamedDocument> AdjustmentSeeds();
