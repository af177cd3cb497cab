// PSDAgent: the reader of the documents later Photoshop versions write, class
// CPSDAgent. It registers beside the 3.0 reader under its own class: the same
// creator, data format and scrap type, and both the document type (8BPS, .psd)
// and the large-document type (8BPB, .psb) as ";"-separated lists. Its
// documents are read in the dialect of later documents.
#include "frame/ModuleIdentity.h"
#include "frame/modules/PSDAgentEntries.h"
#include "host/KroIdentifiers.h"

namespace {

constexpr ModuleIdentity kPSDAgent{CLSID_CPSDAgent, kPSDAgentEntries, kPSDDialect};

}  // namespace

const ModuleIdentity& moduleIdentity = kPSDAgent;
