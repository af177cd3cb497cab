// hostkit's property lists, their factory and the registry: copy semantics,
// GetValue's rules, and PutValue/AddEntry fault injection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/PropertyList.h"
#include "hostkit/Registry.h"

namespace {

using hostkit::KroPtr;
using hostkit::PropertyList;

// Exercises hostkit's property lists through their public interface and the registry that keeps
// such lists for its entries. The fixture gets its list from the host's factory; tests put values
// through the interface and inspect the stored entries through Ours or EntriesOf. Put faults are
// shared by the lists of one factory or registry, so the fault tests count or name puts across
// lists. The registry tests stand outside the fixture and build their own Registry.
class HostkitPropertyListTest : public ::testing::Test {
protected:
    // The factory pointer is local, so the list has to outlive it. If an ASSERT fails here, the
    // test body is skipped and never meets a null list.
    void SetUp() override {
        KroPtr<IKroPropertyListFactory> factory;
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroPropertyListFactory, factory.OutVoid()), kKroOk);
        ASSERT_EQ(factory->CreateList(list.Out()), kKroOk);
        ASSERT_TRUE(list);
    }
    void TearDown() override {
        // The list goes first, as one still held would show up in the leak report.
        list.Reset();
        EXPECT_EQ(env.LeakReport(), "");
    }
    // Dereferences the cast without a check, so it relies on the list being hostkit's own
    // PropertyList. The reference is valid only while the fixture holds the list.
    PropertyList& Ours() { return *dynamic_cast<PropertyList*>(list.Get()); }

    hostkit::Environment env;
    KroPtr<IKroPropertyList> list;
};

TEST_F(HostkitPropertyListTest, PutValueCopiesNameAndValue) {
    char name[32] = "kKroOptionsKey_guideInfo0";
    char value[32] = "10.000000 1";
    // Size 0 for a string means that it runs to its NUL; the entry records the 0 as putSize.
    ASSERT_EQ(list->PutValue(kKroValue_String, value, 0, name), kKroOk);
    // Both buffers are reused, so a list that kept pointers would show the second name and value
    // in both entries.
    std::strcpy(name, "kKroOptionsKey_guideInfo1");
    std::strcpy(value, "-0.500000 0");
    ASSERT_EQ(list->PutValue(kKroValue_String, value, 0, name), kKroOk);
    // The last byte is spared in each buffer and stays NUL, so the filler is still a terminated
    // string.
    std::memset(name, 'x', sizeof name - 1);
    std::memset(value, 'y', sizeof value - 1);

    const auto& entries = Ours().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "kKroOptionsKey_guideInfo0");
    EXPECT_EQ(entries[0].AsString(), "10.000000 1");
    EXPECT_EQ(entries[0].putSize, 0u);
    EXPECT_EQ(entries[1].name, "kKroOptionsKey_guideInfo1");
    EXPECT_EQ(entries[1].AsString(), "-0.500000 0");
}

TEST_F(HostkitPropertyListTest, ValuesKeepTheirTypeSizeAndOrder) {
    const std::int32_t number = -7;
    const std::uint8_t flag = 1;
    const KroRect rect{1, 2, 3, 4};
    const std::uint8_t bytes[3] = {9, 8, 7};
    ASSERT_EQ(list->PutValue(kKroValue_Int32, &number, 4, "n"), kKroOk);
    ASSERT_EQ(list->PutValue(kKroValue_Bool, &flag, 1, "b"), kKroOk);
    ASSERT_EQ(list->PutValue(kKroValue_Guid, &IID_IKroPixelReceptor, 16, "g"), kKroOk);
    ASSERT_EQ(list->PutValue(kKroValue_Rect, &rect, 16, "r"), kKroOk);
    ASSERT_EQ(list->PutValue(kKroValue_Bytes, bytes, 3, "x"), kKroOk);
    // Zero bytes are a valid value: the entry exists, with putSize 0 and no content.
    ASSERT_EQ(list->PutValue(kKroValue_Bytes, bytes, 0, "empty"), kKroOk);

    const auto entries = hostkit::EntriesOf(list.Get());
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].AsInt32(), -7);
    EXPECT_EQ(entries[1].AsBool(), true);
    EXPECT_EQ(entries[2].AsGuid(), IID_IKroPixelReceptor);
    EXPECT_EQ(entries[3].AsRect()->right, 4);
    EXPECT_EQ(entries[4].bytes, (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_EQ(entries[5].putSize, 0u);
    EXPECT_TRUE(entries[5].bytes.empty());
    EXPECT_EQ(entries[3].AsInt32(), std::nullopt);  // typed views refuse other types
}

TEST_F(HostkitPropertyListTest, StringsWithASizeStopAtTheirFirstNul) {
    // The size covers all seven characters, but the value ends at the NUL after "abc". In the next
    // put no NUL falls within the 4 bytes, so the size itself ends the value at "abcd".
    ASSERT_EQ(list->PutValue(kKroValue_String, "abc\0def", 7, "s"), kKroOk);
    ASSERT_EQ(list->PutValue(kKroValue_String, "abcdef", 4, "t"), kKroOk);
    EXPECT_EQ(Ours().Entries()[0].AsString(), "abc");
    EXPECT_EQ(Ours().Entries()[1].AsString(), "abcd");
}

// A fixed-size type takes exactly its own size, so 2 bytes for an Int32 and 4 for a Bool are both
// refused. A refused put adds no entry.
TEST_F(HostkitPropertyListTest, RefusesCallsThatCannotBeRight) {
    const std::int32_t number = 1;
    EXPECT_EQ(list->PutValue(kKroValue_Int32, &number, 2, "short"), kKroErr_BadArgument);
    EXPECT_EQ(list->PutValue(kKroValue_Bool, &number, 4, "wide"), kKroErr_BadArgument);
    EXPECT_EQ(list->PutValue(kKroValue_Int32, &number, 4, nullptr), kKroErr_BadArgument);
    EXPECT_EQ(list->PutValue(kKroValue_String, nullptr, 0, "null"), kKroErr_BadArgument);
    EXPECT_TRUE(Ours().Entries().empty());
}

TEST_F(HostkitPropertyListTest, PuttingAnExistingNameReplacesItInPlace) {
    const std::int32_t one = 1, two = 2, three = 3;
    list->PutValue(kKroValue_Int32, &one, 4, "a");
    list->PutValue(kKroValue_Int32, &two, 4, "b");
    // The second put of "a" takes over position 0 instead of adding a third entry, so the order
    // stays a, b.
    list->PutValue(kKroValue_Int32, &three, 4, "a");
    ASSERT_EQ(Ours().Entries().size(), 2u);
    EXPECT_EQ(Ours().Entries()[0].AsInt32(), 3);
}

TEST_F(HostkitPropertyListTest, GetValueWritesOnlyOnSuccess) {
    const std::int32_t index = 5;
    list->PutValue(kKroValue_Int32, &index, 4, "kKroSelectorKey_layerIndex");
    list->PutValue(kKroValue_String, "four", 0, "name");

    struct Case {
        const char* what;
        KroValueType type;
        std::uint32_t size;
        const char* name;
        KroResult result;
    };
    // A string needs room for its NUL: "four" fits in 5 bytes and is refused at 4, not cut short.
    // The type must match the stored one even when the buffer is large enough.
    const Case cases[] = {
        {"int32", kKroValue_Int32, 4, "kKroSelectorKey_layerIndex", kKroOk},
        {"missing name", kKroValue_Int32, 4, "kKroSelectorKey_layerName", kKroErr_BadArgument},
        {"other type", kKroValue_Bool, 4, "kKroSelectorKey_layerIndex", kKroErr_BadArgument},
        {"too small", kKroValue_Int32, 3, "kKroSelectorKey_layerIndex", kKroErr_BadArgument},
        {"string", kKroValue_String, 5, "name", kKroOk},
        {"string without room for NUL", kKroValue_String, 4, "name", kKroErr_BadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[8];
        // A known fill, so that a failed call that writes to the buffer is noticed.
        std::memset(buffer, 0x5A, sizeof buffer);
        EXPECT_EQ(list->GetValue(c.type, buffer, c.size, c.name), c.result);
        if (c.result != kKroOk) {
            EXPECT_EQ(buffer[0], 0x5A);
        } else if (c.type == kKroValue_String) {
            EXPECT_STREQ(buffer, "four");
        } else {
            std::int32_t value;
            std::memcpy(&value, buffer, 4);
            EXPECT_EQ(value, 5);
        }
    }
}

TEST_F(HostkitPropertyListTest, FactoryWideFaultsReachEveryList) {
    // The count runs across both lists: puts "1" and "2" pass, "3" is the third and fails, and "4"
    // passes because the fault strikes once. The first list therefore ends with one entry.
    env.host().Lists().putFaults->FailPutAt(3);
    KroPtr<IKroPropertyListFactory> factory;
    ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroPropertyListFactory, factory.OutVoid()), kKroOk);
    KroPtr<IKroPropertyList> second;
    ASSERT_EQ(factory->CreateList(second.Out()), kKroOk);
    const std::int32_t value = 0;
    EXPECT_EQ(list->PutValue(kKroValue_Int32, &value, 4, "1"), kKroOk);
    EXPECT_EQ(second->PutValue(kKroValue_Int32, &value, 4, "2"), kKroOk);
    EXPECT_EQ(list->PutValue(kKroValue_Int32, &value, 4, "3"), kKroErr_OutOfMemory);
    EXPECT_EQ(second->PutValue(kKroValue_Int32, &value, 4, "4"), kKroOk);
    EXPECT_EQ(Ours().Entries().size(), 1u);

    // This fault goes by name and carries its own result code; after Clear the same put succeeds.
    env.host().Lists().putFaults->FailPutNamed("FileTypes", kKroErr_InUse);
    EXPECT_EQ(second->PutValue(kKroValue_String, "8BPS", 0, "FileTypes"), kKroErr_InUse);
    env.host().Lists().putFaults->Clear();
    EXPECT_EQ(second->PutValue(kKroValue_String, "8BPS", 0, "FileTypes"), kKroOk);

    env.host().Lists().failCreateListIn = 1;
    // A plain copy of the pointer that takes no reference. It starts non-null to prove that a
    // failed CreateList sets its output to null.
    IKroPropertyList* none = second.Get();
    EXPECT_EQ(factory->CreateList(&none), kKroErr_OutOfMemory);
    EXPECT_EQ(none, nullptr);
}

TEST(HostkitRegistry, KeepsItsListsAndReleasesThemWhenItDies) {
    // Held outside the inner scope so that the counts can still be read once the registry is gone.
    auto accounting = hostkit::Accounting::Make();
    {
        hostkit::Registry registry(accounting);
        int context = 0;
        // Borrowed from the registry: the test never releases it, and the live count falls from 1
        // to 0 when the registry dies.
        IKroPropertyList* list = nullptr;
        ASSERT_EQ(registry.AddEntry(&context, CLSID_CPS30Agent, IID_IKroAgent, &list), kKroOk);
        ASSERT_NE(list, nullptr);
        list->PutValue(kKroValue_String, "Photoshop", 0, "Name");
        std::int32_t count = 0;
        registry.CountEntries(&count);
        EXPECT_EQ(count, 1);
        const hostkit::RegistryEntry* entry = registry.Find(CLSID_CPS30Agent, IID_IKroAgent);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->context, &context);
        EXPECT_EQ(hostkit::EntriesOf(entry->list)[0].AsString(), "Photoshop");
        EXPECT_EQ(accounting->propertyLists.live, 1);
    }
    EXPECT_EQ(accounting->propertyLists.live, 0);
    EXPECT_EQ(accounting->registries.live, 0);
}

TEST(HostkitRegistry, FailsTheAddEntryAndPutValueItIsToldTo) {
    hostkit::Registry registry;
    registry.FailAddEntryAt(2, kKroErr_InUse);
    // Given no result code, a named fault answers kKroErr_OutOfMemory. Puts under other names,
    // such as FileCreator, are unaffected.
    registry.ListFaults().FailPutNamed("FileTypes");
    IKroPropertyList* list = nullptr;
    ASSERT_EQ(registry.AddEntry(nullptr, CLSID_CPS30Agent, IID_IKroAgent, &list), kKroOk);
    EXPECT_EQ(list->PutValue(kKroValue_String, "8BIM", 0, "FileCreator"), kKroOk);
    EXPECT_EQ(list->PutValue(kKroValue_String, "8BPS", 0, "FileTypes"), kKroErr_OutOfMemory);
    // Starts non-null, so the null check below shows that the failed AddEntry cleared it. The
    // failed call also leaves the registry with its one earlier entry.
    IKroPropertyList* second = list;
    EXPECT_EQ(registry.AddEntry(nullptr, CLSID_CPS30Agent, IID_IKroReader, &second), kKroErr_InUse);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(registry.Entries().size(), 1u);
}

}  // namespace
