// Layer-style and fill-layer blocks for tests and the fuzzers' seeds: each
// the data of one additional-information block ('lfx2', 'SoCo', 'GdFl',
// 'PtFl'), as a document's layer record holds it.
#pragma once

#include <vector>

#include "tests/support/HostileFixtures.h"

namespace psdtest {

std::vector<NamedDocument> StyleBlockFixtures();

}  // namespace psdtest
