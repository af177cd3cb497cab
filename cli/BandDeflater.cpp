#include "cli/BandDeflater.h"

#include <algorithm>

namespace psd30 {
namespace {

// PNG levels 0-9 on libdeflate's 0-12: 0 stores, 1-4 the fast greedy and lazy
// searches, 9 the slowest optimal parse (figures in the benchmarks).
constexpr int kLibdeflateLevels[10] = {0, 1, 2, 3, 4, 6, 7, 9, 10, 12};

}  // namespace

#if PS30_HAVE_LIBDEFLATE
bool BandsUseLibdeflate() { return true; }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) { return MakeLibdeflateBandDeflater(BackEndLevel(pngLevel)); }
#else
bool BandsUseLibdeflate() { return false; }
std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) { return MakeZlibBandDeflater(BackEndLevel(pngLevel)); }
std::unique_ptr<BandDeflater> MakeLibdeflateBandDeflater(int) { return nullptr; }
#endif

int BackEndLevel(int pngLevel) {
    const int level = std::clamp(pngLevel, 0, 9);
    return BandsUseLibdeflate() ? kLibdeflateLevels[level] : level;
}

}  // namespace psd30
