/*
 * Asks the system about the standard streams with isatty and ioctl.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/platform/Terminal.h"

namespace psd30 {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int StandardErrorColumns() {
    winsize size{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// POSIX streams do not translate line ends, so there is nothing to switch.
void UseBinaryStandardOutput() {}

}  // namespace psd30
