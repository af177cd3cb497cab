// PSDAgent: the reader of the documents later Photoshop versions write, class
// CPSDAgent. It registers beside the 3.0 reader under its own class: the same
// creator, data format and scrap type, and both the document type (8BPS, .psd)
// and the large-document type (8BPB, .psb) as ";"-separated lists. Its
// documents are read in the dialect of later documents.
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

constexpr ModuleIdentity kPSDAgent{CLSID_CPSDAgent, kPSDAgentEntries, kPSDDialect};

}  // namespace

const ModuleIdentity& moduleIdentity = kPSDAgent;
