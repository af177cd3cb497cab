// psd30 register: the registration entries, as the module writes them into a
// host registry.
#include <cstring>
#include <iostream>

#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/report/EntryFormat.h"
#include "cli/report/ResultText.h"
#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Registry.h"

namespace psd30 {
namespace {

// Has the module's registrar write its entries into an in-process registry, then lists what
// arrived there as text or JSON. The table of known identifiers serves the text form, which puts a
// name before each identifier it recognises; JSON carries the bare identifiers. Registration must
// succeed before anything is listed, so a failure yields an error and no partial output.
struct KnownId {
    const KroGuid* id;
    const char* name;
};
// Each row points to its identifier, and IdText compares the values pointed to, not the addresses,
// so an identifier copied out of an entry still matches.
constexpr KnownId kKnownIds[] = {
    {&CLSID_CPS30Agent, "CPS30Agent"}, {&CLSID_CPSDAgent, "CPSDAgent"},
    {&IID_IKroAgent, "IKroAgent"},     {&IID_IKroReader, "IKroReader"},
    {&IID_IKroRegister, "IKroRegister"}, {&IID_IKroPixelReceptor, "IKroPixelReceptor"},
};

// An identifier outside the table is no error: it is shown without a name.
std::string IdText(const KroGuid& id) {
    for (const KnownId& known : kKnownIds) {
        if (*known.id == id) return std::string(known.name) + " " + GuidText(id);
    }
    return GuidText(id);
}

// An identifier-sized byte value (UnderstoodReceptors) is shown as the identifier it holds.
std::string ValueText(const hostkit::PropertyEntry& entry) {
    // Both tests are needed: the type rules out other kinds of value, and the exact size keeps the
    // copy below within the bytes. Byte values of another length fall through to the general text.
    if (entry.type == kKroValue_Bytes && entry.bytes.size() == sizeof(KroGuid)) {
        KroGuid id;
        // Copied rather than cast, since a byte buffer promises neither the alignment nor the
        // object type of a KroGuid.
        std::memcpy(&id, entry.bytes.data(), sizeof id);
        return "16 bytes: " + IdText(id);
    }
    return EntryValueText(entry);
}

}  // namespace

int RunRegister(const RegisterOptions& options, const CommonOptions& common) {
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    hostkit::Environment& environment = session->environment();
    hostkit::Registry registry(environment.sharedAccounting());
    hostkit::KroPtr<IKroRegister> registrar;
    KroResult result = session->module().CreateInterface(environment.classObject(), IID_IKroRegister, registrar.OutVoid());
    // After a failed call the pointer is detached, so that the Reset below does not treat what the
    // call left in it as a held reference.
    if (result != kKroOk) registrar.Detach();
    if (result == kKroOk && registrar) result = registrar->Register(&registry, nullptr);
    // The registrar is let go before the result is examined, so the error path and the listing
    // both run without it.
    registrar.Reset();
    if (result != kKroOk) {
        ReportError(session->path(), "registration failed: " + ResultWords(result));
        return kExitSomeFailed;
    }

    if (options.json) {
        nlohmann::json entries = nlohmann::json::array();
        for (const hostkit::RegistryEntry& entry : registry.Entries()) {
            nlohmann::json values = nlohmann::json::array();
            // Values go through EntryJson here, so the identifier reading that ValueText gives
            // byte values appears in the text form only.
            for (const hostkit::PropertyEntry& value : hostkit::EntriesOf(entry.list)) values.push_back(EntryJson(value));
            entries.push_back({{"class", GuidText(entry.classId)}, {"interface", GuidText(entry.iid)}, {"values", values}});
        }
        // "ok" can be a constant because a failed registration has already returned, with no JSON
        // written.
        const nlohmann::json json = {{"schemaVersion", 1}, {"ok", true}, {"entries", entries}};
        std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return kExitSuccess;
    }
    std::size_t number = 0;
    for (const hostkit::RegistryEntry& entry : registry.Entries()) {
        // Entries are numbered from 0 in the order the registry returns them.
        std::cout << "entry " << number++ << ": class " << IdText(entry.classId) << ", interface " << IdText(entry.iid)
                  << "\n";
        for (const hostkit::PropertyEntry& value : hostkit::EntriesOf(entry.list)) {
            std::cout << "  " << value.name << " = " << ValueText(value) << "\n";
        }
    }
    return kExitSuccess;
}

}  // namespace psd30
