// The POSIX side of hostkit/Folders.h.
#include "hostkit/Folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace hostkit {

namespace {

void CollectFiles(const std::filesystem::path& folder, bool recursive, std::vector<std::filesystem::path>& files) {
    // The stream closes on each way out, and the deleter is not called for a null stream.
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(folder.c_str()), closedir);
    if (!stream) return;
    while (const dirent* entry = readdir(stream.get())) {
        // Following these two entries would make the recursion run back into this folder and its
        // parent.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        const std::filesystem::path path = folder / entry->d_name;
        struct stat status {};
        // stat follows symbolic links, so a link to a file is listed as a file; a dangling link is
        // skipped.
        if (stat(path.c_str(), &status) != 0) continue;
        if (S_ISREG(status.st_mode)) {
            files.push_back(path);
        } else if (recursive && S_ISDIR(status.st_mode)) {
            CollectFiles(path, recursive, files);
        }
    }
}

}  // namespace

bool IsFolder(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool MakeFolders(const std::filesystem::path& path) {
    if (path.empty() || IsFolder(path)) return !path.empty();
    const std::filesystem::path parent = path.parent_path();
    // Parents come first: "a/b/c" makes "a", then "a/b". A root is its own parent, which would
    // otherwise recurse without end.
    if (!parent.empty() && parent != path && !MakeFolders(parent)) return false;
    // An existing folder still counts as success, as for "a/b/", whose parent step has just made
    // "a/b".
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsFolder(path));
}

std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, bool recursive) {
    std::vector<std::filesystem::path> files;
    CollectFiles(folder, recursive, files);
    // readdir promises no order.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace hostkit
