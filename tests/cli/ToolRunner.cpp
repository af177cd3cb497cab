#include "tests/cli/ToolRunner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace clitest {
namespace {

std::string Quoted(const std::string& argument) {
#ifdef _WIN32
    return "\"" + argument + "\"";
#else
    std::string quoted = "'";
    for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

int ExitStatus(int raw) {
#ifdef _WIN32
    return raw;
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

std::vector<std::string> WithThePS30Module(std::vector<std::string> arguments) {
    const bool namesAModule = std::find(arguments.begin(), arguments.end(), "--plugin") != arguments.end();
    const bool hasACommand = !arguments.empty() && !arguments.front().starts_with('-');
    if (hasACommand && !namesAModule) arguments.insert(arguments.begin() + 1, {"--plugin", PS30_MODULE_PATH});
    return arguments;
}

// The tool run with standard input read from input.
ToolRun RunWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input);

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments) { return RunToolAsGiven(WithThePS30Module(arguments)); }

ToolRun RunToolWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input) {
    return RunWithInput(WithThePS30Module(arguments), input);
}

ToolRun RunToolAsGiven(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    return RunWithInput(arguments, "NUL");
#else
    return RunWithInput(arguments, "/dev/null");
#endif
}

namespace {

ToolRun RunWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input) {
    const ScratchFolder capture;
    const std::filesystem::path out = capture / "stdout";
    const std::filesystem::path err = capture / "stderr";
    std::string command = Quoted(PSD30_TOOL_PATH);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
#ifdef _WIN32
    // cmd.exe drops the outermost quotes of a command line that starts with one.
    const std::string from = input == "NUL" ? std::string("NUL") : Quoted(input.string());
    command = "\"" + command + " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " <" + from + "\"";
#else
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " <" + Quoted(input.string());
#endif
    ToolRun run;
    run.status = ExitStatus(std::system(command.c_str()));
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
#ifdef _WIN32
    const int process = _getpid();
#else
    const int process = static_cast<int>(getpid());
#endif
    const std::string name = "psd30-cli-test-" + std::to_string(process) + "-" + std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream stream(file, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

}  // namespace clitest
