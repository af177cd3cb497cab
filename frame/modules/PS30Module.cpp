// PS30Agent: the Photoshop 3.0 reader, class CPS30Agent. Its registration is
// part of its hosts' contract and stays exactly as it is.
#include <array>

#include "frame/ModuleIdentity.h"
#include "host/KroIdentifiers.h"
#include "host/ReaderFormat.h"

namespace {

constexpr std::array<RegistryString, 6> kPS30AgentEntries{{
    {"Name", "Photoshop"},
    {"Format", kPS30FormatName},
    {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS"},
    {"MacScrapTypes", "8BPS"},
    {"FileExts", "*.psd"},
}};

constexpr ModuleIdentity kPS30Agent{CLSID_CPS30Agent, kPS30AgentEntries, kPS30Dialect};

}  // namespace

const ModuleIdentity& moduleIdentity = kPS30Agent;
