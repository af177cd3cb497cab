#include "cli/writers/BandDeflaters.h"

#include <algorithm>

#include "cli/deflate/RunLengthDeflate.h"

namespace psd30 {
namespace {

// PNG levels 2-9 on libdeflate's 0-12: 2-4 its fast greedy and lazy searches,
// 9 its slowest optimal parse. Level 0 stores.
constexpr int kLibdeflateLevels[10] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 12};

// Level 1 is the run-length encoder: several times faster than libdeflate's
// fastest level, and on photographs (noise after filtering, where long matches
// are rare) about a tenth smaller; on flat graphics a few percent larger. Its
// bands need no history.
bool RunLength(int pngLevel) { return pngLevel == 1; }

}  // namespace

#if PS30_HAVE_LIBDEFLATE
bool BandsTakeHistory(int) { return false; }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) {
    const int level = std::clamp(pngLevel, 0, 9);
    if (RunLength(level)) return MakeRunLengthBandDeflater();
    return MakeLibdeflateBandDeflater(kLibdeflateLevels[level]);
}
#else
bool BandsTakeHistory(int pngLevel) { return !RunLength(std::clamp(pngLevel, 0, 9)); }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) {
    const int level = std::clamp(pngLevel, 0, 9);
    if (RunLength(level)) return MakeRunLengthBandDeflater();
    return MakeZlibBandDeflater(level);
}
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int) { return nullptr; }
#endif

}  // namespace psd30
