// FileMapping on Windows: a read-only view of the file through a file mapping object.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>

#include "hostkit/FileMapping.h"
#include "hostkit/windows/WideString.h"

namespace hostkit {
namespace {

// Closes the file handle on every path; the mapping object keeps the file open.
struct FileHandle {
    HANDLE handle;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

}  // namespace

bool FileMapping::Map(const std::string& path) {
    Unmap();
    const std::wstring widePath = WideFromUtf8(path);
    if (widePath.empty()) return false;
    FileHandle file{CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0) return false;
    if (static_cast<std::uint64_t>(size.QuadPart) > std::numeric_limits<std::size_t>::max()) return false;
    if (size.QuadPart == 0) {  // a mapping of no bytes cannot be made
        mapped_ = true;
        return true;
    }
    HANDLE mapping = CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return false;
    }
    platform_ = mapping;
    data_ = static_cast<const std::uint8_t*>(view);
    size_ = static_cast<std::size_t>(size.QuadPart);
    mapped_ = true;
    return true;
}

// The system's own read-ahead serves here.
void FileMapping::WillRead(std::uint64_t, std::uint64_t) {}

void FileMapping::Unmap() {
    if (data_) UnmapViewOfFile(data_);
    if (platform_) CloseHandle(static_cast<HANDLE>(platform_));
    data_ = nullptr;
    size_ = 0;
    platform_ = nullptr;
    mapped_ = false;
}

bool FileMapping::FileExists(const std::string& path) {
    const std::wstring widePath = WideFromUtf8(path);
    if (widePath.empty()) return false;
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace hostkit
