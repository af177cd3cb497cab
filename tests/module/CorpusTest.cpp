// Real documents written by other programs, imported through the loaded module:
// for every file of the corpus the digest lines (the format of `psd30 digest`:
// result, the format SetFormat received, SHA-256 of the palette and of the
// delivered rows, under the default receptor choice) must equal expected.tsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "tests/module/SweepHarness.h"

#ifdef PS30_HAVE_CRYPTO
#include <openssl/evp.h>
#endif

namespace {

const std::filesystem::path kCorpus = PS30_CORPUS_DIR;

struct CorpusFile {
    std::string path;                    // relative to files/
    std::vector<std::string> expected;   // its lines of expected.tsv, in order
};

void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.path; }

std::vector<CorpusFile> ReadExpectations() {
    std::vector<CorpusFile> files;
    std::ifstream tsv(kCorpus / "expected.tsv");
    std::string line;
    while (std::getline(tsv, line)) {
        if (line.empty()) continue;
        const std::string path = line.substr(0, line.find('\t'));
        if (files.empty() || files.back().path != path) files.push_back({path, {}});
        files.back().expected.push_back(line);
    }
    return files;
}

#ifdef PS30_HAVE_CRYPTO

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
    void Update(const void* bytes, std::size_t size) { EVP_DigestUpdate(context_.get(), bytes, size); }
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &length);
        std::string hex;
        char pair[3];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            hex += pair;
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

std::string ResultField(KroResult result) {
    if (const char* name = KroResultName(result)) return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(result));
    return hex;
}

// Palette entries as 8-byte records: flags, red, green, blue, 16-bit little-endian each.
std::string PaletteField(const KroPixelFormat& format) {
    const std::int32_t count = std::clamp<std::int32_t>(format.paletteCount, 0, kKroPaletteCapacity);
    if (count == 0) return "-";
    Sha256 hash;
    for (std::int32_t i = 0; i < count; ++i) {
        const KroColorEntry& e = format.palette[i];
        const std::uint16_t fields[4] = {e.flags, e.red, e.green, e.blue};
        std::uint8_t record[8];
        for (int f = 0; f < 4; ++f) {
            record[2 * f] = static_cast<std::uint8_t>(fields[f] & 0xFF);
            record[2 * f + 1] = static_cast<std::uint8_t>(fields[f] >> 8);
        }
        hash.Update(record, sizeof record);
    }
    return hash.Hex();
}

std::string Dashes() {
    std::string dashes;
    for (int i = 0; i < 9; ++i) dashes += "\t-";
    return dashes;
}

std::vector<std::string> DigestLines(const std::string& relative) {
    hostkit::Environment environment(sweep::SweepModule());
    std::map<std::int32_t, std::unique_ptr<Sha256>> rowHashes;
    hostkit::ImportOptions options;
    options.probe = false;
    options.storeRows = false;
    options.prepareReceptor = [&](hostkit::RecordingReceptor& receptor, std::int32_t id) {
        Sha256* hash = (rowHashes[id] = std::make_unique<Sha256>()).get();
        receptor.SetRowSink([hash](std::int32_t, const std::uint8_t* bytes, std::int32_t rowBytes) {
            if (bytes && rowBytes > 0) hash->Update(bytes, static_cast<std::size_t>(rowBytes));
        });
    };
    const hostkit::ImportResult result =
        hostkit::ImportFile(environment, (kCorpus / "files" / relative).string(), options);

    std::vector<std::string> lines;
    if (result.createResult != kKroOk || result.attachResult != kKroOk) {
        const KroResult failure = result.createResult != kKroOk ? result.createResult : result.attachResult;
        lines.push_back(relative + "\tdocument\t" + ResultField(failure) + Dashes());
    }
    for (const hostkit::ImportedImage& image : result.images) {
        std::ostringstream line;
        line << relative << '\t' << (image.id < 0 ? "composite" : "layer:" + std::to_string(image.id)) << '\t';
        const KroResult outcome = image.selectResult != kKroOk ? image.selectResult : image.result;
        if (outcome != kKroOk || !image.format) {
            line << ResultField(outcome) << Dashes();
        } else {
            const KroPixelFormat& f = *image.format;
            line << "0\t" << f.pixelType << '\t' << f.width << '\t' << f.height << '\t' << f.rowBytes << '\t'
                 << f.componentsPerPixel << '\t' << f.bitsPerComponent << '\t' << f.paletteCount << '\t'
                 << PaletteField(f) << '\t' << rowHashes[image.id]->Hex();
        }
        lines.push_back(line.str());
    }
    EXPECT_EQ(environment.LeakReport(), "") << relative;
    return lines;
}

#endif  // PS30_HAVE_CRYPTO

class Corpus : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, DigestLinesMatchExpected) {
#ifndef PS30_HAVE_CRYPTO
    GTEST_SKIP() << "built without libcrypto: no SHA-256 for the digest lines";
#else
    ASSERT_NE(sweep::SweepModule(), nullptr);
    const CorpusFile& file = GetParam();
    const std::vector<std::string> actual = DigestLines(file.path);
    const std::size_t lines = std::max(actual.size(), file.expected.size());
    for (std::size_t i = 0; i < lines; ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "(no line)", i < file.expected.size() ? file.expected[i] : "(no line)")
            << "line " << i;
    }
#endif
}

// A test name from the file's path: letters and digits only.
std::string CorpusName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name;
    for (const char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(ReadExpectations()), CorpusName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

TEST(CorpusList, EveryDocumentHasExpectations) {
    if (!std::filesystem::is_directory(kCorpus / "files")) GTEST_SKIP() << "no corpus at " << kCorpus;
    std::set<std::string> expected;
    for (const CorpusFile& file : ReadExpectations()) expected.insert(file.path);
    std::size_t documents = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus / "files")) {
        if (!entry.is_regular_file()) continue;
        ++documents;
        const std::string relative = entry.path().lexically_relative(kCorpus / "files").generic_string();
        EXPECT_EQ(expected.count(relative), 1u) << relative << " has no line in expected.tsv";
    }
    EXPECT_EQ(documents, expected.size());
}

}  // namespace
