// The Windows side of hostkit/Folders.h.
#include "hostkit/Folders.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <direct.h>

namespace hostkit {

namespace {

void CollectFiles(const std::filesystem::path& folder, bool recursive, std::vector<std::filesystem::path>& files) {
    const std::wstring pattern = (folder / L"*").wstring();
    _wfinddata64_t entry{};
    const intptr_t search = _wfindfirst64(pattern.c_str(), &entry);
    // A folder that is missing or cannot be searched adds nothing, so ListFiles returns an empty
    // list for it.
    if (search == -1) return;
    do {
        // Following these two entries would make the recursion revisit the same folders.
        if (wcscmp(entry.name, L".") == 0 || wcscmp(entry.name, L"..") == 0) continue;
        const std::filesystem::path path = folder / entry.name;
        if (entry.attrib & _A_SUBDIR) {
            if (recursive) CollectFiles(path, recursive, files);
        } else {
            files.push_back(path);
        }
    } while (_wfindnext64(search, &entry) == 0);
    _findclose(search);
}

}  // namespace

bool IsFolder(const std::filesystem::path& path) {
    struct _stat64 status {};
    return _wstat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

bool MakeFolders(const std::filesystem::path& path) {
    if (path.empty() || IsFolder(path)) return !path.empty();
    const std::filesystem::path parent = path.parent_path();
    // Parents are made first: for C:\a\b, C:\a is made before b, and the recursion stops there
    // because its parent is the root.
    if (!parent.empty() && parent != path && parent != path.root_path() && !MakeFolders(parent)) return false;
    // Something else may create the folder after the check above; that counts as success, but a
    // plain file of that name does not.
    return _wmkdir(path.c_str()) == 0 || (errno == EEXIST && IsFolder(path));
}

std::vector<std::filesystem::path> ListFiles(const std::filesystem::path& folder, bool recursive) {
    std::vector<std::filesystem::path> files;
    CollectFiles(folder, recursive, files);
    // The search order depends on the file system; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace hostkit
