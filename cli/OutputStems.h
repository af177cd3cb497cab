// Distinct output directories for documents whose stems are the same
// (a/src.psd and b/src.psd; name.psd beside name.psb), so that none of a run
// is refused for another's directory. Each keeps its stem unless another has
// it too (letter case aside: some file systems ignore it); those then take
// their path below the folder that holds them all, without the extension
// (a/src, b/src); twins in one folder keep their extension (name.psd,
// name.psb); what still collides is numbered in input order (name-2).
#pragma once

#include <vector>

#include "cli/DocumentSource.h"

namespace psd30 {

void MakeOutputStemsDistinct(std::vector<DocumentSource>& sources);

}  // namespace psd30
