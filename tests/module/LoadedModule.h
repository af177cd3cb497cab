// The module under test, loaded once for the whole test program, and the
// fixture most module tests start from.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "hostkit/Environment.h"
#include "hostkit/Module.h"

namespace moduletest {

// Null (with a test failure saying why) when the module cannot be loaded.
std::shared_ptr<hostkit::Module> LoadModule();

// A fresh host environment around the module for each test, checked clean
// afterwards. A derived fixture gives its own objects back before calling
// TearDown, and returns from its SetUp when this one failed.
class ModuleEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<hostkit::Module> module;
    std::unique_ptr<hostkit::Environment> environment;
};

}  // namespace moduletest
