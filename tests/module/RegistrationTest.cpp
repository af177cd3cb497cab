// What the host's registry learns from the module's IKroRegister.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Module.h"
#include "hostkit/Registry.h"
#include "tests/module/LoadedModule.h"

namespace {

using moduletest::ModuleFile;

// Rows are matched to the registered values by index, so each table's order is the order in which
// the module has to put them, and both columns are compared as exact text.
struct Expected {
    const char* name;
    const char* value;
};

// Each module's agent entry, exactly. The 3.0 module's is its hosts' contract;
// the second module differs in its name and in listing the large-document
// type and extension beside the 3.0 ones.
constexpr Expected kPS30AgentEntry[] = {
    {"Name", "Photoshop"},       {"Format", "kKroCfFormat_PS30"}, {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS"},       {"MacScrapTypes", "8BPS"},       {"FileExts", "*.psd"},
};
constexpr Expected kPSDAgentEntry[] = {
    {"Name", "Photoshop (PSD, PSB)"}, {"Format", "kKroCfFormat_PS30"}, {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS;8BPB"},       {"MacScrapTypes", "8BPS"},       {"FileExts", "*.psd;*.psb"},
};

// Pairs a module with its table. The span only views the table, which is safe to keep because the
// tables have static storage.
struct RegistrationCase {
    const ModuleFile* file;
    std::span<const Expected> agentEntry;
};
// GoogleTest finds this by argument-dependent lookup and prints the module's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.file->name; }

const RegistrationCase kRegistrationCases[] = {
    {&moduletest::kPS30Module, kPS30AgentEntry},
    {&moduletest::kPSDModule, kPSDAgentEntry},
};

class Registration : public moduletest::ModuleEnvironmentTest,
                     public ::testing::WithParamInterface<RegistrationCase> {
protected:
    const ModuleFile& Subject() const override { return *GetParam().file; }

    void SetUp() override {
        ModuleEnvironmentTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on to use an environment or module that may not have been
        // set up.
        if (HasFatalFailure()) return;
        registry = std::make_unique<hostkit::Registry>(environment->sharedAccounting());
        void* out = nullptr;
        ASSERT_EQ(module->GetInterface()(environment->classObject(), nullptr, &IID_IKroRegister, &out), kKroOk);
        registrar = hostkit::KroPtr<IKroRegister>::Adopt(static_cast<IKroRegister*>(out));
    }
    void TearDown() override {
        // Reverse order of SetUp: the registrar goes first because releasing it calls into the
        // module, then the registry, which was built on the environment's accounting, and only
        // then does the base tear down.
        registrar.Reset();
        registry.reset();
        ModuleEnvironmentTest::TearDown();
    }

    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() already works
    // in these member initializers.
    const KroGuid& classId = GetParam().file->classId;
    const std::span<const Expected> agentEntry = GetParam().agentEntry;
    // An arbitrary non-null marker. The tests only compare it, to show that Register hands the
    // caller's context through to each entry unchanged.
    void* const context = reinterpret_cast<void*>(std::uintptr_t{0x5eed});
    std::unique_ptr<hostkit::Registry> registry;
    hostkit::KroPtr<IKroRegister> registrar;
};

INSTANTIATE_TEST_SUITE_P(BothModules, Registration, ::testing::ValuesIn(kRegistrationCases),
                         [](const ::testing::TestParamInfo<RegistrationCase>& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // among the cases and hold only letters, digits and underscores.
                             return std::string(info.param.file->name);
                         });

TEST_P(Registration, WritesTheFormatAndTheReceptorKind) {
    ASSERT_EQ(registrar->Register(registry.get(), context), kKroOk);
    // Fatal, because the entries are indexed as [0] and [1] below.
    ASSERT_EQ(registry->Entries().size(), 2u);

    const hostkit::RegistryEntry& agent = registry->Entries()[0];
    EXPECT_EQ(agent.context, context);
    EXPECT_EQ(agent.classId, classId);
    EXPECT_EQ(agent.iid, IID_IKroAgent);
    const auto agentValues = hostkit::EntriesOf(agent.list);
    // A fatal size check keeps agentEntry[i] in range in the loop and also catches surplus values.
    ASSERT_EQ(agentValues.size(), agentEntry.size());
    for (std::size_t i = 0; i < agentValues.size(); ++i) {
        SCOPED_TRACE(agentEntry[i].name);
        EXPECT_EQ(agentValues[i].name, agentEntry[i].name);
        EXPECT_EQ(agentValues[i].type, kKroValue_String);
        EXPECT_EQ(agentValues[i].putSize, 0u);
        EXPECT_EQ(agentValues[i].AsString(), std::optional<std::string>(agentEntry[i].value));
    }

    const hostkit::RegistryEntry& reader = registry->Entries()[1];
    EXPECT_EQ(reader.context, context);
    EXPECT_EQ(reader.classId, classId);
    EXPECT_EQ(reader.iid, IID_IKroReader);
    const auto readerValues = hostkit::EntriesOf(reader.list);
    ASSERT_EQ(readerValues.size(), 1u);
    EXPECT_EQ(readerValues[0].name, "UnderstoodReceptors");
    EXPECT_EQ(readerValues[0].type, kKroValue_Bytes);
    EXPECT_EQ(readerValues[0].putSize, 16u);
    // Checked fatally before the memcpy below reads a whole KroGuid from this buffer.
    ASSERT_EQ(readerValues[0].bytes.size(), 16u);

    // The same identifier the reader reports.
    void* out = nullptr;
    ASSERT_EQ(module->GetInterface()(environment->classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
    auto readerObject = hostkit::KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    KroGuid understood{};
    ASSERT_EQ(readerObject->GetUnderstoodReceptor(0, &understood), kKroOk);
    KroGuid registered{};
    // Copied rather than cast, since a byte buffer need not be aligned for a KroGuid.
    std::memcpy(&registered, readerValues[0].bytes.data(), sizeof registered);
    EXPECT_EQ(registered, understood);
    EXPECT_EQ(understood, IID_IKroPixelReceptor);
}

TEST_P(Registration, StopsAtTheFirstRefusedValue) {
    // FileTypes is the fourth value in both tables, so exactly the three before it remain. The
    // agent entry itself stays, as nothing is rolled back, and the single AddEntry call shows that
    // the reader entry was never attempted.
    registry->ListFaults().FailPutNamed("FileTypes", kKroErr_InUse);
    EXPECT_EQ(registrar->Register(registry.get(), context), kKroErr_InUse);
    ASSERT_EQ(registry->Entries().size(), 1u);
    EXPECT_EQ(registry->AddEntryCalls(), 1);
    std::vector<std::string> names;
    for (const auto& entry : hostkit::EntriesOf(registry->Entries()[0].list)) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Format", "FileCreator"}));
}

TEST_P(Registration, PassesOnARefusedEntry) {
    struct Case {
        std::uint64_t failingAddEntry;
        std::size_t entriesLeft;
    };
    // Refusing call 1 leaves no entries. Refusing call 2, the reader's, leaves the agent entry
    // with its full set of values.
    for (const Case c : {Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.failingAddEntry);
        // A new registry for each case, so entries and call numbers from the previous case don't
        // carry over.
        hostkit::Registry fresh(environment->sharedAccounting());
        fresh.FailAddEntryAt(c.failingAddEntry, kKroErr_OutOfMemory);
        EXPECT_EQ(registrar->Register(&fresh, context), kKroErr_OutOfMemory);
        EXPECT_EQ(fresh.Entries().size(), c.entriesLeft);
        if (c.entriesLeft == 1) {
            EXPECT_EQ(hostkit::EntriesOf(fresh.Entries()[0].list).size(), agentEntry.size());
        }
    }
}

}  // namespace
