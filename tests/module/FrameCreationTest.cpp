// A creation the host's memory refuses leaves no trace: no object, no count,
// no reference on the class object. (The allocation-failure handler loop is
// tested against the linked objects: a module may carry its own run time.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"
#include "tests/module/LoadedModule.h"

namespace {

using moduletest::LoadModule;

TEST(FrameCreation, RefusedMemoryLeavesNoTrace) {
    auto module = LoadModule();
    ASSERT_NE(module, nullptr);
    hostkit::Environment environment(module);
    ASSERT_NE(environment.classObject(), nullptr);

    for (const KroGuid& iid : {IID_IKroRegister, IID_IKroAgent, IID_IKroReader}) {
        environment.memory().FailRequest(1);
        const std::int64_t before = environment.memory().Requests();
        void* out = &environment;
        EXPECT_EQ(module->GetInterface()(environment.classObject(), nullptr, &iid, &out), kKroErr_OutOfMemory);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(environment.memory().Requests() - before, 1);
        EXPECT_EQ(environment.classObject()->SurplusReferences(), 0);
        EXPECT_EQ(module->CanUnloadNow()(), kKroOk);
    }
    EXPECT_TRUE(environment.Clean()) << environment.LeakReport();
}

}  // namespace
