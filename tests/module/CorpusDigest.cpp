/*
 * Turns the import of a document into tab-separated text lines that can be checked against a table
 * of expected ones. ReadExpectations groups the table by document path, DigestLines imports one
 * document through hostkit and describes its images, with SHA-256 digests standing for palettes
 * and pixel rows, and ExpectLines compares two such lists by position. The digest part needs
 * OpenSSL and is built only with PS30_HAVE_CRYPTO. MarksPlaceholderComposite stands apart: it
 * reads the file's bytes itself, without a module.
 */
#include "tests/module/CorpusDigest.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"

#ifdef PS30_HAVE_CRYPTO
#include <openssl/evp.h>
#endif

namespace corpustest {

std::vector<CorpusFile> ReadExpectations(const std::filesystem::path& table) {
    std::vector<CorpusFile> files;
    std::ifstream tsv(table);
    std::string line;
    while (std::getline(tsv, line)) {
        if (line.empty()) continue;
        const std::string path = line.substr(0, line.find('\t'));
        // Only neighbouring lines are joined, so the table must keep a document's lines together;
        // a path that returns later starts a second entry.
        if (files.empty() || files.back().path != path) files.push_back({path, {}});
        files.back().expected.push_back(line);
    }
    return files;
}

std::string CorpusName(const ::testing::TestParamInfo<CorpusFile>& info) {
    std::string name;
    for (const char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The index keeps test names unique: a-b and a_b both turn into a_b.
    return name + "_" + std::to_string(info.index);
}

namespace {

// The caller checks that at + width lies within bytes. The cast stops bytes from 0x80 up from
// being sign-extended into the higher bits.
std::uint64_t BigEndian(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

// Steps over the 26-byte header and the length-prefixed mode data, then walks the resource blocks.
// True only if the first block 1057 with at least five bytes of data has zero as its fifth;
// malformed or cut-off files give false.
bool MarksPlaceholderComposite(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kHeader = 26;
    if (bytes.size() < kHeader + 4 || bytes.compare(0, 4, "8BPS") != 0) return false;
    const std::uint64_t modeLength = BigEndian(bytes, kHeader, 4);
    const std::uint64_t resourcesAt = kHeader + 4 + modeLength;
    if (resourcesAt + 4 > bytes.size()) return false;
    const std::uint64_t end = std::min<std::uint64_t>(resourcesAt + 4 + BigEndian(bytes, resourcesAt, 4), bytes.size());
    std::uint64_t block = resourcesAt + 4;
    while (block + 12 <= end) {
        const std::uint64_t id = BigEndian(bytes, block + 4, 2);
        // The name is a length byte plus text, padded to an even total: length 0 takes 2 bytes, 3
        // takes 4 and 4 takes 6.
        const std::uint64_t sizeAt = block + 6 + ((static_cast<unsigned char>(bytes[block + 6]) + 2) & ~1u);
        if (sizeAt + 4 > end) return false;
        const std::uint64_t size = BigEndian(bytes, sizeAt, 4);
        if (id == 1057 && size >= 5 && sizeAt + 4 + 5 <= end) return bytes[sizeAt + 4 + 4] == 0;
        // Data is padded to an even size as well, so 5 bytes occupy 6. Each step moves on by at
        // least 12, which ends the loop.
        block = sizeAt + 4 + size + (size & 1);
    }
    return false;
}

void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    const std::size_t lines = std::max(actual.size(), expected.size());
    for (std::size_t i = 0; i < lines; ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "(no line)", i < expected.size() ? expected[i] : "(no line)")
            << "line " << i;
    }
}

#ifdef PS30_HAVE_CRYPTO

namespace {

// Update may be called repeatedly, but Hex finalises the context: call it once, after the last
// Update.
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
    // The clamp keeps the loop inside the palette array; DigestLines still prints the count as
    // reported.
    const std::int32_t count = std::clamp<std::int32_t>(format.paletteCount, 0, kKroPaletteCapacity);
    if (count == 0) return "-";
    Sha256 hash;
    for (std::int32_t i = 0; i < count; ++i) {
        const KroColorEntry& e = format.palette[i];
        const std::uint16_t fields[4] = {e.flags, e.red, e.green, e.blue};
        std::uint8_t record[8];
        // Splitting the fields by hand keeps the digest independent of the host's byte order and
        // struct padding: 0x1234 gives 34 12.
        for (int f = 0; f < 4; ++f) {
            record[2 * f] = static_cast<std::uint8_t>(fields[f] & 0xFF);
            record[2 * f + 1] = static_cast<std::uint8_t>(fields[f] >> 8);
        }
        hash.Update(record, sizeof record);
    }
    return hash.Hex();
}

// One dash for each of the nine columns after the result, so a failed line has the same 12 columns
// as a good one.
std::string Dashes() {
    std::string dashes;
    for (int i = 0; i < 9; ++i) dashes += "\t-";
    return dashes;
}

}  // namespace

std::vector<std::string> DigestLines(const std::shared_ptr<hostkit::Module>& module, const std::filesystem::path& corpus,
                                     const std::string& relative) {
    hostkit::Environment environment(module);
    // Declared before the import because the row sinks hold raw pointers to these hashes while it
    // runs.
    std::map<std::int32_t, std::unique_ptr<Sha256>> rowHashes;
    hostkit::ImportOptions options;
    options.probe = false;
    options.storeRows = false;
    options.prepareReceptor = [&](hostkit::RecordingReceptor& receptor, std::int32_t id) {
        Sha256* hash = (rowHashes[id] = std::make_unique<Sha256>()).get();
        receptor.SetRowSink([hash](std::int32_t, const std::uint8_t* bytes, std::int32_t rowBytes) {
            // Rows enter the hash in order of arrival, their index unused, so the same rows in
            // another order give another digest.
            if (bytes && rowBytes > 0) hash->Update(bytes, static_cast<std::size_t>(rowBytes));
        });
    };
    const hostkit::ImportResult result =
        hostkit::ImportFile(environment, (corpus / "files" / relative).string(), options);

    std::vector<std::string> lines;
    // A creation failure takes precedence over an attach failure. Lines for any images in the
    // result still follow.
    if (result.createResult != kKroOk || result.attachResult != kKroOk) {
        const KroResult failure = result.createResult != kKroOk ? result.createResult : result.attachResult;
        lines.push_back(relative + "\tdocument\t" + ResultField(failure) + Dashes());
    }
    for (const hostkit::ImportedImage& image : result.images) {
        std::ostringstream line;
        line << relative << '\t' << (image.id < 0 ? "composite" : "layer:" + std::to_string(image.id)) << '\t';
        // A failed selection hides the image's own result. An image without a format gets dashes
        // even if its outcome is kKroOk.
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

}  // namespace corpustest
