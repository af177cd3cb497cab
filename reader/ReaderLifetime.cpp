// Construction of the reader object; its members tear it down.
#include "frame/ModuleIdentity.h"
#include "reader/Reader.h"

// Its documents are read in the module's dialect.
CPS30Agent_IKroReader::CPS30Agent_IKroReader(IKroClassObject* classObject) noexcept
    : CPS30AgentObject(classObject), document_(moduleIdentity.dialect) {}
