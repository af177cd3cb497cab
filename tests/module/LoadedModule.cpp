#include "tests/module/LoadedModule.h"

#include <string>

#include "host/KroResults.h"

namespace moduletest {

std::shared_ptr<hostkit::Module> LoadModule() {
    static std::shared_ptr<hostkit::Module> module = [] {
        std::string error;
        auto loaded = hostkit::Module::Load(PS30_MODULE_PATH, error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }();
    return module;
}

void ModuleEnvironmentTest::SetUp() {
    module = LoadModule();
    ASSERT_NE(module, nullptr);
    environment = std::make_unique<hostkit::Environment>(module);
    ASSERT_NE(environment->classObject(), nullptr) << KroResultName(environment->ClassFormResult());
}

void ModuleEnvironmentTest::TearDown() {
    if (environment) {
        EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
    }
}

}  // namespace moduletest
