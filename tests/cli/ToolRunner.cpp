/*
 * Builds a shell command for the tool, runs it with std::system and reads its output back from two
 * files in a scratch folder. The runners differ in the arguments, shell prefix and input they hand
 * to RunToolAfter, which does the quoting, the redirection and the decoding of the exit status.
 * Scratch folders carry the process id and a counter in their names, so tests running side by side
 * keep apart. Reading a missing file or listing a missing directory gives an empty result.
 */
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

// Makes one shell word. Inside POSIX single quotes only the quote itself is special, so it closes
// the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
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
    // std::system returns a wait status, not the exit code: exit 1 arrives as 256 on Linux. An end
    // by signal gives -1.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

std::vector<std::string> WithThePS30Module(std::vector<std::string> arguments) {
    const bool namesAModule = std::find(arguments.begin(), arguments.end(), "--plugin") != arguments.end();
    const bool hasACommand = !arguments.empty() && !arguments.front().starts_with('-');
    // The option goes in after the command, which must stay first: export a.psd becomes export
    // --plugin MODULE a.psd. hasACommand also ensures that begin() + 1 exists.
    if (hasACommand && !namesAModule) arguments.insert(arguments.begin() + 1, {"--plugin", PS30_MODULE_PATH});
    return arguments;
}

#ifdef _WIN32
const std::filesystem::path kNoInput = "NUL";
#else
const std::filesystem::path kNoInput = "/dev/null";
#endif

// Pascal layer names read as Mac Roman whatever the machine's locale or code
// page, so that the tests' expectations hold everywhere.
void PinNameEncoding() {
#ifdef _WIN32
    _putenv_s("PSD30_NAME_ENCODING", "macroman");
#else
    // The last argument overwrites a value already set, so the machine's own setting has no
    // influence.
    setenv("PSD30_NAME_ENCODING", "macroman", 1);
#endif
}

// Runs the tool through the shell, after the shell commands of prefix, with standard input read from input.
ToolRun RunToolAfter(const std::string& prefix, const std::vector<std::string>& arguments,
                     const std::filesystem::path& input = kNoInput) {
    // A static initialiser runs once, even with several threads, and before the first command,
    // whose shell inherits the variable.
    static const bool pinned = (PinNameEncoding(), true);
    (void)pinned;
    // Must outlive the two ReadText calls below: its destructor deletes the captured files.
    const ScratchFolder capture;
    const std::filesystem::path out = capture / "stdout";
    const std::filesystem::path err = capture / "stderr";
    std::string command = prefix + Quoted(PSD30_TOOL_PATH);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    const std::string from = input == kNoInput ? input.string() : Quoted(input.string());
#ifdef _WIN32
    // cmd.exe drops the outermost quotes of a command line that starts with one.
    command = "\"" + command + " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " <" + from + "\"";
#else
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " <" + from;
#endif
    ToolRun run;
    run.status = ExitStatus(std::system(command.c_str()));
    run.out = ReadText(out);
    run.err = ReadText(err);
    return run;
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& arguments) { return RunToolAsGiven(WithThePS30Module(arguments)); }

ToolRun RunToolAsGiven(const std::vector<std::string>& arguments) { return RunToolAfter("", arguments); }

ToolRun RunToolWithInput(const std::vector<std::string>& arguments, const std::filesystem::path& input) {
    return RunToolAfter("", WithThePS30Module(arguments), input);
}

#ifndef _WIN32
ToolRun RunToolWithEnvironment(const std::vector<std::string>& variables, const std::vector<std::string>& arguments) {
    std::string prefix = "env";
    for (const std::string& variable : variables) prefix += " " + Quoted(variable);
    return RunToolAfter(prefix + " ", WithThePS30Module(arguments));
}

// The division rounds down: 1000 bytes become one block, and fewer than 512 allow no data at all.
// The captured stdout and stderr are files too, so the limit holds for them as well. An ignored
// signal stays ignored across exec, so the tool inherits the trap.
ToolRun RunToolWithFileSizeLimit(const std::vector<std::string>& arguments, std::uint64_t bytes) {
    // The shell's limit is in blocks of 512 bytes; with the signal ignored, a
    // write past the limit fails (EFBIG) instead of ending the process.
    return RunToolAfter("trap '' XFSZ; ulimit -f " + std::to_string(bytes / 512) + "; exec ",
                        WithThePS30Module(arguments));
}
#endif

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
#ifdef _WIN32
    const int process = _getpid();
#else
    const int process = static_cast<int>(getpid());
#endif
    const std::string name = "psd30-cli-test-" + std::to_string(process) + "-" + std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    // Process ids are reused, so a folder of this name may remain from an earlier run.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Subfolders in name must exist already, since ofstream creates the file but no directories.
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

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

namespace {

std::set<std::string> EntriesBelow(const std::filesystem::path& directory, bool filesOnly) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, ignored)) {
        if (!filesOnly || entry.is_regular_file()) {
            // generic_string writes forward slashes on Windows too, so expectations can name
            // "f29/d9/composite.png" everywhere.
            names.insert(entry.path().lexically_relative(directory).generic_string());
        }
    }
    return names;
}

}  // namespace

std::set<std::string> FilesIn(const std::filesystem::path& directory) { return EntriesBelow(directory, true); }
std::set<std::string> EntriesIn(const std::filesystem::path& directory) { return EntriesBelow(directory, false); }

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
        // Empty fields are kept, so an empty line gives one empty field. For the last field end is
        // npos, and substr cuts the oversized count to what is left.
        fields.push_back(line.substr(start, end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

}  // namespace clitest
