// Result codes of the module, as names (for scripts) and as words (for people).
#pragma once

#include <string>

#include "host/KroResults.h"

namespace psd30 {

// "0", the code's name ("kKroErr_BadFormat"), or its value in hex ("0x80040099").
std::string ResultName(KroResult result);

// A short reason in words ("truncated or unreadable"); names the code when it has no words.
std::string ResultWords(KroResult result);

// The same for a failure of one image's transfer, where a format fault lies in
// the pixel data rather than in what the file is.
std::string ImageFailureWords(KroResult result);

}  // namespace psd30
