// psd30: inspect and export Photoshop documents through the PSDAgent module, or
// through any other module file --plugin names (the Photoshop 3.0 one, PS30Agent).
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/ExportPipeline.h"
#include "cli/Messages.h"
#include "cli/Options.h"
#include "cli/Terminal.h"

namespace psd30 {
namespace {

constexpr const char* kVersionText = "psd30 " PS30_VERSION;

void AddCommonOptions(CLI::App& command, CommonOptions& common) {
    command.add_option("--plugin", common.plugin,
                       "Module file to load (default: PSDAgent, installed or built beside the tool)");
    command.add_flag("-q,--quiet", common.quiet, "No progress bar, no notes, no list of written files");
    command.set_version_flag("--version", kVersionText);
}

void AddFiles(CLI::App& command, std::vector<std::string>& files) {
    command.add_option("FILE", files, "Photoshop 3.0 documents")->required();
}

CLI::Validator TypeValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return ParseTypeRequest(text) ? std::string() : "expected auto, native, rgb, rgba, indexed, rgb48 or 0-7";
        },
        "auto|rgb|rgba|indexed|native|rgb48|N");
}

CLI::Validator LayersValidator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return ParseLayerSelection(text) ? std::string() : "expected all, none or layer indexes N,M,...";
        },
        "all|none|N,M,...");
}

}  // namespace

std::optional<LayerSelection> ParseLayerSelection(const std::string& text) {
    if (text == "all") return LayerSelection{true, {}};
    if (text == "none") return LayerSelection{false, {}};
    LayerSelection selection{false, {}};
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::int32_t index = -1;
        const char* first = text.data() + start;
        const char* last = text.data() + comma;
        const auto [end, error] = std::from_chars(first, last, index);
        if (first == last || error != std::errc() || end != last || index < 0) return std::nullopt;
        selection.indexes.push_back(index);
        start = comma + 1;
    }
    return selection;
}

int Main(int argc, char** argv) {
    CLI::App app{"Inspect and export Photoshop documents through the PSDAgent module (--plugin names another).", "psd30"};
    // File paths may begin with a slash (Wine, MSYS): never read them as /options.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", kVersionText);
    app.require_subcommand(1, 1);

    CommonOptions common;
    InfoOptions info;
    ExportOptions exporting;
    DigestOptions digest;
    ProbeOptions probe;
    RegisterOptions registering;
    std::string exportType = "auto";
    std::string digestType = "auto";
    std::string layers = "all";
    std::string format = ImageFormatAvailable(ImageFormat::Png) ? "png" : "pam";
    bool noComposite = false;

    CLI::App* infoCommand = app.add_subcommand("info", "Describe each file: size, mode, guides and a table of layers");
    AddCommonOptions(*infoCommand, common);
    AddFiles(*infoCommand, info.files);
    infoCommand->add_flag("--json", info.json, "One JSON document (an array of files) with every property value");

    CLI::App* exportCommand =
        app.add_subcommand("export", "Write DIR/<file stem>/composite.png and layer-NNN.png for each file");
    AddCommonOptions(*exportCommand, common);
    AddFiles(*exportCommand, exporting.files);
    exportCommand->add_option("-o,--output", exporting.outputFolder, "Output folder")->capture_default_str();
    exportCommand->add_option("--layers", layers, "Layers to write")->check(LayersValidator())->capture_default_str();
    exportCommand->add_flag("--no-composite", noComposite, "Do not write the composite image");
    exportCommand->add_option("--type", exportType, "Pixel type to ask for (auto: the first of 6, 1, 0, 2 offered)")
        ->check(TypeValidator())
        ->capture_default_str();
    exportCommand->add_option("--format", format, "File format")->check(CLI::IsMember({"png", "pam"}))->capture_default_str();
    exportCommand
        ->add_option("--level", exporting.level,
                     "PNG compression level: 0 stores; 1, the fastest, is zlib's run-length matching (on "
                     "photographs as small as 6 or 7, on flat graphics larger than 2); 2-9 are libdeflate's "
                     "levels 2, 3, 4, 6, 7, 9, 10, 12 (where the build has no libdeflate, zlib's 2-9)")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    exportCommand->add_option("-j,--jobs", exporting.jobs,
                              "PNG encoding threads (0: the machine's " + std::to_string(DefaultJobs()) +
                                  " cores). Memory stays bounded: besides the image being decoded, at most "
                                  "2 x jobs + 2 finished images, holding at most 256 MiB of pixels between "
                                  "them (a larger image alone), wait to be compressed and written")
        ->check(CLI::Range(0, 1024))
        ->capture_default_str();
    exportCommand->add_flag("-f,--force", exporting.force, "Overwrite existing files");
    exportCommand->add_flag("--timings", exporting.timings,
                            "Tell on standard error how the time divided between the module and the file encoding");

    CLI::App* probeCommand = app.add_subcommand("probe", "Tell for each file whether it is a Photoshop 3.0 file");
    AddCommonOptions(*probeCommand, common);
    AddFiles(*probeCommand, probe.files);

    CLI::App* registerCommand = app.add_subcommand("register", "Show the registration entries the module writes");
    AddCommonOptions(*registerCommand, common);
    registerCommand->add_flag("--json", registering.json, "As JSON");

    CLI::App* digestCommand =
        app.add_subcommand("digest", "One tab-separated line per image: result, format and SHA-256 of palette and rows");
    AddCommonOptions(*digestCommand, common);
    AddFiles(*digestCommand, digest.files);
    digestCommand->add_option("--type", digestType, "Pixel type to ask for")->check(TypeValidator())->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    if (infoCommand->parsed()) return RunInfo(info, common);
    if (probeCommand->parsed()) return RunProbe(probe, common);
    if (registerCommand->parsed()) return RunRegister(registering, common);
    if (digestCommand->parsed()) {
        digest.type = *ParseTypeRequest(digestType);
        return RunDigest(digest, common);
    }
    exporting.type = *ParseTypeRequest(exportType);
    exporting.layers = *ParseLayerSelection(layers);
    exporting.composite = !noComposite;
    exporting.format = format == "pam" ? ImageFormat::Pam : ImageFormat::Png;
    exporting.quiet = common.quiet;
    return RunExport(exporting, common);
}

}  // namespace psd30

int main(int argc, char** argv) {
    psd30::UseBinaryStandardOutput();
    try {
        return psd30::Main(argc, argv);
    } catch (const std::bad_alloc&) {
        psd30::ReportError("out of memory");
    } catch (const std::exception& error) {
        psd30::ReportError(error.what());
    }
    return psd30::kExitSomeFailed;
}
