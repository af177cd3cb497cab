// AllocateObject: when the memory service gives nothing, the run time's
// allocation-failure handler gets its chance before each retry, as the run
// time's own allocator would give it. Tested against the linked objects, so
// that the handler installed here is the one the module's run time sees.
#include <gtest/gtest.h>

#include <new>

#include "hostkit/Memory.h"
#include "objects/AllocateObject.h"

namespace {

// What the handlers below see; reset by each test.
int handlerCalls = 0;
int handlerRemovesItselfAfter = 0;

void CountingHandler() { ++handlerCalls; }
void SelfRemovingHandler() {
    if (++handlerCalls == handlerRemovesItselfAfter) {
        std::set_new_handler(nullptr);
    }
}
void ThrowingHandler() {
    ++handlerCalls;
    throw std::bad_alloc();
}

class FrameAllocate : public ::testing::Test {
protected:
    void SetUp() override {
        handlerCalls = 0;
        previousHandler = std::set_new_handler(nullptr);
    }
    void TearDown() override {
        std::set_new_handler(previousHandler);
        EXPECT_EQ(memory.LiveBlocks(), 0);
    }

    std::new_handler previousHandler = nullptr;
    hostkit::Memory memory;
};

TEST_F(FrameAllocate, GrantedRequestIsTheBlock) {
    void* block = AllocateObject(64, &memory);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memory.BlockSize(block), std::optional<std::uint32_t>(64));
    EXPECT_EQ(memory.Requests(), 1);
    memory.Free(block);
}

TEST_F(FrameAllocate, WithoutHandlerOneRefusedRequestFails) {
    memory.FailRequest(1);
    EXPECT_EQ(AllocateObject(64, &memory), nullptr);
    EXPECT_EQ(memory.Requests(), 1);
}

TEST_F(FrameAllocate, HandlerIsCalledOnceAfterEachRefusedRequest) {
    std::set_new_handler(&CountingHandler);
    memory.FailRequest(1);  // the retry is granted
    void* block = AllocateObject(64, &memory);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(memory.Requests(), 2);
    memory.Free(block);
}

TEST_F(FrameAllocate, RetriesEndWhenTheHandlerRemovesItself) {
    std::set_new_handler(&SelfRemovingHandler);
    handlerRemovesItselfAfter = 3;
    memory.SetCeiling(0);  // every request is refused
    EXPECT_EQ(AllocateObject(64, &memory), nullptr);
    EXPECT_EQ(handlerCalls, 3);
    EXPECT_EQ(memory.Requests(), 4);
}

TEST_F(FrameAllocate, ThrowingHandlerIsARefusedRequest) {
    std::set_new_handler(&ThrowingHandler);
    memory.SetCeiling(0);
    EXPECT_EQ(AllocateObject(64, &memory), nullptr);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(memory.Requests(), 1);
}

}  // namespace
