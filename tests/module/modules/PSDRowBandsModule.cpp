// PSDAgent as the tests load it to see band-wise delivery at its finest: the
// same class, registration and rules, with bands of single rows, so that
// every image of more than one row is decoded and delivered in several bands
// (the sweeps' fixtures, the corpus). Built with the tests only, never installed.
#include "frame/ModuleIdentity.h"
#include "frame/modules/PSDAgentEntries.h"
#include "host/KroIdentifiers.h"

namespace {

constexpr DocumentDialect MakeRowBandsDialect() {
    DocumentDialect dialect = kPSDDialect;
    dialect.bandBytes = 1;  // at least one row: every band is one row
    return dialect;
}

constexpr DocumentDialect kRowBandsDialect = MakeRowBandsDialect();
constexpr ModuleIdentity kPSDAgentRowBands{CLSID_CPSDAgent, kPSDAgentEntries, kRowBandsDialect};

}  // namespace

const ModuleIdentity& moduleIdentity = kPSDAgentRowBands;
