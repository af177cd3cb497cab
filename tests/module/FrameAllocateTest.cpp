// Interface objects come from the class object's memory; when it gives
// nothing, the run time's allocation-failure handler is given its chance, as
// the run time's own allocator would.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"

namespace {

// The module is loaded once and shared by all tests. A failed load is remembered as null, which
// the assertion in SetUp then reports for each test.
std::shared_ptr<hostkit::Module> LoadModule() {
    static std::shared_ptr<hostkit::Module> module = [] {
        std::string error;
        auto loaded = hostkit::Module::Load(PS30_MODULE_PATH, error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }();
    return module;
}

// What the handlers below see; reset by each test.
int handlerCalls = 0;
// The call number at which SelfRemovingHandler takes itself out; a test sets it before creating
// anything.
int handlerRemovesItselfAfter = 0;

void CountingHandler() { ++handlerCalls; }
// A handler that returns asks for another attempt. Once none is installed, the next refusal is
// final.
void SelfRemovingHandler() {
    if (++handlerCalls == handlerRemovesItselfAfter) {
        std::set_new_handler(nullptr);
    }
}
// Throwing bad_alloc is the other standard way for a handler to give up.
void ThrowingHandler() {
    ++handlerCalls;
    throw std::bad_alloc();
}

class FrameAllocate : public ::testing::Test {
protected:
    void SetUp() override {
        handlerCalls = 0;
        // Starts each test without a handler and keeps the old one for TearDown, since the setting
        // is global to the process.
        previousHandler = std::set_new_handler(nullptr);
        module = LoadModule();
        ASSERT_NE(module, nullptr);
        environment = std::make_unique<hostkit::Environment>(module);
        ASSERT_NE(environment->classObject(), nullptr);
    }
    void TearDown() override {
        std::set_new_handler(previousHandler);
        EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
    }

    KroResult CreateReader(void** out) {
        return module->GetInterface()(environment->classObject(), nullptr, &IID_IKroReader, out);
    }
    // A refused creation leaves no trace: out null, nothing counted or referenced.
    void ExpectRefusedCreation() {
        // Starts as a non-null pointer, so the null check below proves that the failed call
        // cleared it.
        void* out = this;
        EXPECT_EQ(CreateReader(&out), kKroErr_OutOfMemory);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(environment->classObject()->ExtraReferences(), 0);
        EXPECT_EQ(module->CanUnloadNow()(), kKroOk);
    }

    std::new_handler previousHandler = nullptr;
    std::shared_ptr<hostkit::Module> module;
    // Declared after module, so it is destroyed before the fixture lets go of its module
    // reference.
    std::unique_ptr<hostkit::Environment> environment;
};

TEST_F(FrameAllocate, WithoutHandlerOneRefusedRequestFails) {
    environment->memory().FailRequest(1);
    // Requests are compared as differences, so any made before this point do not count.
    const std::int64_t before = environment->memory().Requests();
    ExpectRefusedCreation();
    EXPECT_EQ(environment->memory().Requests() - before, 1);
}

TEST_F(FrameAllocate, HandlerIsCalledOnceAfterEachRefusedRequest) {
    std::set_new_handler(&CountingHandler);
    environment->memory().FailRequest(1);  // the retry succeeds
    const std::int64_t before = environment->memory().Requests();
    void* out = nullptr;
    ASSERT_EQ(CreateReader(&out), kKroOk);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(environment->memory().Requests() - before, 2);
    // Zero shows that this was the only reference. Without the release, the object would still
    // exist when TearDown checks for leaks.
    EXPECT_EQ(static_cast<IKroReader*>(out)->Release(), 0);
}

// Requests one to three are refused and each is followed by a handler call. The third call removes
// the handler, so the fourth refusal ends the loop: three calls, four requests.
TEST_F(FrameAllocate, RetriesEndWhenTheHandlerRemovesItself) {
    std::set_new_handler(&SelfRemovingHandler);
    handlerRemovesItselfAfter = 3;
    environment->memory().SetCeiling(0);  // every request fails
    const std::int64_t before = environment->memory().Requests();
    ExpectRefusedCreation();
    EXPECT_EQ(handlerCalls, 3);
    EXPECT_EQ(environment->memory().Requests() - before, 4);
}

// The exception ends the loop after the first refusal, so there is no second request, and the
// caller sees the ordinary out-of-memory result instead of an exception.
TEST_F(FrameAllocate, ThrowingHandlerIsARefusedRequest) {
    std::set_new_handler(&ThrowingHandler);
    environment->memory().SetCeiling(0);
    const std::int64_t before = environment->memory().Requests();
    ExpectRefusedCreation();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(environment->memory().Requests() - before, 1);
}

}  // namespace
