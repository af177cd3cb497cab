// What the host's registry learns about the module: the format it reads (on the
// agent's entry, as the module's identity lists it) and the one kind of
// receptor the reader fills (on the reader's).
#include "frame/AgentInterfaces.h"
#include "frame/ModuleIdentity.h"
#include "host/KroIdentifiers.h"
#include "host/ReaderFormat.h"

namespace {

KroResult RegisterAgentEntry(IKroRegistry* registry, void* context) {
    IKroPropertyList* list = nullptr;  // the registry keeps it: never released here
    KroResult result = registry->AddEntry(context, moduleIdentity.classId, IID_IKroAgent, &list);
    for (const RegistryString& entry : moduleIdentity.agentEntries) {
        if (result != kKroOk) {
            break;
        }
        result = list->PutValue(kKroValue_String, entry.value, 0, entry.name);
    }
    return result;
}

KroResult RegisterReaderEntry(IKroRegistry* registry, void* context) {
    IKroPropertyList* list = nullptr;
    KroResult result = registry->AddEntry(context, moduleIdentity.classId, IID_IKroReader, &list);
    if (result == kKroOk) {
        const KroGuid receptor = kUnderstoodReceptor;
        result = list->PutValue(kKroValue_Bytes, &receptor, sizeof receptor, "UnderstoodReceptors");
    }
    return result;
}

}  // namespace

KroResult KRO_CALL CPS30Agent_IKroRegister::Register(IKroRegistry* registry, void* context) noexcept {
    // The first failure ends the registration; what was already written stays.
    const KroResult result = RegisterAgentEntry(registry, context);
    return result != kKroOk ? result : RegisterReaderEntry(registry, context);
}
