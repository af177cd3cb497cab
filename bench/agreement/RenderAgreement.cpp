// render_agreement: how closely the compositor reproduces the composites
// Photoshop stored. Every corpus document with layers whose resource 1057
// says it holds real merged data is rendered from its layers; the stored and
// the rendered composite are flattened over white and compared at 8 bits:
//   exact    the largest difference is at most 1
//   near     at most 2% of the pixels are off by more than 2
//   differs  otherwise
// Documents whose stored composite is a placeholder (1057 says no merged
// data) are listed, and rendered against a twin that stores a real one
// where there is one (the same name without "_MaximizeCompatibilityOff").
//
//   render_agreement [CORPUS] [--only TEXT] [--dump DIR]
//
// CORPUS is the corpus folder (its files/ are read); --only keeps the files
// whose path contains TEXT; --dump writes both pictures of each as PPM files.
// The table is Markdown, as docs/rendering.md keeps it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/agreement/AgreementFeatures.h"
#include "bench/agreement/AgreementImages.h"
#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "hostkit/Stream.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads four bytes, highest first: 00 00 01 2C is 300. Past the end it gives 0, so a truncated
// file yields zero lengths and a signature that does not match, which ends the walk in
// RealMergedData.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return at + 4 <= b.size() ? (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
                                    (std::uint32_t(b[at + 2]) << 8) | b[at + 3]
                              : 0;
}

// The hasRealMergedData byte of resource 1057, or nothing when there is none.
std::optional<int> RealMergedData(const Bytes& b) {
    // The 26-byte file header and the first section's length field must be present.
    if (b.size() < 30) return std::nullopt;
    std::size_t at = 26;
    // Steps over the colour mode section, its length field included. A length of 768 leads to 26 +
    // 4 + 768 = 798, where the resource section's length stands.
    at += 4 + std::size_t(U32(b, at));
    if (at + 4 > b.size()) return std::nullopt;
    // The section's stated length is cut to the file's real size, so the walk cannot be led past
    // the data.
    const std::size_t end = std::min(b.size(), at + 4 + std::size_t(U32(b, at)));
    at += 4;
    // Twelve bytes are the least a resource takes: signature, id, empty padded name and size. The
    // check keeps the direct reads of the id and name length in range.
    while (at + 12 <= end && U32(b, at) == 0x3842494D) {
        const unsigned id = (unsigned(b[at + 4]) << 8) | b[at + 5];
        std::size_t p = at + 6;
        // The name is a length byte plus its characters, padded to an even total: 3 characters
        // take 4 bytes, 4 take 6.
        p += (std::size_t(b[p]) + 2) & ~std::size_t{1};
        const std::size_t size = U32(b, p);
        p += 4;
        if (id == 1057 && size >= 5 && p + 5 <= end) return b[p + 4];
        // Data is padded to an even size as well; a size of 5 moves on by 6.
        at = p + ((size + 1) & ~std::size_t{1});
    }
    return std::nullopt;
}

// Holds a parsed document with everything it depends on. env is declared first and so destroyed
// last, after the document that was given pointers to its services.
struct Opened {
    hostkit::Environment env;
    std::shared_ptr<Bytes> bytes;
    hostkit::Stream* stream = nullptr;
    std::unique_ptr<CPS30Document> document;
    std::unique_ptr<DocumentStream> documentStream;
    // The order matters: the document stream only borrows the host stream, so it and the document
    // go before the stream is closed and released.
    ~Opened() {
        documentStream.reset();
        document.reset();
        if (stream) {
            stream->Close();
            stream->Release();
        }
    }
};

// Works on its own copy of the bytes, so the caller's buffer need not outlive the result. The
// services are attached before parsing. A document that does not parse gives null, and what was
// opened is cleaned up by the destructor.
std::unique_ptr<Opened> Open(const Bytes& bytes) {
    auto opened = std::make_unique<Opened>();
    opened->bytes = std::make_shared<Bytes>(bytes);
    opened->stream =
        hostkit::Stream::Create(opened->env.sharedAccounting(), hostkit::MemoryBacking(*opened->bytes, opened->bytes));
    opened->stream->Open(0, 0);
    opened->document = std::make_unique<CPS30Document>(kPSDDialect);
    opened->document->AttachServices(&opened->env.handles(), &opened->env.memory(), &opened->env.host());
    opened->documentStream.reset(new DocumentStream(DocumentStream::Borrowing(opened->stream)));
    if (opened->document->ParseDocument(*opened->documentStream) != kKroOk) return nullptr;
    return opened;
}

// A file that cannot be opened comes back empty, which RealMergedData answers with nothing, so
// main passes over it.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Binary PPM is a short text header followed by packed RGB bytes, the very layout of Picture::rgb.
// Binary mode keeps newline translation from altering the samples.
void WritePpm(const fs::path& path, const agreement::Picture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()));
}

// The first test that holds decides. A picture off by 2 everywhere has 0% of its pixels over the
// limit and is "near", not "exact".
std::string ClassOf(const agreement::Agreement& a) {
    if (a.maxDifference <= 1) return "exact";
    if (a.percentOff <= 2.0) return "near";
    return "differs";
}

// The text is appended to the features cell, such as " (2 skipped)", and is empty when no layer
// was skipped.
std::string Skips(const RenderReport& report) {
    if (report.skippedLayers == 0) return "";
    return " (" + std::to_string(report.skippedLayers) + " skipped)";
}

// One table line. agreement keeps its zeros when no comparison took place, so the verdict has to
// be read before the numbers.
struct Row {
    std::string file, verdict, features;
    agreement::Agreement agreement;
};

// Rounds for display only. ClassOf sees the full value, so 2.004 prints as "2.00" and is still
// "differs".
std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path corpus = PS30_DEFAULT_CORPUS;
    std::string only;
    std::optional<fs::path> dump;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--dump" && i + 1 < argc)
            dump = argv[++i];
        else
            corpus = arg;
    }
    const fs::path files = corpus / "files";
    std::vector<fs::path> paths;
    std::error_code error;
    // With the error_code forms a missing or unreadable folder does not throw; it leaves paths
    // empty and ends in exit code 2 below.
    for (auto it = fs::recursive_directory_iterator(files, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file()) paths.push_back(it->path());
    if (paths.empty()) {
        std::cerr << "render_agreement: no files under " << files.string() << "\n";
        return 2;
    }
    // Directory iteration has no fixed order; sorting keeps the table's rows in the same order
    // between runs.
    std::sort(paths.begin(), paths.end());
    if (dump) fs::create_directories(*dump);

    std::vector<Row> measured, placeholders;
    std::map<std::string, int> counts;
    for (const fs::path& path : paths) {
        // The path relative to files/, with '/' on every platform; --only matches against this
        // text and the dump names are made from it.
        const std::string name = fs::relative(path, files).generic_string();
        if (!only.empty() && name.find(only) == std::string::npos) continue;
        const Bytes bytes = ReadFile(path);
        const std::optional<int> merged = RealMergedData(bytes);
        // Without the 1057 flag it is unknown whether the stored composite is real, so the file
        // appears in neither table.
        if (!merged) continue;
        std::unique_ptr<Opened> opened = Open(bytes);
        if (!opened || opened->document->layerCount <= 0) continue;
        CPS30Document& document = *opened->document;
        DocumentStream& stream = *opened->documentStream;
        Row row;
        row.file = name;
        row.features = agreement::FeaturesOf(document, stream);
        std::string message;
        RenderReport report;
        const agreement::Picture rendered = agreement::RenderedComposite(document, stream, &report, &message);
        row.features += Skips(report);
        agreement::Picture stored;
        if (*merged != 0) {
            stored = agreement::StoredComposite(document, stream, &message);
        } else {
            // The twin that stores a real composite, if the corpus has one.
            std::string twinName = path.filename().string();
            const std::string mark = "_MaximizeCompatibilityOff";
            const std::size_t at = twinName.find(mark);
            if (at != std::string::npos) {
                // "a_MaximizeCompatibilityOff.psb" becomes "a.psb". The loop tries that name as it
                // is and then "a.psd".
                twinName.erase(at, mark.size());
                for (const char* extension : {"", ".psd"}) {
                    fs::path twin = path.parent_path() / twinName;
                    if (*extension) twin.replace_extension(extension);
                    if (!fs::exists(twin)) continue;
                    const Bytes twinBytes = ReadFile(twin);
                    // A twin that is itself a placeholder is no reference; one without the
                    // resource is accepted.
                    if (RealMergedData(twinBytes).value_or(1) == 0) continue;
                    std::unique_ptr<Opened> twinOpened = Open(twinBytes);
                    if (!twinOpened) continue;
                    // The picture owns its samples, so it stays valid after the twin is closed at
                    // the end of this pass.
                    stored = agreement::StoredComposite(*twinOpened->document, *twinOpened->documentStream, &message);
                    row.features += " [twin " + twin.filename().string() + "]";
                    break;
                }
            }
        }
        // A failed render takes precedence; the comparison runs only when both pictures hold
        // samples.
        if (rendered.rgb.empty())
            row.verdict = "fails";
        else if (stored.rgb.empty())
            row.verdict = *merged ? "no stored composite" : "no twin";
        else {
            row.agreement = agreement::Compare(stored, rendered);
            row.verdict = ClassOf(row.agreement);
        }
        // Folders are folded into the file name, so "a/b.psd" is written as "a_b.psd.rendered.ppm"
        // directly in the dump folder. This comes before the skip below, so a damaged file's
        // rendering is still written.
        if (dump && !rendered.rgb.empty()) {
            std::string flat = name;
            std::replace(flat.begin(), flat.end(), '/', '_');
            WritePpm(*dump / (flat + ".rendered.ppm"), rendered);
            if (!stored.rgb.empty()) WritePpm(*dump / (flat + ".stored.ppm"), stored);
        }
        if (*merged && stored.rgb.empty()) {  // a damaged file: nothing stored to judge by
            if (!message.empty()) std::cerr << name << ": " << message << "\n";
            continue;
        }
        // Only files with a real composite of their own enter the counts; results against a twin
        // are listed but left out of the totals.
        if (*merged) {
            ++counts[row.verdict];
            measured.push_back(row);
        } else {
            placeholders.push_back(row);
        }
    }

    std::cout << "| file | class | max diff | % off | features |\n|---|---|---|---|---|\n";
    for (const Row& row : measured)
        std::cout << "| " << row.file << " | " << row.verdict << " | " << row.agreement.maxDifference << " | "
                  << Percent(row.agreement.percentOff) << " | " << row.features << " |\n";
    const int total = int(measured.size());
    // A verdict that never occurred reads as 0, since the map creates the missing entry. With 8
    // exact, 1 near and 1 differing, good is 9 of 10 and the line ends in 90.00%. Failed renders
    // are part of total, so they lower the share.
    const int good = counts["exact"] + counts["near"];
    std::cout << "\n"
              << total << " documents with layers and a real stored composite: " << counts["exact"] << " exact, "
              << counts["near"] << " near, " << counts["differs"] << " differ";
    if (counts["fails"]) std::cout << ", " << counts["fails"] << " fail to render";
    std::cout << " (" << Percent(total ? 100.0 * good / total : 0.0) << "% exact or near).\n";
    std::cout << "\nPlaceholder composites (1057 says no merged data), against a twin's stored composite where there "
                 "is one:\n\n"
              << "| file | class | max diff | % off | features |\n|---|---|---|---|---|\n";
    // Rows marked "no twin" print 0 and 0.00 here, the defaults of a comparison that was not made.
    for (const Row& row : placeholders)
        std::cout << "| " << row.file << " | " << row.verdict << " | " << row.agreement.maxDifference << " | "
                  << Percent(row.agreement.percentOff) << " | " << row.features << " |\n";
    return 0;
}
