#include "cli/DocumentSource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "cli/Messages.h"
#include "cli/Options.h"

namespace psd30 {
namespace {

constexpr const char* kStandardInput = "-";

bool HasDocumentExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".psd" || extension == ".psb" || extension == ".pdd";
}

std::optional<std::vector<std::uint8_t>> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, stdin);
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block) break;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return bytes;
}

// The documents in a directory (and below it, when recursive), sorted for a stable order.
std::vector<std::filesystem::path> DocumentsIn(const std::filesystem::path& directory, bool recursive) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const auto take = [&files](const std::filesystem::directory_entry& entry) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && HasDocumentExtension(entry.path())) files.push_back(entry.path());
    };
    constexpr auto options = std::filesystem::directory_options::skip_permission_denied;
    if (recursive) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, options, error)) take(entry);
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(directory, options, error)) take(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

DocumentSource FileSource(const std::filesystem::path& path, const std::filesystem::path& outputStem) {
    DocumentSource source;
    source.display = path.string();
    source.path = path;
    source.outputStem = outputStem;
    return source;
}

}  // namespace

std::vector<DocumentSource> ExpandInputs(const std::vector<std::string>& arguments, bool recursive,
                                         std::string& error) {
    std::vector<DocumentSource> sources;
    bool stdinTaken = false;
    for (const std::string& argument : arguments) {
        if (argument == kStandardInput) {
            if (stdinTaken) continue;  // one stream: read once
            stdinTaken = true;
            std::optional<std::vector<std::uint8_t>> bytes = ReadStandardInput();
            if (!bytes) {
                error = "cannot read standard input";
                continue;
            }
            DocumentSource source;
            source.display = "stdin";
            source.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            source.outputStem = "stdin";
            sources.push_back(std::move(source));
        } else if (std::error_code ignored; std::filesystem::is_directory(argument, ignored)) {
            const std::filesystem::path directory(argument);
            for (const std::filesystem::path& file : DocumentsIn(directory, recursive)) {
                const std::filesystem::path relative = file.lexically_relative(directory);
                sources.push_back(FileSource(file, relative.parent_path() / relative.stem()));
            }
        } else {
            sources.push_back(FileSource(argument, std::filesystem::path(argument).stem()));
        }
    }
    return sources;
}

hostkit::ImportResult ImportSource(hostkit::Environment& environment, const DocumentSource& source,
                                   hostkit::ImportOptions options) {
    if (!source.FromMemory()) return hostkit::ImportFile(environment, source.path.string(), options);
    options.probe = false;
    return hostkit::ImportBytes(environment, source.Bytes(), options);
}

std::unique_ptr<hostkit::ImportSession> OpenSource(hostkit::Environment& environment, const DocumentSource& source,
                                                  hostkit::ImportOptions options) {
    if (!source.FromMemory()) return hostkit::ImportSession::OpenFile(environment, source.path.string(), options);
    options.probe = false;
    return hostkit::ImportSession::OpenBytes(environment, source.Bytes(), options);
}

std::vector<DocumentSource> ExpandInputsReporting(const std::vector<std::string>& arguments, bool recursive,
                                                  int& status) {
    std::string error;
    std::vector<DocumentSource> sources = ExpandInputs(arguments, recursive, error);
    if (!error.empty()) {
        ReportError("stdin", error);
        status = kExitSomeFailed;
    }
    return sources;
}

std::optional<std::string> UnopenableReason(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory (use -r to read the documents below it)";
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
}

}  // namespace psd30
