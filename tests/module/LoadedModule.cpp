#include "tests/module/LoadedModule.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace moduletest
