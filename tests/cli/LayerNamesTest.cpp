// Layer names as people read them: the Unicode name where the module gives
// one, Pascal names in the platform's legacy encoding (Mac Roman where there
// is none), file names (--names) that keep the letters of every script, and
// layers chosen by name (--layers name:PATTERN).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::Contains;
using clitest::RunTool;
using clitest::ScratchFolder;

// "レイヤー 0" in Shift JIS, as a Japanese system writes the Pascal name.
const std::string kShiftJisLayer0 = "\x83\x8C\x83\x43\x83\x84\x81\x5B 0";

struct NamedLayer {
    std::string pascal;                 // the record's name bytes
    std::optional<std::string> unicode; // a 'luni' block's name
};

psdtest::Document WithLayers(const std::vector<NamedLayer>& names) {
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Fill(2, 2, 1)});
    for (const NamedLayer& name : names) {
        psdtest::Layer layer = psdtest::MakeLayer(0, 0, 2, 2, {{0, psdtest::Fill(2, 2, 9)}});
        layer.name = name.pascal;
        if (name.unicode) layer.info.push_back(psdtest::UnicodeNameBlock(*name.unicode));
        doc.layers.layers.push_back(layer);
    }
    return doc;
}

nlohmann::json InfoJson(const clitest::ToolRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out)["documents"][0];
}

// The Unicode name property is UTF-8: JSON shows it as such, and text info shows it instead of the Pascal bytes.
TEST(LayerNames, TheUnicodeNameIsShownAsUtf8) {
    ScratchFolder folder;
    const std::string file =
        folder.Write("names.psd", WithLayers({{"UnicodeName", "UnicodeNameäää"}, {kShiftJisLayer0, "レイヤー 0"}}).Build());
    const nlohmann::json document = InfoJson(RunTool({"info", "--plugin", PSD_MODULE_PATH, "--json", file}));
    ASSERT_EQ(document["layers"].size(), 2u);
    EXPECT_EQ(document["layers"][0]["name"], "UnicodeNameäää");
    int unicodeProperties = 0;
    for (const nlohmann::json& property : document["layers"][0]["properties"]) {
        const std::string key = property["key"];
        if (key.size() >= 11 && key.ends_with("nicodeName")) {
            EXPECT_EQ(property["value"], "UnicodeNameäää") << key;
            ++unicodeProperties;
        }
    }
    EXPECT_EQ(unicodeProperties, 1);
    EXPECT_EQ(document["layers"][1]["name"], "レイヤー 0");

    const clitest::ToolRun text = RunTool({"info", "--plugin", PSD_MODULE_PATH, file});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_PRED2(Contains, text.out, "UnicodeNameäää");
    EXPECT_PRED2(Contains, text.out, "レイヤー 0");
    EXPECT_FALSE(Contains(text.out, "ÉåÉCÉÑÅ[")) << text.out;
}

#ifndef _WIN32
// Pascal names: the locale's legacy character set where it has one (or the one
// PSD30_NAME_ENCODING names), Mac Roman where it has none.
TEST(LayerNames, PascalNamesReadInTheLegacyEncoding) {
    ScratchFolder folder;
    const std::string file = folder.Write("pascal.psd", WithLayers({{kShiftJisLayer0, {}}, {"Caf\x8E", {}}}).Build());
    const nlohmann::json plain = InfoJson(
        clitest::RunToolWithEnvironment({"-u", "PSD30_NAME_ENCODING", "LC_ALL=C.UTF-8"}, {"info", "--json", file}));
    EXPECT_EQ(plain["layers"][0]["name"], "ÉåÉCÉÑÅ[ 0");
    EXPECT_EQ(plain["layers"][1]["name"], "Café");
    const nlohmann::json named = InfoJson(
        clitest::RunToolWithEnvironment({"PSD30_NAME_ENCODING=SHIFT_JIS", "LC_ALL=C.UTF-8"}, {"info", "--json", file}));
    EXPECT_EQ(named["layers"][0]["name"], "レイヤー 0");
    EXPECT_EQ(named["layers"][1]["name"], "Café");  // not Shift JIS: Mac Roman

    // A Japanese locale of the legacy character set (the tool reads its name, not its files).
    const nlohmann::json japanese = InfoJson(clitest::RunToolWithEnvironment(
        {"-u", "PSD30_NAME_ENCODING", "LC_ALL=", "LC_CTYPE=ja_JP.SJIS"}, {"info", "--json", file}));
    EXPECT_EQ(japanese["layers"][0]["name"], "レイヤー 0");
    EXPECT_EQ(japanese["layers"][0]["nameBytes"], "838c83438384815b2030");
}
#endif

// --names keeps every script's letters and drops only what no file name may hold.
TEST(LayerNames, FileNamesKeepTheLettersOfEveryScript) {
    ScratchFolder folder;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"レイヤー 0", "レイヤー_0.pam"},   {"표준", "표준.pam"},          {"Café sign", "Café_sign.pam"},
        {"Ärger", "Ärger.pam"},             {"ärger", "ärger-2.pam"},      {"a\u202Eb\tc", "a_b_c.pam"},
        {"end. .", "end.pam"},              {"con.txt", "layer-007.pam"},  {"..", "layer-008.pam"},
        {"雲/\u3000山", "雲_山.pam"},
    };
    std::vector<NamedLayer> layers;
    for (const auto& [name, file] : cases) layers.push_back({"x", name});
    const std::string file = folder.Write("scripts.psd", WithLayers(layers).Build());
    const clitest::ToolRun run = RunTool({"export", "--plugin", PSD_MODULE_PATH, file, "-o", folder.path().string(),
                                         "--names", "--format", "pam", "--no-composite"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(clitest::ReadText(folder / "scripts" / "layers.json"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(json["layers"][i]["file"], cases[i].second) << cases[i].first;
        const std::string& name = cases[i].second;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "scripts" / std::u8string(name.begin(), name.end()))) << name;
    }
}

// --layers name:PATTERN, beside indexes and ranges: the layers in the order the list names them.
TEST(LayerNames, LayersChosenByNameAndPattern) {
    ScratchFolder folder;
    const std::vector<std::string> names = {"Sun", "Sunset", "sun", "Moon", "レイヤー 0", "a,b", "[x]"};
    std::vector<NamedLayer> layers;
    for (const std::string& name : names) layers.push_back({"x", name});
    const std::string file = folder.Write("sky.psd", WithLayers(layers).Build());
    struct Case {
        std::string selection;
        std::vector<int> layers;
    };
    const std::vector<Case> cases = {
        {"name:Sun*", {0, 1}},       {"name:Sun", {0}},          {"2,name:Moon,0-1", {2, 3, 0, 1}},
        {"name:???? 0", {4}},        {"name:a\\,b", {5}},        {"name:\\[x]", {6}},
        {"name:[!S]*", {2, 3, 4, 5, 6}}, {"name:[a-z]*,name:*n", {2, 5, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const std::filesystem::path out = folder / "out";
        std::filesystem::remove_all(out);
        const clitest::ToolRun run = RunTool({"export", "--plugin", PSD_MODULE_PATH, file, "-o", out.string(),
                                             "--layers", c.selection, "--no-composite", "--format", "pam"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string expected;
        for (const int index : c.layers) expected += (out / "sky" / ("layer-00" + std::to_string(index) + ".pam")).string() + "\n";
        EXPECT_EQ(run.out, expected + (out / "sky" / "layers.json").string() + "\n");
    }
}

// A pattern no layer matches is an error that names it; the layers the rest of the list names are written.
TEST(LayerNames, AnUnmatchedPatternIsNamed) {
    ScratchFolder folder;
    const std::string file = folder.Write("sky.psd", WithLayers({{"Sun", {}}, {"Moon", {}}}).Build());
    const clitest::ToolRun run = RunTool({"export", file, "-o", folder.path().string(), "--layers", "name:Star*,1",
                                         "--no-composite", "--format", "pam"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "psd30: " + file + ": no layer is named like name:Star*\n");
    EXPECT_TRUE(std::filesystem::exists(folder / "sky" / "layer-001.pam"));
    EXPECT_EQ(RunTool({"export", file, "-o", folder.path().string(), "--layers", "0,name:"}).status, 2);
}

}  // namespace
