#include "cli/BandDeflater.h"

#include <algorithm>

namespace psd30 {
namespace {

// PNG levels 2-9 on libdeflate's 0-12: 2-4 its fast greedy and lazy searches,
// 9 its slowest optimal parse. Level 0 stores.
constexpr int kLibdeflateLevels[10] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 12};

// Level 1 is zlib's run-length strategy: as fast as libdeflate's fastest level
// once its bands are reopened, and on photographs (noise after filtering, where
// long matches are rare) about a tenth smaller; on flat graphics a few percent
// larger.
bool RunLength(int pngLevel) { return pngLevel == 1; }

}  // namespace

#if PS30_HAVE_LIBDEFLATE
bool BandsTakeHistory(int pngLevel) { return RunLength(pngLevel); }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) {
    const int level = std::clamp(pngLevel, 0, 9);
    if (RunLength(level)) return MakeZlibBandDeflater(1, ZlibStrategy::Runs);
    return MakeLibdeflateBandDeflater(kLibdeflateLevels[level]);
}
#else
bool BandsTakeHistory(int) { return true; }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) {
    const int level = std::clamp(pngLevel, 0, 9);
    return MakeZlibBandDeflater(level, RunLength(level) ? ZlibStrategy::Runs : ZlibStrategy::Default);
}
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int) { return nullptr; }
#endif

}  // namespace psd30
