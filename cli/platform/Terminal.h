// The standard streams' platform bits. Each platform has its own
// implementation file.
#pragma once

namespace psd30 {

// Whether standard error is an interactive terminal (the progress bar shows only there).
bool StandardErrorIsTerminal();
// Whether standard output is one (no image is written there).
bool StandardOutputIsTerminal();
// The width of the terminal standard error shows on, in columns; 0 when unknown.
int StandardErrorColumns();

// Standard output writes its bytes as given (no carriage returns added), so
// that digests and JSON are byte for byte the same on every platform.
void UseBinaryStandardOutput();

}  // namespace psd30
