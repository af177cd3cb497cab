#include <unistd.h>

#include "cli/platform/Terminal.h"

namespace psd30 {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void UseBinaryStandardOutput() {}

}  // namespace psd30
