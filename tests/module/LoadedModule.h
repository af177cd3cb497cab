// The module under test, loaded once for the whole test program.
#pragma once

#include <memory>

#include "hostkit/Module.h"

namespace moduletest {

// Null (with a test failure saying why) when the module cannot be loaded.
std::shared_ptr<hostkit::Module> LoadModule();

}  // namespace moduletest
