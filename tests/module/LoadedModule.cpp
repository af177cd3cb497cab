/*
 * Keeps one loaded module per file path for the whole process and gives the test fixture a new
 * host environment around it for each test. SetUp stops at the first thing that is missing, and
 * TearDown checks for leaks whatever environment was made.
 */
#include "tests/module/LoadedModule.h"

#include <map>
#include <mutex>
#include <string>

#include "host/KroResults.h"

namespace moduletest {

const ModuleFile& ModuleUnderTest() { return PS30_MODULE_UNDER_TEST; }

std::shared_ptr<hostkit::Module> LoadModule(const ModuleFile& file) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<hostkit::Module>> loaded;
    const std::lock_guard lock(mutex);
    std::shared_ptr<hostkit::Module>& module = loaded[file.path];
    // A failed load leaves the map entry null, so a later call tries the file again and reports
    // the failure again.
    if (!module) {
        std::string error;
        module = hostkit::Module::Load(file.path, error);
        EXPECT_NE(module, nullptr) << file.name << ": " << error;
    }
    return module;
}

void ModuleEnvironmentTest::SetUp() {
    module = LoadModule(Subject());
    ASSERT_NE(module, nullptr);
    environment = std::make_unique<hostkit::Environment>(module);
    ASSERT_NE(environment->classObject(), nullptr) << KroResultName(environment->ClassFormResult());
}

void ModuleEnvironmentTest::TearDown() {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so there may be no
    // environment here.
    if (environment) {
        EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
    }
}

}  // namespace moduletest
