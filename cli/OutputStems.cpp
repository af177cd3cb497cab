/*
 * Compares stems by a normalised, lower-cased key and rewrites in place the outputStem of sources
 * that share one. Collisions hands out groups of indexes into sources, and since every rewriting
 * step changes stems, the groups are worked out anew before the next step. Folder paths are tried
 * first, then file names, then numbers, repeated until no group is left. Paths are compared as
 * text; only Absolute depends on the current directory.
 */
#include "cli/OutputStems.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <system_error>

namespace psd30 {
namespace {

// The key serves comparison only and never becomes a stem: Out/Name and out/./name both give
// out/name.
std::string Key(const std::filesystem::path& stem) {
    std::string key = stem.lexically_normal().generic_string();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// The sources that share a stem with another, in groups, each in input order.
std::vector<std::vector<std::size_t>> Collisions(const std::vector<DocumentSource>& sources,
                                                 const std::vector<std::size_t>& among) {
    std::map<std::string, std::vector<std::size_t>> byKey;
    // The map sorts by key, so order keeps the keys as they first appeared and the groups follow
    // input order.
    std::vector<std::string> order;
    for (const std::size_t index : among) {
        const std::string key = Key(sources[index].outputStem);
        if (!byKey.contains(key)) order.push_back(key);
        byKey[key].push_back(index);
    }
    std::vector<std::vector<std::size_t>> groups;
    for (const std::string& key : order) {
        if (byKey[key].size() > 1) groups.push_back(byKey[key]);
    }
    return groups;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
    // When the system cannot make the path absolute, the path as given is used, only normalised,
    // rather than throwing.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

std::filesystem::path CommonFolder(const std::vector<std::filesystem::path>& files) {
    // Needs at least one file, since front() is read unconditionally.
    std::filesystem::path common = files.front().parent_path();
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path folder = file.parent_path();
        std::filesystem::path shared;
        // Compares whole path components, not characters: /w/ab and /w/a share /w, not /w/a.
        for (auto a = common.begin(), b = folder.begin(); a != common.end() && b != folder.end() && *a == *b; ++a, ++b) {
            shared /= *a;
        }
        common = shared;
    }
    return common;
}

// The folder a source's stem is below: the file's own, or the directory named
// for it (its stem keeps the subdirectories: sub/name).
std::filesystem::path RootOf(const DocumentSource& source) {
    // Climbs one folder for each directory in the stem: dir/sub/name.psd with the stem sub/name
    // starts at dir/sub and ends at dir.
    std::filesystem::path root = Absolute(source.path).parent_path();
    const std::filesystem::path subdirectories = source.outputStem.parent_path();
    for (auto part = subdirectories.begin(); part != subdirectories.end(); ++part) root = root.parent_path();
    return root;
}

// a/src.psd and b/src.psd: a/src and b/src, below the folder holding both.
void UsePathsBelowTheirCommonFolder(std::vector<DocumentSource>& sources, const std::vector<std::size_t>& group) {
    std::vector<std::size_t> files;
    std::vector<std::filesystem::path> roots;
    for (const std::size_t index : group) {
        if (sources[index].path.empty()) continue;  // standard input keeps its name
        files.push_back(index);
        roots.push_back(RootOf(sources[index]) / "x");  // CommonFolder takes the folders of files
    }
    // One file alone has no second folder to be told apart from, so its stem stays.
    if (files.size() < 2) return;
    const std::filesystem::path common = CommonFolder(roots);
    for (const std::size_t index : files) {
        // With roots /w/a and /w/b the common folder is /w, so /w/a/src.psd becomes a/src.psd and
        // then the stem a/src.
        const std::filesystem::path relative = Absolute(sources[index].path).lexically_relative(common);
        sources[index].outputStem = relative.parent_path() / relative.stem();
    }
}

// name.psd beside name.psb: the file names.
void KeepExtensions(std::vector<DocumentSource>& sources, const std::vector<std::size_t>& group) {
    for (const std::size_t index : group) {
        DocumentSource& source = sources[index];
        if (!source.path.empty()) source.outputStem = source.outputStem.parent_path() / source.path.filename();
    }
}

void Number(std::vector<DocumentSource>& sources, const std::vector<std::size_t>& group) {
    // The first of the group keeps its stem; the second gets -2, the third -3.
    for (std::size_t i = 1; i < group.size(); ++i) {
        std::filesystem::path& stem = sources[group[i]].outputStem;
        stem = stem.parent_path() / (stem.filename().string() + "-" + std::to_string(i + 1));
    }
}

std::vector<std::size_t> All(const std::vector<DocumentSource>& sources) {
    std::vector<std::size_t> all(sources.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

}  // namespace

void MakeOutputStemsDistinct(std::vector<DocumentSource>& sources) {
    for (const std::vector<std::size_t>& group : Collisions(sources, All(sources))) {
        UsePathsBelowTheirCommonFolder(sources, group);
        // Looks only within the group just rewritten: files from different folders already differ
        // by now, so those still equal are twins of one folder.
        for (const std::vector<std::size_t>& twins : Collisions(sources, group)) KeepExtensions(sources, twins);
    }
    // Rare: a stem made above met another document's, or only letter case tells two apart.
    for (;;) {
        // Checks all sources again, because a new name-2 may itself be the stem of another
        // document; the next pass then numbers that pair.
        const std::vector<std::vector<std::size_t>> left = Collisions(sources, All(sources));
        if (left.empty()) return;
        for (const std::vector<std::size_t>& group : left) Number(sources, group);
    }
}

}  // namespace psd30
