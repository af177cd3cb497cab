// Construction of the reader object; its members tear it down.
#include "reader/Reader.h"

CPS30Agent_IKroReader::CPS30Agent_IKroReader(IKroClassObject* classObject, const DocumentDialect& dialect) noexcept
    : CPS30AgentObject(classObject), document_(dialect) {}
