// PSDAgent as the tests load it to see band-wise delivery at its finest: the
// same class, registration and rules, with bands of single rows, so that
// every image of more than one row is decoded and delivered in several bands
// (the sweeps' fixtures, the corpus). Built with the tests only, never installed.
#include <array>

#include "frame/ModuleIdentity.h"
#include "host/KroIdentifiers.h"
#include "host/ReaderFormat.h"

namespace {

constexpr std::array<RegistryString, 6> kPSDAgentEntries{{
    {"Name", "Photoshop (PSD, PSB)"},
    {"Format", kPS30FormatName},
    {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS;8BPB"},
    {"MacScrapTypes", "8BPS"},
    {"FileExts", "*.psd;*.psb"},
}};

constexpr DocumentDialect MakeRowBandsDialect() {
    DocumentDialect dialect = kPSDDialect;
    dialect.bandBytes = 1;  // at least one row: every band is one row
    return dialect;
}

constexpr DocumentDialect kRowBandsDialect = MakeRowBandsDialect();
constexpr ModuleIdentity kPSDAgentRowBands{CLSID_CPSDAgent, kPSDAgentEntries, kRowBandsDialect};

}  // namespace

const ModuleIdentity& moduleIdentity = kPSDAgentRowBands;
