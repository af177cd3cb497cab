// Whether standard error is an interactive terminal (the progress bar shows
// only there). Each platform has its own implementation file.
#pragma once

namespace psd30 {

bool StandardErrorIsTerminal();

}  // namespace psd30
