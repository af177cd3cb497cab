// The five functions the module exports. All of them answer from the class
// table, through its walker and a visitor of their own.
#include "host/KroExports.h"

#include "frame/ClassTable.h"
#include "host/KroIdentifiers.h"
#include "objects/InstanceCount.h"

namespace {

// A visitor result that ends the walk once it found what it looked for.
constexpr KroResult kStopWalk = 1;

struct ClassFormQuery {
    std::uint32_t* instanceSize;
    KroClassConstructor* constructor;
    KroClassDestructor* destructor;
    bool found = false;
};

KroResult VisitClassForm(const KroGuid&, std::uint32_t, std::uint32_t instanceSize, KroClassConstructor constructor,
                         KroClassDestructor destructor, void* context) {
    auto& query = *static_cast<ClassFormQuery*>(context);
    *query.instanceSize = instanceSize;
    *query.constructor = constructor;
    *query.destructor = destructor;
    query.found = true;
    return kStopWalk;
}

struct InterfaceQuery {
    const KroGuid* iid;
    KroCreateInterface create = nullptr;
};

KroResult VisitInterfaceQuery(const KroGuid&, std::uint32_t, const KroGuid& interfaceId, std::uint32_t,
                              KroCreateInterface create, void* context) {
    auto& query = *static_cast<InterfaceQuery*>(context);
    if (!KroGuidEqual(interfaceId, *query.iid)) {
        return kKroOk;
    }
    query.create = create;
    return kStopWalk;
}

// Counts records and, once the block exists, fills them one after the other.
struct ClassInfoBuilder {
    std::uint32_t count = 0;
    KroClassInfo* writePosition = nullptr;
};

void AppendClassInfo(ClassInfoBuilder& builder, const KroGuid& classId, std::uint32_t classVersion,
                     const KroGuid& interfaceId, std::uint32_t interfaceVersion) {
    ++builder.count;
    if (builder.writePosition != nullptr) {
        KroClassInfo& record = *builder.writePosition++;
        record.classId = classId;
        record.classVersion = classVersion;
        record.interfaceId = interfaceId;
        record.interfaceVersion = interfaceVersion;
    }
}

KroResult VisitClassInfo(const KroGuid& classId, std::uint32_t classVersion, std::uint32_t, KroClassConstructor,
                         KroClassDestructor, void* context) {
    // The class's own record names it as a class factory.
    AppendClassInfo(*static_cast<ClassInfoBuilder*>(context), classId, classVersion, IID_IClassFactory,
                    kClassFactoryVersion);
    return kKroOk;
}

KroResult VisitInterfaceInfo(const KroGuid& classId, std::uint32_t classVersion, const KroGuid& interfaceId,
                             std::uint32_t interfaceVersion, KroCreateInterface, void* context) {
    AppendClassInfo(*static_cast<ClassInfoBuilder*>(context), classId, classVersion, interfaceId, interfaceVersion);
    return kKroOk;
}

}  // namespace

extern "C" {

KRO_EXPORT KroResult KRO_CALL DllGetClassObject(const KroGuid*, const KroGuid*, void**) { return kKroErr_NoClass; }

KRO_EXPORT KroResult KRO_CALL DllCanUnloadNow() { return instanceCount == 0 ? kKroOk : kKroErr_InUse; }

KRO_EXPORT KroResult KRO_CALL DllGetClassForm(const KroGuid* classId, std::uint32_t* instanceSize,
                                              KroClassConstructor* constructor, KroClassDestructor* destructor) {
    ClassFormQuery query{instanceSize, constructor, destructor};
    WalkClassTable(classId, &VisitClassForm, nullptr, &query);
    return query.found ? kKroOk : kKroErr_NoClass;
}

KRO_EXPORT KroResult KRO_CALL DllGetInterface(IKroClassObject* classObject, const KroGuid* classId,
                                              const KroGuid* iid, void** out) {
    InterfaceQuery query{iid};
    WalkClassTable(classId, nullptr, &VisitInterfaceQuery, &query);
    return query.create != nullptr ? query.create(classObject, out) : kKroErr_NoInterface;
}

KRO_EXPORT KroResult KRO_CALL DllGetClassInfo(IKroMemory* memory, KroClassInfo** records) {
    ClassInfoBuilder builder;
    WalkClassTable(nullptr, &VisitClassInfo, &VisitInterfaceInfo, &builder);

    // One more record for the terminator; the host owns the block.
    *records = static_cast<KroClassInfo*>(memory->Allocate((builder.count + 1) * sizeof(KroClassInfo)));
    if (*records == nullptr) {
        return kKroErr_OutOfMemory;
    }
    builder = ClassInfoBuilder{0, *records};
    WalkClassTable(nullptr, &VisitClassInfo, &VisitInterfaceInfo, &builder);

    // The terminator: null identifiers; its version fields are left as they are.
    builder.writePosition->classId = kKroNullGuid;
    builder.writePosition->interfaceId = kKroNullGuid;
    return kKroOk;
}

}  // extern "C"
