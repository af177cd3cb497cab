// What the host's registry learns about the module: the format it reads (on the
// agent's entry) and the one kind of receptor the reader fills (on the reader's).
#include <array>

#include "frame/AgentInterfaces.h"
#include "frame/ReaderFormat.h"
#include "host/KroIdentifiers.h"

namespace {

struct StringEntry {
    const char* name;
    const char* value;
};

constexpr std::array<StringEntry, 6> kAgentEntries{{
    {"Name", "Photoshop"},
    {"Format", kPS30FormatName},
    {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS"},
    {"MacScrapTypes", "8BPS"},
    {"FileExts", "*.psd"},
}};

KroResult RegisterAgentEntry(IKroRegistry* registry, void* context) {
    IKroPropertyList* list = nullptr;  // the registry keeps it: never released here
    KroResult result = registry->AddEntry(context, CLSID_CPS30Agent, IID_IKroAgent, &list);
    for (const StringEntry& entry : kAgentEntries) {
        if (result != kKroOk) {
            break;
        }
        result = list->PutValue(kKroValue_String, entry.value, 0, entry.name);
    }
    return result;
}

KroResult RegisterReaderEntry(IKroRegistry* registry, void* context) {
    IKroPropertyList* list = nullptr;
    KroResult result = registry->AddEntry(context, CLSID_CPS30Agent, IID_IKroReader, &list);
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
