// hostkit's Windows platform files: LoadLibrary for modules, file mapping
// objects for file streams. The module's own exports are reached through them
// by every module test; here are the ways they must fail.
#include <gtest/gtest.h>

// Without the COM headers, whose declarations of DllGetClassObject and
// DllCanUnloadNow differ from the Kro ones.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hostkit/FileMapping.h"
#include "hostkit/Module.h"

namespace {

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    // The process id keeps test runs side by side apart. Tests within one process may share a
    // name, because each removes the folder when it ends.
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(GetCurrentProcessId()))) {
        // Clears what an interrupted run with the same id may have left. Unlike the removal in the
        // destructor, this one throws on failure.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw on a file system error; an exception
        // leaving a destructor would end the whole run.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the path is returned. Binary mode keeps line ends as given.
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

TEST(WindowsModuleLoader, AMissingFileIsNamedWithTheSystemsReason) {
    std::string error;
    EXPECT_EQ(hostkit::Module::Load("no-such-module.dll", error), nullptr);
    // rfind from position 0 matches only at the start, so this tests for a prefix; the next check
    // wants some text after it.
    EXPECT_EQ(error.rfind("no-such-module.dll: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("no-such-module.dll: ").size());
}

TEST(WindowsModuleLoader, ALibraryWithoutTheExportsIsNoModule) {
    std::string error;
    // A library that does load, so the failure has to come from looking up its exports.
    EXPECT_EQ(hostkit::Module::Load("kernel32.dll", error), nullptr);
    EXPECT_NE(error.find("DllGetClassObject"), std::string::npos) << error;
}

TEST(WindowsModuleLoader, AFileThatIsNoLibraryFailsWithoutWaitingForAUser) {
    ScratchFolder folder("ps30-loader");
    std::string error;
    // Windows can answer a damaged image with a message box, which would leave an unattended run
    // hanging here rather than failing.
    EXPECT_EQ(hostkit::Module::Load(folder.File("not-a-library.dll", "8BPS, not a library"), error), nullptr);
    EXPECT_NE(error, "");
}

TEST(WindowsModuleLoader, TheBuiltModuleAnswersUndecoratedNamesOnly) {
    // Loaded directly and not through hostkit, so the names are looked up exactly as spelled here.
    // The path is a macro the build must define.
    HMODULE module = LoadLibraryA(PS30_MODULE_PATH);
    ASSERT_NE(module, nullptr);
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllGetClassForm", "DllGetInterface",
                             "DllGetClassInfo"}) {
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    }
    // 32-bit stdcall names are decorated with the bytes of their arguments, 12 for three of four
    // bytes each. Callers look up the plain name, so the decorated forms must not be exported.
    EXPECT_EQ(GetProcAddress(module, "DllGetClassObject@12"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "_DllGetClassObject@12"), nullptr);
    FreeLibrary(module);
}

TEST(WindowsFileMapping, MapsTheBytesOfAFile) {
    ScratchFolder folder("ps30-mapping");
    hostkit::FileMapping mapping;
    ASSERT_TRUE(mapping.Map(folder.File("four.bin", "8BPS")));
    // Asserted, not just expected, because the lines below index up to byte 3.
    ASSERT_EQ(mapping.Bytes().size(), 4u);
    EXPECT_EQ(mapping.Bytes()[0], '8');
    EXPECT_EQ(mapping.Bytes()[3], 'S');
    mapping.Unmap();
    EXPECT_FALSE(mapping.Mapped());
    EXPECT_TRUE(mapping.Bytes().empty());
}

TEST(WindowsFileMapping, AnEmptyFileMapsToNoBytes) {
    ScratchFolder folder("ps30-mapping");
    hostkit::FileMapping mapping;
    // Windows refuses to create a mapping object for a file of no bytes, so this case cannot go
    // the ordinary way. Empty bytes therefore do not mean unmapped; ask Mapped() for that.
    EXPECT_TRUE(mapping.Map(folder.File("empty.bin", "")));
    EXPECT_TRUE(mapping.Mapped());
    EXPECT_TRUE(mapping.Bytes().empty());
}

TEST(WindowsFileMapping, MissingFilesAndFoldersAreNotMapped) {
    ScratchFolder folder("ps30-mapping");
    hostkit::FileMapping mapping;
    EXPECT_FALSE(mapping.Map(folder.Path() + "\\missing.bin"));
    // The folder exists but is no file; FileExists below draws the same line. The mapping object
    // is used again after a failed Map and must still end up unmapped.
    EXPECT_FALSE(mapping.Map(folder.Path()));
    EXPECT_FALSE(mapping.Mapped());
    EXPECT_FALSE(hostkit::FileMapping::FileExists(folder.Path()));
    EXPECT_FALSE(hostkit::FileMapping::FileExists(folder.Path() + "\\missing.bin"));
    EXPECT_TRUE(hostkit::FileMapping::FileExists(folder.File("there.bin", "x")));
}

TEST(WindowsFileMapping, AFileMappedCanStillBeReadByOthers) {
    ScratchFolder folder("ps30-mapping");
    const std::string path = folder.File("shared.bin", "8BPS");
    hostkit::FileMapping first;
    hostkit::FileMapping second;
    ASSERT_TRUE(first.Map(path));
    // The first mapping is still held here, so this passes only if both opens share the file for
    // reading.
    EXPECT_TRUE(second.Map(path));
}

}  // namespace
