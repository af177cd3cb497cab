// The progress bar of export, forced on (PSD30_PROGRESS=always draws it at every
// row, whatever standard error is): it rises with the rows from the first one,
// keeps to one row of the terminal, and no bar line stays between the files and
// messages, which come in document order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "tests/cli/ToolRunner.h"
#include "tests/support/PsdBuilder.h"

namespace {

using clitest::ScratchFolder;

// The lines a terminal shows for this output: a carriage return goes back to
// the line's start, ESC [ K erases to its end.
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        std::string& line = lines.back();
        if (output[i] == '\r') {
            column = 0;
        } else if (output[i] == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (output.compare(i, 3, "\033[K") == 0) {
            line.resize(std::min(column, line.size()));
            i += 2;
        } else if (column < line.size()) {
            line[column++] = output[i];
        } else {
            line += output[i];
            ++column;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

struct Drawn {
    int percent;
    int images;
    std::size_t length;
};

// Every bar drawn, in order.
std::vector<Drawn> BarsDrawn(const std::string& output) {
    static const std::regex bar(R"(\r\x1b\[K(\[[#.]+\] +([0-9]+)%  ([0-9]+)/[0-9]+ images[^\r\n]*))");
    std::vector<Drawn> drawn;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), bar); it != std::sregex_iterator(); ++it) {
        drawn.push_back({std::stoi((*it)[2]), std::stoi((*it)[3]), static_cast<std::size_t>((*it)[1].length())});
    }
    return drawn;
}

psdtest::Document Tall(int layers) {
    const auto plane = [](std::uint32_t seed) {
        return psdtest::FromFunction(48, 400, 8, [seed](std::int32_t x, std::int32_t y) {
            return static_cast<std::uint32_t>(x * 5 + y * 3) + seed;
        });
    };
    psdtest::Document doc = psdtest::CompositeDocument(psdtest::kRGB, {plane(1), plane(2), plane(3)});
    for (int i = 0; i < layers; ++i) {
        doc.layers.layers.push_back(psdtest::MakeLayer(0, 0, 400, 48, {{0, plane(4)}, {1, plane(5)}, {2, plane(6)}}));
    }
    return doc;
}

TEST(Progress, TheBarRisesWithTheRowsAndLeavesNoLineBehind) {
    ScratchFolder folder;
    const std::string a = folder.Write("a.psd", Tall(3).Build());
    const std::string b = folder.Write("b.psd", Tall(1).Build());
    const std::string c = folder.Write("c.psd", Tall(3).Build());
    const std::filesystem::path out = folder / "out";
    const std::string command = "env PSD30_PROGRESS=always COLUMNS=60 '" PSD30_TOOL_PATH "' export --plugin '" PS30_MODULE_PATH
                                "' '" + a + "' '" + b + "' '" + c + "' -o '" + out.string() +
                                "' --layers 0,2 --jobs 2 > '" + (folder / "terminal").string() + "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);  // b has no layer 2
    const std::string terminal = clitest::ReadText(folder / "terminal");

    std::vector<std::string> expected;
    for (const std::string document : {"a", "b", "c"}) {
        if (document == "b") expected.push_back("psd30: " + b + ": layer 2 does not exist (the document has 1 layer)");
        for (const std::string file : {"composite.png", "layer-000.png", "layer-002.png", "layers.json"}) {
            if (document == "b" && file == "layer-002.png") continue;
            expected.push_back((out / document / file).string());
        }
    }
    expected.push_back("psd30: 3 documents (1 failed), 8 images written");
    EXPECT_EQ(Screen(terminal), expected);

    const std::vector<Drawn> drawn = BarsDrawn(terminal);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.images == 0 && d.percent > 0; }))
        << "no progress within the first image";
    EXPECT_EQ(drawn.back().percent, 100);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_LT(drawn[i].length, 60u) << "bar " << i << " wraps";
        if (i > 0) {
            EXPECT_GE(drawn[i].percent, drawn[i - 1].percent) << "bar " << i;
        }
    }
}

}  // namespace
