/*
 * Tells whether stderr is a terminal, and stops newline translation on stdout.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "cli/Terminal.h"

namespace psd30 {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace psd30
