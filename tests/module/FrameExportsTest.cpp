// The module's exports as a host sees them: the class table, the class form,
// interface creation by identifier, and the unload check.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"
#include "tests/module/LoadedModule.h"

namespace {

constexpr std::uint32_t kClassVersion = 0x080500C0;
constexpr KroGuid kOtherClass{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

class FrameExports : public moduletest::ModuleEnvironmentTest {
protected:
    // Refers straight to the class id of the module this test program is built for, so the same
    // tests hold for either module.
    const KroGuid& moduleClass = moduletest::ModuleUnderTest().classId;

    // Goes through the module's raw GetInterface export with the environment's class object, as a
    // host does. A null classId, the default, leaves the class unnamed. On success the caller owns
    // the one reference the new object starts with and has to release it, or TearDown reports a
    // leak.
    KroResult Create(const KroGuid& iid, void** out, const KroGuid* classId = nullptr) {
        return module->GetInterface()(environment->classObject(), classId, &iid, out);
    }
};

TEST_F(FrameExports, ClassInfoIsOneBlockOfFiveRecords) {
    hostkit::Memory& memory = environment->memory();
    // The environment may have made requests of its own already, so the export is judged by the
    // difference: one request for the whole table, not one per record.
    const std::int64_t requestsBefore = memory.Requests();
    KroClassInfo* records = nullptr;
    ASSERT_EQ(module->GetClassInfo()(&memory, &records), kKroOk);
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(memory.Requests() - requestsBefore, 1);
    // Five records in 200 bytes make 40 bytes a record: two 16-byte ids and two 32-bit versions. A
    // change to the record's layout or to the number of interfaces shows here first.
    EXPECT_EQ(memory.BlockSize(records), std::optional<std::uint32_t>(200));

    const std::array<KroGuid, 4> interfaces{IID_IClassFactory, IID_IKroRegister, IID_IKroAgent, IID_IKroReader};
    const std::array<std::uint32_t, 4> versions{1, 2, 2, 2};
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].classId, moduleClass);
        EXPECT_EQ(records[i].classVersion, kClassVersion);
        EXPECT_EQ(records[i].interfaceId, interfaces[i]);
        EXPECT_EQ(records[i].interfaceVersion, versions[i]);
    }
    // The export gives back no count, only the block, so the table is closed by a record whose ids
    // are both null. The four real interfaces come before it.
    EXPECT_EQ(records[4].classId, kKroNullGuid);
    EXPECT_EQ(records[4].interfaceId, kKroNullGuid);
    memory.Free(records);  // the block is the host's
}

TEST_F(FrameExports, ClassInfoWithoutMemoryFails) {
    environment->memory().FailRequest(1);
    // Starting from a non-null value proves that the export itself writes null when it fails. An
    // untouched pointer would fail the last check.
    KroClassInfo* records = reinterpret_cast<KroClassInfo*>(&records);  // anything but null
    EXPECT_EQ(module->GetClassInfo()(&environment->memory(), &records), kKroErr_OutOfMemory);
    EXPECT_EQ(records, nullptr);
}

TEST_F(FrameExports, ClassFormAnswersForTheModulesClass) {
    // A null class id stands for the module's own class, so both ways of asking must get the same
    // answer.
    for (const KroGuid* asked : {static_cast<const KroGuid*>(nullptr), &moduleClass}) {
        // Declared inside the loop, so that the second pass cannot succeed on values the first one
        // left behind.
        std::uint32_t size = 0;
        KroClassConstructor constructor = nullptr;
        KroClassDestructor destructor = nullptr;
        ASSERT_EQ(module->GetClassForm()(asked, &size, &constructor, &destructor), kKroOk);
        EXPECT_EQ(size, 24u);
        ASSERT_NE(constructor, nullptr);
        ASSERT_NE(destructor, nullptr);
    }
    // The host ran the constructor on a class object of that size.
    EXPECT_EQ(environment->classObject()->ConstructorResult(), kKroOk);
    EXPECT_EQ(environment->classObject()->InstanceSize(), 24u);
}

TEST_F(FrameExports, ClassFormRefusesAnotherClassAndWritesNothing) {
    // The value 7 differs from the real size, 24, and from zero, so either a filled-in or a
    // cleared size would be noticed.
    std::uint32_t size = 7;
    KroClassConstructor constructor = nullptr;
    KroClassDestructor destructor = nullptr;
    EXPECT_EQ(module->GetClassForm()(&kOtherClass, &size, &constructor, &destructor), kKroErr_NoClass);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(constructor, nullptr);
    EXPECT_EQ(destructor, nullptr);
}

TEST_F(FrameExports, ClassObjectExportNeverAnswers) {
    // The fixture's own address serves as a mark: if it is still there afterwards, the export
    // neither stored an object nor cleared the pointer. The first call names the right class and
    // an interface the module does make, and is refused all the same.
    void* out = this;
    EXPECT_EQ(module->GetClassObject()(&moduleClass, &IID_IKroReader, &out), kKroErr_NoClass);
    EXPECT_EQ(module->GetClassObject()(nullptr, nullptr, &out), kKroErr_NoClass);
    EXPECT_EQ(out, this);
}

TEST_F(FrameExports, InterfacesAreMadeByIdentifier) {
    struct Case {
        const char* name;
        KroGuid iid;
        const KroGuid* classId;
        KroResult expected;
    };
    // The class factory stands in the class table yet cannot be created here. A foreign class id
    // gives kKroErr_NoInterface from this export, whereas GetClassForm answers the same mistake
    // with kKroErr_NoClass.
    const Case cases[] = {
        {"register", IID_IKroRegister, nullptr, kKroOk},
        {"agent", IID_IKroAgent, nullptr, kKroOk},
        {"reader", IID_IKroReader, &moduleClass, kKroOk},
        {"class factory", IID_IClassFactory, nullptr, kKroErr_NoInterface},
        {"unknown", IID_IKroUnknown, nullptr, kKroErr_NoInterface},
        {"host service", IID_IKroHandles, nullptr, kKroErr_NoInterface},
        {"another class", IID_IKroReader, &kOtherClass, kKroErr_NoInterface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = this;
        ASSERT_EQ(Create(c.iid, &out, c.classId), c.expected);
        // A refused creation leaves the out pointer as it was, unlike GetClassInfo, which sets it
        // to null. There is no object to release in that case.
        if (c.expected != kKroOk) {
            EXPECT_EQ(out, this);
            continue;
        }
        ASSERT_NE(out, nullptr);
        // A result of 0 from the first Release shows that the object was handed over with exactly
        // one reference.
        EXPECT_EQ(static_cast<IKroUnknown*>(out)->Release(), 0);
    }
}

// While an object lives, its class object carries one reference for the object's lifetime and one
// for each reference on the object. With both objects made that is 2 + 2 = 4; AddRef on the reader
// makes it 5, its first Release 4, and its last Release drops two at once, leaving 2.
TEST_F(FrameExports, EachObjectHoldsTwoClassReferencesAndCountsForUnloading) {
    hostkit::ClassObject& classObject = *environment->classObject();
    const auto canUnload = module->CanUnloadNow();
    // The loaded module is shared by the tests of this program, so the count has to start at zero
    // here; an object left behind by an earlier test would show at this point.
    ASSERT_EQ(canUnload(), kKroOk);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(Create(IID_IKroReader, &first), kKroOk);
    EXPECT_EQ(classObject.SurplusReferences(), 2);
    EXPECT_EQ(canUnload(), kKroErr_InUse);
    ASSERT_EQ(Create(IID_IKroAgent, &second), kKroOk);
    EXPECT_EQ(classObject.SurplusReferences(), 4);

    auto* reader = static_cast<IKroReader*>(first);
    EXPECT_EQ(reader->AddRef(), 2);
    EXPECT_EQ(classObject.SurplusReferences(), 5);
    EXPECT_EQ(reader->Release(), 1);
    EXPECT_EQ(classObject.SurplusReferences(), 4);
    EXPECT_EQ(reader->Release(), 0);
    EXPECT_EQ(classObject.SurplusReferences(), 2);
    // The reader is gone, but the agent still counts, so the module must go on refusing to unload.
    EXPECT_EQ(canUnload(), kKroErr_InUse);

    EXPECT_EQ(static_cast<IKroAgent*>(second)->Release(), 0);
    EXPECT_EQ(classObject.SurplusReferences(), 0);
    EXPECT_EQ(canUnload(), kKroOk);
    // The objects lived in the host's memory and gave it back.
    EXPECT_EQ(environment->memory().LiveBlocks(), 0);
}

TEST_F(FrameExports, QueryInterfaceIsTheClassObjects) {
    hostkit::ClassObject& classObject = *environment->classObject();
    void* out = nullptr;
    ASSERT_EQ(Create(IID_IKroAgent, &out), kKroOk);
    auto* agent = static_cast<IKroAgent*>(out);
    EXPECT_EQ(agent->IgnoreValue(12345), kKroOk);

    for (const KroGuid& iid : {IID_IKroClassObject, IID_IKroRegister, IID_IKroHost, IID_IKroMemory}) {
        void* fromAgent = nullptr;
        void* fromClass = nullptr;
        // Read before the agent is asked and compared before the class object is asked directly,
        // because the direct query below would raise the same counter.
        const std::int64_t callsBefore = classObject.QueryInterfaceCalls();
        const KroResult viaAgent = agent->QueryInterface(iid, &fromAgent);
        EXPECT_EQ(classObject.QueryInterfaceCalls(), callsBefore + 1);
        EXPECT_EQ(viaAgent, classObject.QueryInterface(iid, &fromClass));
        // Both queries handed out a reference of their own, so two releases are needed. A refused
        // identifier leaves nothing to give back.
        if (viaAgent == kKroOk) {
            ASSERT_NE(fromAgent, nullptr);
            static_cast<IKroUnknown*>(fromAgent)->Release();
            static_cast<IKroUnknown*>(fromClass)->Release();
        }
    }
    EXPECT_EQ(agent->Release(), 0);
}

}  // namespace
