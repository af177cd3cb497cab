// hostkit's memory and handle services, host, class object and environment:
// accounting, fault injection and misuse detection.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"

namespace {

using hostkit::Environment;
using hostkit::KroPtr;

// Resident memory of this process, in bytes.
std::uint64_t ResidentBytes() {
    // On Linux the first two fields of statm are total and resident size, counted in pages. The
    // factor 4096 holds for 4 KiB pages. If the file cannot be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// GoogleTest builds a new fixture, and with it a new Environment, for each test. TearDown demands
// an empty leak report, so a test must give back its blocks, handles and references before its
// body ends; smart pointers local to the body are released by then.
class HostkitServicesTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(env.LeakReport(), ""); }
    Environment env;
};

TEST_F(HostkitServicesTest, MemoryCountsBlocksBytesAndRequests) {
    hostkit::Memory& memory = env.memory();
    void* a = memory.Allocate(100);
    // A request for 0 bytes still yields a block with an address of its own. It adds to LiveBlocks
    // but not to LiveBytes, and it has to be freed like the other.
    void* b = memory.Allocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(memory.LiveBlocks(), 2);
    EXPECT_EQ(memory.LiveBytes(), 100u);
    EXPECT_EQ(memory.Requests(), 2);
    EXPECT_EQ(memory.ZeroSizeRequests(), 1);
    EXPECT_EQ(memory.BlockSize(a), 100u);
    memory.Free(a);
    memory.Free(b);
    EXPECT_EQ(memory.LiveBlocks(), 0);
    EXPECT_EQ(memory.LiveBytes(), 0u);
    // The peak outlives the frees: it stays at 100 after the live count is back to 0.
    EXPECT_EQ(memory.PeakBytes(), 100u);
}

TEST_F(HostkitServicesTest, MemoryFailsExactlyTheKthRequestAndAboveTheCeiling) {
    hostkit::Memory& memory = env.memory();
    // Requests 1 and 2 succeed, 3 returns null, and 4 succeeds again, so the fault fires once and
    // then is spent.
    memory.FailRequest(3);
    void* first = memory.Allocate(8);
    void* second = memory.Allocate(8);
    EXPECT_EQ(memory.Allocate(8), nullptr);
    void* fourth = memory.Allocate(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(fourth, nullptr);
    memory.SetCeiling(1000);
    EXPECT_EQ(memory.Allocate(1001), nullptr);
    // The ceiling applies to one request, not to the sum: 3 x 8 = 24 bytes are already live, and
    // 1000 more are still granted under a ceiling of 1000.
    void* atCeiling = memory.Allocate(1000);
    EXPECT_NE(atCeiling, nullptr);
    EXPECT_EQ(memory.FailedRequests(), 2);
    for (void* block : {first, second, fourth, atCeiling}) memory.Free(block);
}

TEST(HostkitMemory, CountsFreesOfUnknownBlocksWithoutFreeing) {
    hostkit::Memory memory;
    void* block = memory.Allocate(16);
    int local = 0;
    memory.Free(&local);
    memory.Free(block);
    memory.Free(block);
    memory.Free(nullptr);
    // The address of local and the second free of block count as misuse. Freeing null does not,
    // and the first free of block is the regular one.
    EXPECT_EQ(memory.Misuse(), 2);
    EXPECT_EQ(memory.LiveBlocks(), 0);
}

TEST_F(HostkitServicesTest, HugeUntouchedBlocksCostNoResidentMemory) {
    const std::uint64_t before = ResidentBytes();
    // Each request is 1 GiB, and resident growth must stay below 64 MiB. This holds while the
    // pages are untouched: a fill byte would write to them and make them resident, so none is set
    // here.
    void* memoryBlock = env.memory().Allocate(1u << 30);
    KroHandle handle = env.handles().AllocateHandle(1u << 30);
    ASSERT_NE(memoryBlock, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_LT(ResidentBytes() - before, std::uint64_t{64} << 20);
    env.memory().Free(memoryBlock);
    env.handles().DisposeHandle(handle);
}

TEST_F(HostkitServicesTest, FillByteMarksFreshBlocks) {
    // The fill byte must be set before the allocation it is to mark.
    env.handles().SetFillByte(0xCD);
    KroHandle handle = env.handles().AllocateHandle(4);
    const auto* bytes = static_cast<const std::uint8_t*>(env.handles().LockHandle(handle));
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[3], 0xCD);
    env.handles().DisposeHandle(handle);
}

TEST_F(HostkitServicesTest, FillByteAlsoCoversReusedLargeBlocks) {
    hostkit::Handles& handles = env.handles();
    const std::uint32_t size = 4u << 20;
    KroHandle first = handles.AllocateHandle(size);
    // Dirty the whole 4 MiB block with 0x11 before giving it back. If the allocator hands the same
    // memory out again, any part the fill skips would still show the old bytes; the first and last
    // byte are checked below.
    std::memset(handles.LockHandle(first), 0x11, size);
    handles.DisposeHandle(first);
    handles.SetFillByte(0xCD);
    KroHandle second = handles.AllocateHandle(size);  // may be the block just given back
    const auto* bytes = static_cast<const std::uint8_t*>(handles.LockHandle(second));
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[size - 1], 0xCD);
    handles.DisposeHandle(second);
}

TEST_F(HostkitServicesTest, HandleLocksNestAndLockedHandlesMayBeFreed) {
    hostkit::Handles& handles = env.handles();
    KroHandle handle = handles.AllocateHandle(32);
    ASSERT_NE(handle, nullptr);
    void* address = handles.LockHandle(handle);
    EXPECT_EQ(handles.LockHandle(handle), address);
    // LockedHandles counts handles, not locks: two locks on one handle give 1, and one unlock
    // leaves it at 1. Resizing is refused while a lock remains.
    EXPECT_EQ(handles.LockedHandles(), 1);
    handles.UnlockHandle(handle);
    EXPECT_EQ(handles.LockedHandles(), 1);
    EXPECT_EQ(handles.ResizeHandle(handle, 64), kKroErr_InUse);
    handles.DisposeHandle(handle);
    // Freeing a locked handle takes effect and has a counter of its own. It is not misuse, and the
    // leak report in TearDown stays empty.
    EXPECT_EQ(handles.FreedWhileLocked(), 1);
    EXPECT_EQ(handles.LiveHandles(), 0);
    EXPECT_EQ(handles.Misuse(), 0);
}

TEST_F(HostkitServicesTest, HandleResizeKeepsContentsAndCountsAsARequest) {
    hostkit::Handles& handles = env.handles();
    KroHandle handle = handles.AllocateHandle(4);
    std::memcpy(handles.LockHandle(handle), "abcd", 4);
    // The lock must go first, because a locked handle refuses to be resized with kKroErr_InUse.
    handles.UnlockHandle(handle);
    ASSERT_EQ(handles.ResizeHandle(handle, 2u << 20), kKroOk);
    EXPECT_EQ(handles.GetHandleSize(handle), 2u << 20);
    EXPECT_EQ(handles.LiveBytes(), 2u << 20);
    // Lock again to get the address after the resize; the one from before may no longer hold the
    // block.
    EXPECT_EQ(std::memcmp(handles.LockHandle(handle), "abcd", 4), 0);
    // FailRequest counts from the moment it is set: two requests have already been made, and 1
    // means the next one.
    handles.FailRequest(1);
    handles.UnlockHandle(handle);
    EXPECT_EQ(handles.ResizeHandle(handle, 8), kKroErr_OutOfMemory);
    // A failed resize leaves the old block in place with its 2 MiB. It still counts as a request,
    // which makes three: the allocation, the growth and this failure.
    EXPECT_EQ(handles.GetHandleSize(handle), 2u << 20);
    EXPECT_EQ(handles.Requests(), 3);
    handles.DisposeHandle(handle);
}

TEST_F(HostkitServicesTest, HandleFaultsAndZeroSizeRequestsAreCounted) {
    hostkit::Handles& handles = env.handles();
    handles.SetCeiling(100);
    EXPECT_EQ(handles.AllocateHandle(101), nullptr);
    handles.ClearCeiling();
    // The count starts here, after the refused 101 bytes: the zero-size request is number 1 and
    // succeeds, the 1-byte request is number 2 and fails. With the ceiling failure that makes two
    // failed requests.
    handles.FailRequest(2);
    KroHandle zero = handles.AllocateHandle(0);
    EXPECT_EQ(handles.AllocateHandle(1), nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_NE(handles.LockHandle(zero), nullptr);
    EXPECT_EQ(handles.ZeroSizeRequests(), 1);
    EXPECT_EQ(handles.FailedRequests(), 2);
    handles.DisposeHandle(zero);
}

TEST(HostkitHandles, BadHandlesAreCountedNeverFollowed) {
    hostkit::Handles handles;
    // The stale uses of this handle come before the next allocation, so its old value cannot yet
    // name a live handle.
    KroHandle handle = handles.AllocateHandle(8);
    handles.DisposeHandle(handle);
    handles.DisposeHandle(handle);           // double free
    EXPECT_EQ(handles.LockHandle(handle), nullptr);
    handles.UnlockHandle(nullptr);
    EXPECT_EQ(handles.GetHandleSize(handle), 0u);
    KroHandle live = handles.AllocateHandle(8);
    handles.UnlockHandle(live);           // not locked
    handles.DisposeHandle(live);
    // The five are the second dispose, the lock and the size query on the freed handle, the unlock
    // of null, and the unlock without a lock. Null counts here, unlike in Memory::Free.
    EXPECT_EQ(handles.Misuse(), 5);
    EXPECT_EQ(handles.LiveHandles(), 0);
}

TEST_F(HostkitServicesTest, HostMakesTheThreeServicesAndCountsThem) {
    for (const KroGuid& iid : {IID_IKroStreamSource, IID_IKroFormatRegistry, IID_IKroPropertyListFactory}) {
        KroPtr<IKroUnknown> service;
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, iid, service.OutVoid()), kKroOk);
        ASSERT_TRUE(service);
        // The report is not empty while the service is held; the smart pointer gives it back at
        // the end of each turn.
        EXPECT_NE(env.LeakReport(), "");
    }
    // Start from a non-null value, so that the null found afterwards proves a failed call clears
    // the output.
    void* out = &env;
    EXPECT_EQ(env.host().CreateInstance(CLSID_CPS30Agent, IID_IKroStreamSource, &out), kKroErr_NoClass);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroHandles, &out), kKroErr_NoInterface);
    // Three successes and two failures: refused calls are counted as well.
    EXPECT_EQ(env.host().CreateInstanceCalls(), 5);
}

TEST_F(HostkitServicesTest, HostAnswersTheHandleServiceWithAReference) {
    KroPtr<IKroHandles> handles;
    ASSERT_EQ(env.host().QueryInterface(IID_IKroHandles, handles.OutVoid()), kKroOk);
    // The host hands out the environment's own handle object, not a new one. The query adds a
    // reference that the caller owes back, and the leak report names it until Reset.
    EXPECT_EQ(handles.Get(), &env.handles());
    EXPECT_EQ(env.handles().SurplusReferences(), 1);
    EXPECT_NE(env.LeakReport().find("handle service"), std::string::npos);
    handles.Reset();
    EXPECT_EQ(env.handles().SurplusReferences(), 0);
}

TEST_F(HostkitServicesTest, HostRefusesWhatATestAsks) {
    env.host().RefuseInstance(IID_IKroFormatRegistry, kKroErr_InUse);
    // Without a code of its own, a refused query answers kKroErr_NoInterface, while RefuseInstance
    // returns the code it was given.
    env.host().RefuseQuery(IID_IKroHandles);
    void* out = &env;
    EXPECT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroFormatRegistry, &out), kKroErr_InUse);
    EXPECT_EQ(out, nullptr);
    out = &env;
    EXPECT_EQ(env.host().QueryInterface(IID_IKroHandles, &out), kKroErr_NoInterface);
    EXPECT_EQ(out, nullptr);
    env.host().ClearRefusals();
    KroPtr<IKroFormatRegistry> registry;
    EXPECT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroFormatRegistry, registry.OutVoid()), kKroOk);
}

// A class form whose constructor and destructor record what they were given.
struct ClassFormProbe {
    // The class form holds plain function pointers with no context argument, so the callbacks can
    // leave their findings only in statics. These keep their values for the life of the process.
    static inline IKroClassObject* constructed = nullptr;
    static inline IKroClassObject* destroyed = nullptr;
    static KroResult KRO_CALL Construct(IKroClassObject* object) {
        constructed = object;
        return kKroOk;
    }
    static void KRO_CALL Destroy(IKroClassObject* object) { destroyed = object; }
};

TEST_F(HostkitServicesTest, ClassObjectRunsTheClassFormAndCountsReferences) {
    const hostkit::ClassFormRecord form{kKroOk, 40, &ClassFormProbe::Construct, &ClassFormProbe::Destroy};
    IKroClassObject* address = nullptr;
    {
        hostkit::ClassObject classObject(env.host(), env.memory(), form);
        // Kept for comparison after the block, when the object is gone; it must not be followed
        // then.
        address = &classObject;
        EXPECT_EQ(ClassFormProbe::constructed, address);
        EXPECT_EQ(classObject.InstanceSize(), 40u);
        EXPECT_EQ(classObject.GetHost(), &env.host());
        EXPECT_EQ(classObject.GetMemory(), &env.memory());
        classObject.AddRef();
        classObject.AddRef();
        // The reference of the owner is left out of this count, so two AddRef calls give 2. Three
        // releases then bring it to 0, and the third is noted as an over-release.
        EXPECT_EQ(classObject.SurplusReferences(), 2);
        classObject.Release();
        classObject.Release();
        classObject.Release();  // one too many: counted, not below the owner's reference
        EXPECT_EQ(classObject.SurplusReferences(), 0);
        EXPECT_EQ(classObject.OverReleases(), 1);
        void* out = nullptr;
        EXPECT_EQ(classObject.QueryInterface(IID_IKroReader, &out), kKroErr_NoInterface);  // no module
        EXPECT_EQ(ClassFormProbe::destroyed, nullptr);
    }
    // Leaving the block destroys the class object, and its destructor passes its own address to
    // Destroy.
    EXPECT_EQ(ClassFormProbe::destroyed, address);
}

TEST_F(HostkitServicesTest, EnvironmentWithoutModuleHasAClassObject) {
    ASSERT_NE(env.classObject(), nullptr);
    EXPECT_EQ(env.classObject()->InstanceSize(), 24u);
    EXPECT_EQ(env.module(), nullptr);
    env.classObject()->AddRef();
    EXPECT_NE(env.LeakReport().find("class object: 1 references not given back"), std::string::npos);
    // Give the reference back, or the leak report in TearDown would still name the class object.
    env.classObject()->Release();
}

TEST_F(HostkitServicesTest, ModuleLoadReportsWhyItFailed) {
    std::string error;
    EXPECT_EQ(hostkit::Module::Load("no-such-module.so", error), nullptr);
    EXPECT_NE(error, "");
    // Cleared so that the text checked below comes from the second load.
    error.clear();
    EXPECT_EQ(hostkit::Module::Load("libm.so.6", error), nullptr);  // a library, but no module
    EXPECT_NE(error.find("DllGetClassObject"), std::string::npos);
}

TEST_F(HostkitServicesTest, KroPtrGivesBackEveryReference) {
    hostkit::ClassObject& object = *env.classObject();
    {
        // Share takes a reference of its own and the copy takes another, which makes two. Writing
        // through Out drops one.
        auto held = KroPtr<IKroClassObject>::Share(&object);
        KroPtr<IKroClassObject> copy = held;
        EXPECT_EQ(object.SurplusReferences(), 2);
        *copy.Out() = nullptr;  // Out releases what was held
        EXPECT_EQ(object.SurplusReferences(), 1);
        // Detach hands the reference over without releasing it, so the count stays at 1 and the
        // plain pointer has to be released by hand. Both smart pointers are then empty and release
        // nothing at the end of the block.
        IKroClassObject* detached = held.Detach();
        EXPECT_EQ(object.SurplusReferences(), 1);
        detached->Release();
    }
    EXPECT_EQ(object.SurplusReferences(), 0);
}

}  // namespace
