// Runs the built psd30 tool as a user would, capturing exit status and output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace clitest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// psd30 with these arguments (the module is found beside the tool unless --plugin is given).
ToolRun RunTool(const std::vector<std::string>& arguments);
// The same with standard input read from a file.
ToolRun RunToolWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input);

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

}  // namespace clitest
