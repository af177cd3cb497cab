#include "cli/writers/BandDeflaters.h"

#include <algorithm>
#include <array>

#include "cli/deflate/RunLengthDeflate.h"
#include "cli/deflate/StoredDeflate.h"

namespace psd30 {
namespace {

enum class BackEnd { Stored, RunLength, Isal, Libdeflate };

struct LevelChoice {
    BackEnd backEnd;
    int level;  // the back-end's own
};

// Level 0 stores. Level 1 is the run-length encoder: the fastest, and on
// photographs (noise after filtering, where long matches are rare) smaller
// than libdeflate up to its 6. Levels 2-3 are ISA-L's 1 and 3, each band
// through a short and a long window: nearly twice as fast as libdeflate's 2,
// smaller on photographs, and on flat graphics between the run-length encoder
// and libdeflate's 4. Levels 4-9 are libdeflate's lazy and optimal searches, 9
// its slowest.
constexpr std::array<LevelChoice, 10> kLevels = {{{BackEnd::Stored, 0},
                                                  {BackEnd::RunLength, 0},
                                                  {BackEnd::Isal, 1},
                                                  {BackEnd::Isal, 3},
                                                  {BackEnd::Libdeflate, 4},
                                                  {BackEnd::Libdeflate, 6},
                                                  {BackEnd::Libdeflate, 7},
                                                  {BackEnd::Libdeflate, 9},
                                                  {BackEnd::Libdeflate, 10},
                                                  {BackEnd::Libdeflate, 12}}};

}  // namespace

std::unique_ptr<BandDeflater> MakeBandDeflater(int pngLevel) {
    const LevelChoice choice = kLevels[static_cast<std::size_t>(std::clamp(pngLevel, 0, 9))];
    switch (choice.backEnd) {
        case BackEnd::Stored: return MakeStoredBandDeflater();
        case BackEnd::RunLength: return MakeRunLengthBandDeflater();
        case BackEnd::Isal: return MakeIsalBandDeflater(choice.level);
        case BackEnd::Libdeflate: break;
    }
    return MakeLibdeflateBandDeflater(choice.level);
}

}  // namespace psd30
