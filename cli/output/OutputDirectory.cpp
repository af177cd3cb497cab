/*
 * Prepares a document's output directory, tracks which directories the run itself created, and
 * clears out what earlier runs left behind. OutputDirectory::Make creates missing levels through
 * the shared MadeDirectories, then records the earlier outputs. Written collects the names of
 * finished files; Settle uses them to decide whether created directories stay, and RemoveStale to
 * decide which earlier files go. Make has to come before RemoveStale, which otherwise has nothing
 * recorded to remove. The MadeDirectories object is held by reference and must outlive each
 * OutputDirectory using it.
 */
#include "cli/output/OutputDirectory.h"

#include <cerrno>
#include <fstream>
#include <regex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/output/TemporaryNames.h"
#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

std::filesystem::file_status StatusOf(const std::filesystem::path& path) {
    std::error_code ignored;
    // Looks at the entry itself and does not follow a link, which is how DirectoryRefusal can tell
    // a link from a directory.
    return std::filesystem::symlink_status(path, ignored);
}

bool IsPlainFileName(const std::string& name) {
    // Names from the manifest are later joined to the directory and deleted, so one that could
    // lead elsewhere, such as "../a.png", is dropped.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The image files an earlier layers.json lists (they may carry layer names, see --names).
std::set<std::string> NamesListedIn(const std::filesystem::path& manifest) {
    std::set<std::string> names;
    if (!std::filesystem::is_regular_file(StatusOf(manifest))) return names;
    std::ifstream stream(manifest, std::ios::binary);
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object,
    // so the list comes back empty.
    const nlohmann::json json = nlohmann::json::parse(stream, nullptr, false);
    if (!json.is_object()) return names;
    for (const char* list : {"composite", "layers"}) {
        const auto found = json.find(list);
        if (found == json.end()) continue;
        // A lone object is wrapped in an array, so one loop handles both shapes.
        const nlohmann::json items = found->is_array() ? *found : nlohmann::json::array({*found});
        for (const nlohmann::json& item : items) {
            if (!item.is_object()) continue;
            const auto file = item.find("file");
            if (file != item.end() && file->is_string() && IsPlainFileName(file->get<std::string>())) {
                names.insert(file->get<std::string>());
            }
        }
    }
    return names;
}

// Whether inner is outer or lies below it (paths as the run builds them, by components).
bool AtOrBelow(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // Comparing components rather than text keeps "out/ab" from counting as below "out/a".
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

}  // namespace

bool IsToolOutputName(const std::string& name) {
    static const std::regex pattern(R"((composite|layer-[0-9]{3,})\.(png|pam)|layers\.json|index\.html)");
    // The whole name must match: "layer-007.png" does, "layer-07.png" has too few digits.
    return std::regex_match(name, pattern);
}

std::optional<std::string> DirectoryRefusal(const std::filesystem::path& path) {
    const std::filesystem::file_status status = StatusOf(path);
    // A link to a directory is not a directory here, so it falls through to the refusal, as does a
    // dangling link.
    if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) return std::nullopt;
    if (std::filesystem::is_symlink(status)) {
        return path.string() + " is a symbolic link; the tool does not write through links";
    }
    return path.string() + " exists and is not a directory";
}

MadeDirectories::~MadeDirectories() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        std::error_code notEmpty;
        std::filesystem::remove(made->path, notEmpty);  // removes a directory only when empty
        made->cleanup.reset();  // after the removal: an interrupt between the two finds nothing left to do
    }
}

bool MadeDirectories::MakeMissing(const std::filesystem::path& path, std::string& error) {
    std::vector<std::filesystem::path> missing;
    // Climbs until something exists, putting each parent in front. For "out/a/b" with only "out"
    // present, the list is "out/a", "out/a/b", the order in which they can be made. A relative
    // path ends at the empty parent, a root at itself.
    for (std::filesystem::path p = path; !p.empty() && !std::filesystem::exists(StatusOf(p)); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    bool made = true;
    for (const std::filesystem::path& directory : missing) {
        if (made) made = MakeOne(directory, error);
    }
    Use(path, +1);  // also after a failure: Settle gives back what was made on the way
    return made;
}

void MadeDirectories::Use(const std::filesystem::path& path, int change) {
    for (Made& made : made_) {
        // Directories made for earlier documents count too: with documents in "out/a" and
        // "out/a/b", a created "out/a" has two users.
        if (AtOrBelow(path, made.path)) made.users += change;
    }
}

void MadeDirectories::Settle(const std::filesystem::path& path, bool holdsFiles) {
    Use(path, -1);
    // Innermost first: a directory emptied of the one below it may go too.
    for (auto made = made_.rbegin(); made != made_.rend();) {
        const bool above = AtOrBelow(path, made->path);
        bool done = false;
        if (above && holdsFiles) {
            // Dropped from the list even if other documents still use it, since it can no longer
            // end up empty.
            done = true;  // a file of the set is in place below it, and stays
        } else if (above && made->users == 0) {
            std::error_code notEmpty;
            // A failed removal keeps the entry and its mark, and the destructor tries again.
            done = std::filesystem::remove(made->path, notEmpty);  // only when empty
        }
        if (!done) {
            ++made;
            continue;
        }
        made->cleanup.reset();  // after the removal: an interrupt between the two finds nothing left to do
        // The base of the next reverse iterator points at this very element. Erasing B from A, B,
        // C returns C, and the reverse iterator made from that refers to A, the next one outward.
        made = std::make_reverse_iterator(made_.erase(std::next(made).base()));
    }
}

bool MadeDirectories::MakeOne(const std::filesystem::path& directory, std::string& error) {
    // Allocated, like the text below, before the section opens, so the section itself stays short
    // and interrupts are held off only briefly.
    auto cleanup = std::make_unique<InterruptCleanup>();
    const std::string text = directory.string();
    bool interrupted = false, marked = false, made = false;
    int code = 0;
    {
        // Marked before it exists, so that an interrupt right after leaves nothing.
        const CleanupSection section;
        interrupted = section.Interrupted();
        marked = !interrupted && cleanup->Mark(text, InterruptCleanup::Kind::Directory);
        if (marked) {
            made = MakeDirectory(directory);
            // Read at once, before Release or the end of the section can change errno.
            code = errno;
            // Released within the section, so that an interrupt cannot remove a directory that
            // someone else made.
            if (!made) cleanup->Release();
        }
    }
    if (made) {
        made_.push_back({directory, std::move(cleanup)});
        return true;
    }
    // Not added to made_, so this run will not remove it.
    if (marked && code == EEXIST) return true;  // someone else made it meanwhile
    std::string cause = "interrupted";
    if (!interrupted) cause = marked ? std::generic_category().message(code) : "too many at once";
    error = "cannot make the directory " + text + ": " + cause;
    return false;
}

OutputDirectory::OutputDirectory(std::filesystem::path path, MadeDirectories& made)
    : path_(std::move(path)), made_(made) {}

bool OutputDirectory::Make(std::string& error) {
    if (ready_) return true;
    if (const std::optional<std::string> refusal = DirectoryRefusal(path_)) {
        error = *refusal;
        return false;
    }
    // Must be read before MakeMissing, after which the directory exists either way.
    const bool existed = std::filesystem::exists(StatusOf(path_));
    // Set before the call because MakeMissing counts a user even when it fails, and Settle must
    // give that back.
    inUse_ = true;
    if (!made_.MakeMissing(path_, error)) return false;
    // Checked again because MakeOne accepts EEXIST whatever kind of entry turned up.
    if (const std::optional<std::string> refusal = DirectoryRefusal(path_)) {
        error = *refusal;
        return false;
    }
    if (existed) {
        temporariesRemoved_ = RemoveStaleTemporaries(path_);
        earlier_ = EarlierOutputs();
    }
    ready_ = true;
    return true;
}

void OutputDirectory::Settle() {
    // Clearing the flag here means the user count drops only once.
    if (!std::exchange(inUse_, false)) return;
    made_.Settle(path_, AnyWritten());
}

std::set<std::string> OutputDirectory::EarlierOutputs() const {
    std::set<std::string> names = NamesListedIn(path_ / kLayersJsonName);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
        const std::string name = entry.path().filename().string();
        if (IsToolOutputName(name)) names.insert(name);
    }
    return names;
}

std::vector<std::string> OutputDirectory::RemoveStale() {
    std::vector<std::string> removed;
    for (const std::string& name : earlier_) {
        // If the earlier run left layer-000.png and layer-001.png and this one wrote only the
        // first, only layer-001.png goes.
        if (written_.contains(name)) continue;
        const std::filesystem::path file = path_ / name;
        // A listed name may be gone by now, or belong to a link or a directory; those are left
        // alone.
        if (!std::filesystem::is_regular_file(StatusOf(file))) continue;
        std::error_code error;
        if (std::filesystem::remove(file, error)) removed.push_back(name);
    }
    return removed;
}

}  // namespace psd30
