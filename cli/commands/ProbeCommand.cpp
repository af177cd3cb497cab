// psd30 probe: one line per document, what `info` would make of it (or why it
// cannot be read), and whose rules decided.
#include <iostream>

#include "cli/DocumentSource.h"
#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/report/DocumentReport.h"
#include "cli/report/RefusalWords.h"
#include "cli/report/RenderWords.h"

namespace psd30 {
namespace {

// Inspects each input through the module session and prints one line for it, built from a summary
// or a failure reason, then the features the file needs and the rules applied. The helpers each
// return a piece of that line, and the pieces after the first bring their own leading separator,
// so they can be joined without checks and an empty one leaves no trace.
std::string Plural(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "Photoshop 3.0, 128 x 96 RGB, 8 bits, 4 layers".
std::string Summary(const DocumentReport& report, const std::string& kind) {
    // Without a header the text is only the kind and the layer count, such as "X, 0 layers" for
    // kind X.
    std::string text = kind;
    if (report.header) {
        const DocumentHeader& h = *report.header;
        text += ", " + std::to_string(h.width) + " x " + std::to_string(h.height) + " " + h.colorModeName + ", " +
                Plural(static_cast<std::size_t>(h.depth), "bit");
    }
    return text + ", " + Plural(report.layers.size(), "layer");
}

// "; needs: PSB, ZIP-compressed channels", or nothing for a Photoshop 3.0 file.
std::string Needs(const DocumentReport& report) {
    // Traits can be absent, for a failed report as well as an attached one, since RunProbe calls
    // this for both.
    if (!report.traits) return "";
    std::string text;
    // The empty text marks the first need, which opens the clause; later ones get a comma.
    for (const std::string& need : NeededFeatures(*report.traits)) text += (text.empty() ? "; needs: " : ", ") + need;
    return text;
}

}  // namespace

int RunProbe(const ProbeOptions& options, const CommonOptions& common) {
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    // Built once before the loop, because it depends on the session alone and ends every line.
    const std::string rules = " (" + RulesApplied(session->moduleTraits(), session->path()) + ")";
    int status = kExitSuccess;
    const std::vector<DocumentSource> sources = ExpandInputsReporting(options.files, options.recursive, status);
    for (const DocumentSource& source : sources) {
        const DocumentReport report = InspectDocument(session->environment(), source, false, true);
        if (report.Attached()) {
            std::string warnings;
            for (const std::string& warning : PixelDataWarnings(report)) warnings += "; " + warning;
            // The placeholder note is optional and joins the warnings with the same separator.
            if (const std::optional<std::string> words = PlaceholderWords(report)) warnings += "; " + *words;
            std::cout << source.display << ": " << Summary(report, DocumentKind(session->moduleTraits(), report.header))
                      << warnings << Needs(report) << rules << "\n";
            continue;
        }
        // A failure is this command's result for the file, so it goes to standard output in the
        // file's place in the sequence, where RunInfo uses ReportError.
        std::cout << source.display << ": " << report.FailureReason() << Needs(report) << rules << "\n";
        // One failed file is enough for a failing exit status, and later successes do not clear
        // it.
        status = kExitSomeFailed;
    }
    return status;
}

}  // namespace psd30
