// psd30 info: what each file is, its guides and its layer table.
#include <cstdio>
#include <iostream>

#include "cli/Messages.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "cli/report/DocumentReport.h"
#include "cli/report/InfoOutput.h"
#include "cli/report/RefusalWords.h"

namespace psd30 {

// Opens the module session, inspects each input through its environment and prints the result
// either as text or as one JSON document. Text goes out as each file is done, while JSON entries
// are gathered and printed after the loop. A file that cannot be attached is reported and turns
// the exit status to failure, but the loop goes on.
int RunInfo(const InfoOptions& options, const CommonOptions& common) {
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    int status = kExitSuccess;
    nlohmann::json documents = nlohmann::json::array();
    bool first = true;
    const std::vector<DocumentSource> sources = ExpandInputsReporting(options.files, options.recursive, status);
    for (const DocumentSource& source : sources) {
        const DocumentReport report = InspectDocument(session->environment(), source, true, true);
        if (!report.Attached()) {
            ReportError(source.display, report.FailureReason());
            status = kExitSomeFailed;
        }
        // A report that did not attach gets an empty list, so PixelDataWarnings sees attached
        // reports only.
        const std::vector<std::string> warnings =
            report.Attached() ? PixelDataWarnings(report) : std::vector<std::string>{};
        const std::string kind = DocumentKind(session->moduleTraits(), report.header);
        if (options.json) {
            // Failed files are added too, so the JSON holds one entry per source; text output
            // leaves them out.
            documents.push_back(InfoJson(report, kind, warnings));
        } else if (report.Attached()) {
            // The blank line goes between printed reports: first stays true past failed files, so
            // the output never starts with one.
            std::cout << (first ? "" : "\n") << InfoText(report, kind, warnings);
            first = false;
        }
    }
    if (options.json) {
        // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default
        // handler would throw and lose the whole output.
        std::cout << InfoJsonDocuments(documents).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    std::cout.flush();
    return status;
}

}  // namespace psd30
