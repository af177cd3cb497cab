// psd30: inspect and export Photoshop documents through the PSDAgent module, or
// through any other module file --plugin names (the Photoshop 3.0 one, PS30Agent).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/export/ExportPipeline.h"
#include "cli/platform/Terminal.h"

namespace psd30 {
namespace {

// PS30_VERSION has to be a string literal: the two texts are joined at compile time.
constexpr const char* kVersionText = "psd30 " PS30_VERSION;

// Shown under each command's help, since CLI11 lists the app's own options only in the app's help.
// It is written by hand, so it has to follow AddGlobalOptions when an option is added or changed
// there.
constexpr const char* kGlobalOptionsHelp =
    "Options of every command, before or after its name:\n"
    "  --plugin PATH               Module file to load (default: PSDAgent, beside the tool)\n"
    "  -q,--quiet                  No progress bar, no notes, no list of written files\n"
    "  --version                   The tool's version";

// CommandWordProblem refuses a word that is not listed here before CLI11 sees it, so each
// add_subcommand name in Main needs its entry. The messages in CommandWordProblem spell the names
// out again. Order matters to NearestCommand, which keeps the first of equally near names.
constexpr std::array<std::string_view, 5> kCommands = {"info", "export", "probe", "register", "digest"};

// Options every command takes, accepted before or after the command's name.
void AddGlobalOptions(CLI::App& app, CommonOptions& common) {
    // An optional, so that a missing --plugin stays distinct from any path; ModuleSession::Open
    // searches its default places when it gets an empty one.
    app.add_option("--plugin", common.plugin, "Module file to load (default: PSDAgent, installed or built beside the tool)");
    app.add_flag("-q,--quiet", common.quiet, "No progress bar, no notes, no list of written files");
    app.set_version_flag("--version", kVersionText);
}

// FILE takes any number of values but at least one; a command without a file ends as a usage
// error.
void AddFiles(CLI::App& command, std::vector<std::string>& files, bool& recursive) {
    command.add_option("FILE", files, "Documents; - for standard input; a directory for its *.psd, *.psb and *.pdd files")
        ->required();
    command.add_flag("-r,--recursive", recursive, "With a directory: also the documents in its subdirectories");
}

CLI::Validator TypeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // CLI11 takes an empty string from a validator as acceptance and any other text as the
            // error to show. Main later dereferences ParseTypeRequest on the same text, so this
            // test must not admit what that parser refuses.
            return ParseTypeRequest(text) ? std::string() : "expected auto, native, rgb, rgba, indexed, rgb48 or 0-7";
        },
        "auto|rgb|rgba|indexed|native|rgb48|N");
}

// "the range 5-2 runs backwards (2-5 names those layers)" for the first such range in text.
std::optional<std::string> BackwardsRange(const std::string& text) {
    // The bound includes text.size(), so an empty last item is visited too before start moves past
    // the end. For "0,5-2" the items are "0" at 0 and "5-2" at 2, and the second is reported.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t dash = item.find('-');
        // Only an item with text on both sides of its first dash can run backwards: "7-" is an
        // open range and "-3" is no range at all.
        if (dash == std::string::npos || dash == 0 || dash + 1 == item.size()) continue;
        // Each side goes through the full parser, so it may come back as something other than one
        // number: "all" gives no ranges, and in "5-2-1" the right side "2-1" gives nothing. Such
        // items are left to the validator's general message.
        const std::optional<LayerSelection> first = ParseLayerSelection(item.substr(0, dash));
        const std::optional<LayerSelection> last = ParseLayerSelection(item.substr(dash + 1));
        if (!first || !last || first->ranges.size() != 1 || last->ranges.size() != 1) continue;
        if (last->ranges[0].first < first->ranges[0].first) {
            return "the range " + item + " runs backwards (" + item.substr(dash + 1) + "-" + item.substr(0, dash) +
                   " names those layers)";
        }
    }
    return std::nullopt;
}

CLI::Validator LayersValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            // Main dereferences ParseLayerSelection's result after parsing, which holds because
            // text it cannot read is refused here. The search for a backwards range runs only on
            // text already refused, to give a more exact reason.
            if (ParseLayerSelection(text)) return std::string();
            if (const std::optional<std::string> backwards = BackwardsRange(text)) return *backwards;
            return "expected all, none, or indexes, ranges and layer names such as 0,2-5,7-,name:Sun*";
        },
        "all|none|N,M-K,J-,name:PATTERN");
}

// Levenshtein distance (insert, delete or replace, one each) kept in a single row: before round i,
// row[j] is the distance from the first i - 1 characters of a to the first j of b. Swapped
// neighbours count as two edits, so "exprot" is 2 away from "export".
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's row[j - 1], which the inner loop has already overwritten by
        // the time row[j] needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command a mistyped one was probably meant to be.
std::optional<std::string_view> NearestCommand(std::string_view typed) {
    std::optional<std::string_view> nearest;
    std::size_t best = 3;  // more than two edits away is no suggestion
    for (const std::string_view command : kCommands) {
        // A word that begins a command's name counts as one edit however much is missing: "reg" is
        // five letters short of "register" and still suggests it.
        const std::size_t distance = command.starts_with(typed) ? 1 : EditDistance(typed, command);
        // Strictly less, so the earlier entry of kCommands wins a tie, and nearest stays empty
        // when no name is close enough.
        if (distance < best) {
            best = distance;
            nearest = command;
        }
    }
    return nearest;
}

// Before CLI11 parses: the command word must be one of ours, with words for
// a mistyped or missing one. Nothing when it is fine.
std::optional<std::string> CommandWordProblem(int argc, char** argv) {
    // Only the first word that is neither an option nor --plugin's value is judged; files and
    // options after the command are not looked at. In "--plugin x.so exprot a.psd", x.so is
    // stepped over and exprot is reported, with export as the suggestion.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Matches the two-word form only; "--plugin=PATH" is a single word and is passed over by
        // the test for a leading dash below.
        if (word == "--plugin") {
            ++i;  // its value
            continue;
        }
        // Help and version need no command, so they go straight on to CLI11, which answers them in
        // parse.
        if (word == "--help" || word == "-h" || word == "--version") return std::nullopt;
        // Unknown options are passed over as well and left for CLI11 to judge.
        if (word.starts_with("-")) continue;
        if (std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end()) return std::nullopt;
        std::string problem = "unknown command '" + std::string(word) + "'";
        if (const std::optional<std::string_view> nearest = NearestCommand(word)) {
            problem += " (did you mean " + std::string(*nearest) + "?)";
        } else {
            problem += "; the commands are info, export, probe, register and digest";
        }
        return problem;
    }
    // Reached with no arguments, with options only, or when --plugin took the last word as its
    // value, as in "psd30 --plugin export".
    return "a command is required: info, export, probe, register or digest (psd30 --help tells more)";
}

constexpr std::string_view kNamePrefix = "name:";

// Where the --layers item that begins at start ends: at the next comma that no backslash escapes.
std::size_t ItemEnd(const std::string& text, std::size_t start) {
    for (std::size_t at = start; at < text.size(); ++at) {
        // A backslash takes the next character with it, whatever that is. In "name:A\,B,3" the
        // comma at 7 is skipped and the item ends at 9. A backslash at the very end steps past the
        // text, and the result is its size.
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == ',') {
            return at;
        }
    }
    return text.size();
}

}  // namespace

std::optional<LayerSelection> ParseLayerSelection(const std::string& text) {
    // The words all and none count only as the whole text; inside a list, as in "0,all", they fail
    // as numbers. Here all sets the flag and has no ranges, while none has neither.
    if (text == "all") return LayerSelection{true, {}};
    if (text == "none") return LayerSelection{false, {}};
    // from_chars skips no spaces and takes no plus sign, and the comparison of end refuses
    // trailing text, so "+3" and "3x" both fail. It does take a minus, hence the test for values
    // below zero. A number too large for 32 signed bits comes back as an error.
    const auto number = [](std::string_view digits) -> std::optional<std::int32_t> {
        std::int32_t value = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
        return value;
    };
    LayerSelection selection{false, {}};
    std::size_t start = 0;
    // Runs once more when start equals the size, so an empty item is judged and not dropped: "",
    // "3," and "3,,4" all reach number without digits and are refused.
    while (start <= text.size()) {
        const std::size_t comma = ItemEnd(text, start);
        const std::string_view item = std::string_view(text).substr(start, comma - start);
        // Names are taken out first because a pattern may hold a dash, at which the range code
        // below would split it.
        if (item.starts_with(kNamePrefix)) {
            if (item.size() == kNamePrefix.size()) return std::nullopt;
            // Stored as a range from 0 with no end, plus the pattern. ItemEnd only finds where the
            // item stops and removes nothing, so the pattern still holds its backslashes.
            selection.ranges.push_back(LayerRange{0, std::nullopt, std::string(item.substr(kNamePrefix.size()))});
            start = comma + 1;
            continue;
        }
        const std::size_t dash = item.find('-');
        const std::optional<std::int32_t> first = number(item.substr(0, dash));
        if (!first) return std::nullopt;
        // Starts as a single layer, with last equal to first; only a dash changes last. "3" gives
        // 3 to 3, "2-5" gives 2 to 5, and "7-" clears last, which leaves the range open.
        LayerRange range{*first, first, std::nullopt};
        if (dash != std::string_view::npos) {
            const std::string_view rest = item.substr(dash + 1);
            range.last = rest.empty() ? std::nullopt : number(rest);
            // Testing rest tells the two kinds of empty last apart: an open end is allowed, an
            // unreadable one such as "2-x" is not. "3-3" passes and "5-2" fails.
            if (!rest.empty() && (!range.last || *range.last < *first)) return std::nullopt;
        }
        selection.ranges.push_back(range);
        start = comma + 1;
    }
    return selection;
}

int Main(int argc, char** argv) {
    CLI::App app{"Inspect and export Photoshop documents through the PSDAgent module (--plugin names another).", "psd30"};
    // File paths may begin with a slash (Wine, MSYS): never read them as /options.
    app.allow_windows_style_options(false);
    // Exactly one command, which lets the dispatch at the end take export for granted once the
    // other four are ruled out.
    app.require_subcommand(1, 1);
    if (const std::optional<std::string> problem = CommandWordProblem(argc, argv)) {
        ReportError(*problem);
        return kExitUsage;
    }

    // CLI11 keeps references to these locals and writes through them while parsing, so they have
    // to stay alive until parse returns.
    CommonOptions common;
    AddGlobalOptions(app, common);
    InfoOptions info;
    ExportOptions exporting;
    DigestOptions digest;
    ProbeOptions probe;
    RegisterOptions registering;
    // These stay text until parsing is over and are converted just before the command runs. The
    // validators see only what the user typed, so each default must itself be text that the
    // parsers accept.
    std::string exportType = "auto";
    std::string digestType = "auto";
    std::string layers = "all";
    std::string hidden = "none";
    // Falls back to pam when PNG is not available. capture_default_str copies the value for the
    // help text, so it has to be settled before the option is added.
    std::string format = ImageFormatAvailable(ImageFormat::Png) ? "png" : "pam";
    bool noComposite = false;

    CLI::App* infoCommand = app.add_subcommand("info", "Describe each file: size, mode, guides and a table of layers");
    AddFiles(*infoCommand, info.files, info.recursive);
    infoCommand->add_flag("--json", info.json, "One JSON document (an array of files) with every property value");

    CLI::App* exportCommand =
        app.add_subcommand("export", "Write DIR/<document stem>/composite.png, layer-NNN.png and layers.json for each document");
    AddFiles(*exportCommand, exporting.files, exporting.recursive);
    exportCommand
        ->add_option("-o,--output", exporting.outputDirectory,
                     "Output directory; - for one image to standard output. Each document writes in DIR/<its "
                     "stem>; documents whose stems are the same write in DIR/<their path below the folder "
                     "holding them all> (a/src.psd, b/src.psd: DIR/a/src, DIR/b/src), twins in one folder in "
                     "DIR/<file name> (DIR/name.psd, DIR/name.psb)")
        ->capture_default_str();
    exportCommand
        ->add_option("--layers", layers,
                     "Layers to write: all, none, or a comma list of indexes (3), ranges (2-5, 7-) and layer names "
                     "or shell patterns (name:Sun, 'name:Sun*', 'name:[AB]?'; \\, for a comma in a name)")
        ->check(LayersValidator())
        ->capture_default_str();
    exportCommand->add_flag("--no-composite", noComposite, "Do not write the composite image");
    // Kept in a variable so that --hide can name it as a requirement: --hide without --render ends
    // as a usage error.
    CLI::Option* renderFlag = exportCommand->add_flag(
        "--render", exporting.render,
        "Write the composite rendered from the layers, also where the file stores a real one (PSDAgent "
        "renders a placeholder composite without being asked)");
    exportCommand
        ->add_option("--hide", hidden,
                     "With --render: layers to leave out of the rendering, as --layers names them (3,5, "
                     "'name:Sun*')")
        ->check(LayersValidator())
        ->needs(renderFlag);
    exportCommand
        ->add_option("--type", exportType,
                     "Pixel type to ask the module for among those it offers each image: auto, the first of 6 "
                     "(rgb48), 1 (rgba), 0 (rgb), 2 (indexed) offered, else the first; native, the first the "
                     "module offers, its own preference (which may be 4, CMYK, that only --format pam holds); "
                     "rgb, rgba, indexed, rgb48 or a code 0-7: that type, an image that does not offer it failing")
        ->check(TypeValidator())
        ->capture_default_str();
    // IsMember admits these two spellings only, which is why the conversion after parsing can
    // treat whatever is not pam as PNG.
    exportCommand->add_option("--format", format, "File format")->check(CLI::IsMember({"png", "pam"}))->capture_default_str();
    exportCommand
        ->add_option("--level", exporting.level,
                     "PNG compression level. On a photograph, per core, and the size against the pixels:\n"
                     "0    stored: 580 MB/s, 100%\n"
                     "1    run-length matching (the tool's own): 520 MB/s, 33.2%\n"
                     "2-3  ISA-L 1, 3: 190, 165 MB/s, 32.4%, 32.3% (its bytes may vary from run to run, never its pixels)\n"
                     "4-6  libdeflate 4, 6, 7: 82, 53, 34 MB/s, 34.5%, 33.4%, 33.0%\n"
                     "7-9  libdeflate 9, 10, 12: 11, 7.6, 5.6 MB/s, 32.2%, 30.3%, 29.8%\n"
                     "On flat graphics 1 is the largest: 2 is 6% smaller, 3 8%, 4 14%, 9 24%")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    // The help text states this machine's default, so DefaultJobs is called while the options are
    // set up, even when another command is asked for.
    exportCommand->add_option("-j,--jobs", exporting.jobs,
                              "Threads (0: the machine's " + std::to_string(DefaultJobs()) +
                                  " cores): up to jobs images decode at once, one a thread, while PNG bands compress "
                                  "on jobs threads. Memory grows with jobs and the rows' width, not with the images' "
                                  "height: each decoding thread holds what the module holds for one transfer (a band "
                                  "of rows from a module that delivers them as it decodes; from one that decodes "
                                  "whole images, the image: those decode at once while they hold at most 512 MiB "
                                  "together, a larger one alone), under 1 MiB of the file around each stream it reads "
                                  "(a layer's channels are several) and the PNG band it fills; at most jobs + 2 "
                                  "bands, never more than 8, of about 2 MiB (one row, where a row is longer) wait, "
                                  "compress or wait to be written, of every image together")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    exportCommand->add_flag("-f,--force", exporting.force,
                            "Replace the outputs of an earlier export of the same document (as a set: its leftovers go)");
    exportCommand->add_flag("--canvas", exporting.canvas,
                            "Write each layer at the document's size, its pixels at their place, transparent elsewhere");
    exportCommand->add_flag("--names", exporting.names, "Name layer files after the layers (made safe and unique)");
    exportCommand->add_flag("--html", exporting.html,
                            "Also write index.html: the layers placed on the canvas, each to show or hide, and the composite");
    exportCommand->add_flag("--timings", exporting.timings,
                            "Tell on standard error how the time divided between the module and the file encoding");

    CLI::App* probeCommand = app.add_subcommand("probe", "What info would make of each document, and whose rules decided");
    AddFiles(*probeCommand, probe.files, probe.recursive);

    CLI::App* registerCommand = app.add_subcommand("register", "Show the registration entries the module writes");
    registerCommand->add_flag("--json", registering.json, "As JSON");

    CLI::App* digestCommand =
        app.add_subcommand("digest", "One tab-separated line per image: result, format and SHA-256 of palette and rows");
    AddFiles(*digestCommand, digest.files, digest.recursive);
    digestCommand->add_option("--type", digestType, "Pixel type to ask for")->check(TypeValidator())->capture_default_str();

    for (CLI::App* command : {infoCommand, exportCommand, probeCommand, registerCommand, digestCommand}) {
        // An option the command does not know is handed up to the app, which owns --plugin and
        // --quiet; without this, "psd30 info a.psd -q" would be refused.
        command->fallthrough();  // global options after the command's name
        command->footer(kGlobalOptionsHelp);
    }
    // Gives CLI11's own errors the same "psd30: " prefix that the tool's other messages carry.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return "psd30: " + CLI::FailureMessage::simple(failed, error);
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version arrive here too, as exceptions whose exit code is 0. exit prints
        // their text or the error, and CLI11's various failure codes are folded into the one usage
        // status.
        const int code = app.exit(error);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    if (infoCommand->parsed()) return RunInfo(info, common);
    if (probeCommand->parsed()) return RunProbe(probe, common);
    if (registerCommand->parsed()) return RunRegister(registering, common);
    if (digestCommand->parsed()) {
        // Dereferenced without a test because the text is either the default or has passed
        // TypeValidator.
        digest.type = *ParseTypeRequest(digestType);
        return RunDigest(digest, common);
    }
    exporting.type = *ParseTypeRequest(exportType);
    // One image goes to standard output: unless layers are named, the composite.
    if (exporting.outputDirectory == "-" && exportCommand->count("--layers") == 0) layers = "none";
    exporting.layers = *ParseLayerSelection(layers);
    exporting.hidden = *ParseLayerSelection(hidden);
    exporting.composite = !noComposite;
    exporting.format = format == "pam" ? ImageFormat::Pam : ImageFormat::Png;
    // --quiet is parsed into common; the field in ExportOptions is bound to no option and has to
    // be filled from there.
    exporting.quiet = common.quiet;
    return RunExport(exporting, common);
}

}  // namespace psd30

int main(int argc, char** argv) {
    // Comes first, before a command can write image bytes to standard output under "-o -".
    psd30::UseBinaryStandardOutput();
    try {
        return psd30::Main(argc, argv);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, so that the user reads plain words and
        // not the library's own text for it.
        psd30::ReportError("out of memory");
    } catch (const std::exception& error) {
        psd30::ReportError(error.what());
    }
    // Only the two handlers lead here, so an exception that escapes a command gives status 1,
    // distinct from the usage status 2.
    return psd30::kExitSomeFailed;
}
