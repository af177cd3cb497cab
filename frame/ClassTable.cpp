/*
 * Describes the module's one class and its interfaces in constant tables and feeds them to the
 * caller's visitors. Exports that need the class's form, an interface's creator or the full
 * listing all use the same walk, so a change to the tables reaches each of them. The class
 * identifier and the readers' dialect are not in the tables but are taken from moduleIdentity when
 * a call is made.
 */
#include "frame/ClassTable.h"

#include <array>

#include "frame/AgentInterfaces.h"
#include "frame/ModuleIdentity.h"
#include "host/KroIdentifiers.h"
#include "reader/Reader.h"

namespace {

// The host builds the class object; it holds nothing of ours to set up or tear down.
KroResult KRO_CALL ConstructClassObject(IKroClassObject*) { return kKroOk; }
void KRO_CALL DestructClassObject(IKroClassObject*) {}

// Readers read their documents in the module's dialect.
KroResult KRO_CALL CreateReader(IKroClassObject* classObject, void** out) {
    // The dialect is an extra constructor argument that the two-parameter KroCreateInterface
    // signature has no room for, so the reader needs its own creator.
    return ConstructInterfaceObject<CPS30Agent_IKroReader>(classObject, out, moduleIdentity.dialect);
}

struct InterfaceEntry {
    const KroGuid* interfaceId;
    std::uint32_t interfaceVersion;
    KroCreateInterface create;
};

// The class's form, the same in every module; its identifier is the module's.
struct ClassEntry {
    std::uint32_t classVersion;
    std::uint32_t instanceSize;
    KroClassConstructor constructor;
    KroClassDestructor destructor;
};

constexpr ClassEntry kAgentClass{kAgentClassVersion, kAgentInstanceSize, &ConstructClassObject,
                                 &DestructClassObject};

// The size must match the rows: a spare entry would hold a null interfaceId, which the walk
// dereferences. Row order is also the order of the records DllGetClassInfo writes.
constexpr std::array<InterfaceEntry, 3> kAgentInterfaces{{
    {&IID_IKroRegister, 2, &CreateInterfaceObject<CPS30Agent_IKroRegister>},
    {&IID_IKroAgent, 2, &CreateInterfaceObject<CPS30Agent_IKroAgent>},
    {&IID_IKroReader, 2, &CreateReader},
}};

}  // namespace

KroResult WalkClassTable(const KroGuid* classId, ClassVisitor classVisitor, InterfaceVisitor interfaceVisitor,
                         void* context) {
    const ClassEntry& entry = kAgentClass;
    const KroGuid& agentClassId = moduleIdentity.classId;
    // An unknown class is not an error here, so a caller must learn from its own context whether a
    // visitor ran, as DllGetClassForm does with `found`.
    if (classId != nullptr && !KroGuidEqual(*classId, agentClassId)) {
        return kKroOk;
    }
    if (classVisitor != nullptr) {
        const KroResult result = classVisitor(agentClassId, entry.classVersion, entry.instanceSize,
                                              entry.constructor, entry.destructor, context);
        // Any non-zero result stops the walk, success or not, and the interfaces are then not
        // visited.
        if (result != kKroOk) {
            return result;
        }
    }
    if (interfaceVisitor == nullptr) {
        return kKroOk;
    }
    for (const InterfaceEntry& face : kAgentInterfaces) {
        const KroResult result = interfaceVisitor(agentClassId, entry.classVersion, *face.interfaceId,
                                                  face.interfaceVersion, face.create, context);
        if (result != kKroOk) {
            return result;
        }
    }
    return kKroOk;
}
