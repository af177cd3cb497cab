// The modules under test, each loaded once for the whole test program, and the
// fixture most module tests start from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "document/DocumentDialect.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"

namespace moduletest {

// A module file of this build and the class it carries.
struct ModuleFile {
    const char* name;
    const char* path;
    const KroGuid& classId;
    // Reads the documents of later versions too: large documents, sizes
    // limited to 1 .. 30000 (300000 in large documents), further layer entries.
    bool readsLaterDocuments;
    // Its rows come in bands of about this many decoded bytes (at least a
    // row), each as soon as it is complete; 0: the whole image once complete.
    std::int64_t bandBytes;
};
inline const ModuleFile kPS30Module{"PS30Agent", PS30_MODULE_PATH, CLSID_CPS30Agent, false, 0};
inline const ModuleFile kPSDModule{"PSDAgent", PSD_MODULE_PATH, CLSID_CPSDAgent, true, kPSDDialect.bandBytes};
#ifdef PSD_ROW_BANDS_MODULE_PATH
// PSDAgent delivering bands of single rows (a module of the tests' own).
inline const ModuleFile kPSDRowBandsModule{"PSDAgent, bands of one row", PSD_ROW_BANDS_MODULE_PATH, CLSID_CPSDAgent,
                                           true, 1};
#endif

// The module this test program's shared tests run against (each module has a
// test program of its own, built with PS30_MODULE_UNDER_TEST naming it).
const ModuleFile& ModuleUnderTest();

// Null (with a test failure saying why) when the module cannot be loaded.
std::shared_ptr<hostkit::Module> LoadModule(const ModuleFile& file = ModuleUnderTest());

// A fresh host environment around a module (the one under test unless a
// derived fixture names another) for each test, checked clean afterwards. A
// derived fixture gives its own objects back before calling TearDown, and
// returns from its SetUp when this one failed.
class ModuleEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual const ModuleFile& Subject() const { return ModuleUnderTest(); }

    std::shared_ptr<hostkit::Module> module;
    std::unique_ptr<hostkit::Environment> environment;
};

}  // namespace moduletest
