/*
 * Turns command-line arguments into a list of documents and opens each for import. ExpandInputs
 * sorts every argument into standard input, a directory, a stream or a plain path. Streams are
 * read whole into memory at once because they can be read only once, while plain paths are merely
 * recorded and are opened later through ImportSource or OpenSource. Failures are collected as
 * messages instead of stopping the expansion, so the remaining arguments are still handled.
 * ExpandInputsReporting prints those messages and folds them into a status.
 */
#include "cli/DocumentSource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/StreamInput.h"

namespace psd30 {
namespace {

constexpr const char* kStandardInput = "-";

bool HasDocumentExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Case is folded, so "A.PSD" matches. The unsigned char parameter matters because tolower is
    // undefined for negative values, which bytes above 127 become where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".psd" || extension == ".psb" || extension == ".pdd";
}

// The documents in a directory (and below it, when recursive), sorted for a stable order.
std::vector<std::filesystem::path> DocumentsIn(const std::filesystem::path& directory, bool recursive) {
    std::vector<std::filesystem::path> files;
    // Passed to the iterator constructors so that a directory that cannot be opened gives an empty
    // range instead of an exception.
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

// "no documents found in DIR (use -r for subdirectories)".
std::string NoDocumentsIn(const std::filesystem::path& directory, bool recursive) {
    std::string problem = "no documents found in " + directory.string();
    // A recursive search has already looked below, so the hint would not help. Otherwise one
    // subdirectory is enough to give it, whether or not it holds documents.
    if (recursive) return problem;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::error_code ignored;
        if (entry.is_directory(ignored)) return problem + " (use -r for subdirectories)";
    }
    return problem;
}

// A pipe or FIFO (or a device) cannot be opened twice or seeked: read once, as standard input is.
bool IsStream(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A path whose status cannot be read, such as a missing file, is not a stream and so ends up
    // listed as a plain path.
    return !error && (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status));
}

std::optional<DocumentSource> StreamSource(std::FILE* stream, const std::string& display,
                                           const std::filesystem::path& outputStem, std::vector<std::string>& problems) {
    std::string problem;
    std::optional<std::vector<std::uint8_t>> bytes = ReadDocumentStream(stream, problem);
    if (!bytes) {
        problems.push_back(display + ": " + problem);
        return std::nullopt;
    }
    DocumentSource source;
    source.display = display;
    // Shared ownership lets copies of the source use one buffer rather than duplicate a whole
    // document.
    source.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    source.outputStem = outputStem;
    return source;
}

std::optional<DocumentSource> NamedStreamSource(const std::filesystem::path& path, std::vector<std::string>& problems) {
    std::FILE* stream = std::fopen(path.string().c_str(), "rb");
    if (!stream) {
        problems.push_back(path.string() + ": cannot open it: " + std::strerror(errno));
        return std::nullopt;
    }
    std::optional<DocumentSource> source = StreamSource(stream, path.string(), path.stem(), problems);
    std::fclose(stream);
    if (source) source->path = path;
    return source;
}

// The same file however it is named ("f.psd", "./f.psd", a directory's file named again).
std::filesystem::path Identity(const std::filesystem::path& path) {
    // weakly_canonical resolves links and dots yet accepts a path whose tail does not exist, so
    // missing files compare too; if it fails, only the text is normalized.
    std::error_code error;
    std::filesystem::path identity = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : identity;
}

}  // namespace

std::vector<DocumentSource> ExpandInputs(const std::vector<std::string>& arguments, bool recursive,
                                         std::vector<std::string>& problems) {
    std::vector<DocumentSource> sources;
    std::set<std::filesystem::path> named;
    // True the first time a file is seen. The identity is recorded before any opening, so a named
    // stream that failed is not tried again under another spelling.
    const auto once = [&named](const std::filesystem::path& path) { return named.insert(Identity(path)).second; };
    bool stdinTaken = false;
    for (const std::string& argument : arguments) {
        // Tested before the file system is asked, so a file really called "-" has to be given as
        // "./-".
        if (argument == kStandardInput) {
            if (stdinTaken) continue;  // one stream: read once
            stdinTaken = true;
            if (std::optional<DocumentSource> source = StreamSource(stdin, "stdin", "stdin", problems)) {
                sources.push_back(std::move(*source));
            }
        } else if (std::error_code ignored; std::filesystem::is_directory(argument, ignored)) {
            const std::filesystem::path directory(argument);
            const std::vector<std::filesystem::path> files = DocumentsIn(directory, recursive);
            // Judged before duplicates are dropped, so naming a directory with documents twice
            // adds nothing the second time and reports no problem.
            if (files.empty()) problems.push_back(NoDocumentsIn(directory, recursive));
            for (const std::filesystem::path& file : files) {
                if (!once(file)) continue;
                // The output stem keeps the place below the directory: for "in" and "in/a/b.psd"
                // the relative path is "a/b.psd" and the stem "a/b". The same file named directly
                // gets only "b".
                const std::filesystem::path relative = file.lexically_relative(directory);
                sources.push_back(FileSource(file, relative.parent_path() / relative.stem()));
            }
        } else if (!once(argument)) {
            continue;
        } else if (IsStream(argument)) {
            if (std::optional<DocumentSource> source = NamedStreamSource(argument, problems)) {
                sources.push_back(std::move(*source));
            }
        } else {
            // Existence is not checked here: a missing file enters the list like any other and
            // fails only when it is opened.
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
    std::vector<std::string> problems;
    std::vector<DocumentSource> sources = ExpandInputs(arguments, recursive, problems);
    for (const std::string& problem : problems) {
        ReportError(problem);
        // Set only on a problem and never cleared, so a failure the caller recorded earlier
        // survives.
        status = kExitSomeFailed;
    }
    return sources;
}

std::optional<std::string> UnopenableReason(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "no such file";
    // Directories are ruled out before the trial open, since on some platforms opening one for
    // reading succeeds.
    if (std::filesystem::is_directory(status)) return "is a directory (use -r to read the documents below it)";
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
}

}  // namespace psd30
