// StandardErrorIsTerminal on Windows: a console, not a file or a pipe.
#include <windows.h>

#include "cli/Terminal.h"

namespace psd30 {

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace psd30
