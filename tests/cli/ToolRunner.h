// Runs the built psd30 tool as a user would, capturing exit status and output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace clitest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// psd30 with these arguments, through the Photoshop 3.0 module: the tool's
// tests check the 3.0 behaviour. A command is given --plugin with that module
// unless it names a module itself; a run without a command is left as it is.
ToolRun RunTool(const std::vector<std::string>& arguments);
// The same with standard input read from a file.
ToolRun RunToolWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input);
// psd30 with exactly these arguments: the tool picks its default module.
ToolRun RunToolAsGiven(const std::vector<std::string>& arguments);
#ifndef _WIN32
// RunTool with these variables ("NAME=value") set in the tool's environment
// ("-u", "NAME" removes one). Every run has PSD30_NAME_ENCODING=macroman unless removed.
ToolRun RunToolWithEnvironment(const std::vector<std::string>& variables, const std::vector<std::string>& arguments);
// RunTool with every file the tool writes limited to `bytes`: a write past
// that fails, as on a full disk.
ToolRun RunToolWithFileSizeLimit(const std::vector<std::string>& arguments, std::uint64_t bytes);
#endif

// A fresh, empty folder for one test, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes bytes to a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Split(const std::string& line, char separator);
bool Contains(const std::string& text, const std::string& part);

// The regular files below a directory, by their paths relative to it (none when it is missing).
std::set<std::string> FilesIn(const std::filesystem::path& directory);
// Every entry below a directory, subdirectories included, the same way.
std::set<std::string> EntriesIn(const std::filesystem::path& directory);

}  // namespace clitest
