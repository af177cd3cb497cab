/*
 * Gives result codes a name and a plain sentence. ImageFailureWords rewords the codes that mean
 * something else for a single image and leaves the rest to ResultWords, which falls back on
 * ResultName.
 */
#include "cli/report/ResultText.h"

#include <cstdio>

namespace psd30 {

std::string ResultName(KroResult result) {
    // A null name marks an unknown code, shown as eight hex digits: 5 would read "0x00000005".
    if (const char* name = KroResultName(result)) return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(result));
    return hex;
}

std::string ResultWords(KroResult result) {
    switch (result) {
    case kKroOk: return "success";
    case kKroErr_BadFormat: return "not a Photoshop 3.0 file";
    case kKroErr_ReadFailed: return "truncated or unreadable";
    case kKroErr_OutOfMemory: return "out of memory";
    case kKroErr_BadResourceBlock: return "damaged image resources";
    case kKroErr_BadArgument: return "the module refused the request (bad argument)";
    case kKroErr_NoInterface: return "the module lacks an interface the tool needs";
    case kKroErr_NoClass: return "the module does not offer its reader class";
    case kKroErr_InUse: return "the module is busy";
    case kKroErr_ReceptorStop: return "stopped";
    default: return "failed with result " + ResultName(result);
    }
}

std::string ImageFailureWords(KroResult result) {
    // These must be caught first, as ResultWords would blame the whole file or the request.
    if (result == kKroErr_BadFormat) return "unsupported or damaged pixel data";
    if (result == kKroErr_BadArgument) return "no such image";
    return ResultWords(result);
}

}  // namespace psd30
