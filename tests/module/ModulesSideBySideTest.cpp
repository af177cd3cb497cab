// The two modules loaded in one process and served by one host: each answers
// for its own class only, and each counts only its own objects.
#include <gtest/gtest.h>

#include <memory>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/ClassObject.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"
#include "tests/module/LoadedModule.h"

namespace {

using moduletest::kPS30Module;
using moduletest::kPSDModule;
using moduletest::LoadModule;

KroGuid FirstClassInfoClass(hostkit::Module& module, hostkit::Memory& memory) {
    KroClassInfo* records = nullptr;
    EXPECT_EQ(module.GetClassInfo()(&memory, &records), kKroOk);
    if (records == nullptr) return kKroNullGuid;
    const KroGuid classId = records[0].classId;
    memory.Free(records);
    return classId;
}

TEST(ModulesSideBySide, EachAnswersForItsOwnClassAndCountsItsOwnObjects) {
    const std::shared_ptr<hostkit::Module> ps30 = LoadModule(kPS30Module);
    const std::shared_ptr<hostkit::Module> psd = LoadModule(kPSDModule);
    ASSERT_NE(ps30, nullptr);
    ASSERT_NE(psd, nullptr);
    EXPECT_FALSE(kPS30Module.classId == kPSDModule.classId);

    // One host: the 3.0 module's environment, and a class object of the
    // second module's class made on the same services.
    hostkit::Environment environment(ps30);
    ASSERT_NE(environment.classObject(), nullptr);
    const hostkit::ClassFormRecord psdForm = psd->ClassForm(&kPSDModule.classId);
    ASSERT_EQ(psdForm.result, kKroOk);
    {
        hostkit::ClassObject psdClass(environment.host(), environment.memory(), psdForm, psd.get(),
                                      kPSDModule.classId);
        EXPECT_EQ(FirstClassInfoClass(*ps30, environment.memory()), kPS30Module.classId);
        EXPECT_EQ(FirstClassInfoClass(*psd, environment.memory()), kPSDModule.classId);
        EXPECT_EQ(ps30->ClassForm(&kPSDModule.classId).result, kKroErr_NoClass);
        EXPECT_EQ(psd->ClassForm(&kPS30Module.classId).result, kKroErr_NoClass);
        void* stray = nullptr;
        EXPECT_EQ(ps30->CreateInterface(&psdClass, IID_IKroReader, &stray, &kPSDModule.classId),
                  kKroErr_NoInterface);

        // A reader of each, through its own class object; each module's count
        // follows its own objects only.
        void* ps30Reader = nullptr;
        void* psdReader = nullptr;
        ASSERT_EQ(environment.classObject()->QueryInterface(IID_IKroReader, &ps30Reader), kKroOk);
        ASSERT_EQ(psdClass.QueryInterface(IID_IKroReader, &psdReader), kKroOk);
        EXPECT_EQ(ps30->CanUnloadNow()(), kKroErr_InUse);
        EXPECT_EQ(psd->CanUnloadNow()(), kKroErr_InUse);
        EXPECT_EQ(static_cast<IKroReader*>(psdReader)->Release(), 0);
        EXPECT_EQ(psd->CanUnloadNow()(), kKroOk);
        EXPECT_EQ(ps30->CanUnloadNow()(), kKroErr_InUse);
        EXPECT_EQ(static_cast<IKroReader*>(ps30Reader)->Release(), 0);
        EXPECT_EQ(ps30->CanUnloadNow()(), kKroOk);
        EXPECT_EQ(psdClass.SurplusReferences(), 0);
    }
    EXPECT_TRUE(environment.Clean()) << environment.LeakReport();
}

}  // namespace
