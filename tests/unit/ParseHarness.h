// A document attached to hostkit's services, with a memory stream as the
// operation's document stream, for tests of the parse steps and the format choice. Every
// test ends by destroying the document and checking that hostkit got back
// everything it handed out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "hostkit/PropertyList.h"
#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/ReadImage.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/LentMemoryStream.h"

namespace parsetest {

using psdtest::Bytes;

class ParseTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    }
    void TearDown() override {
        CloseStream();
        doc.reset();
        EXPECT_TRUE(env.Clean()) << env.LeakReport();
    }

    // Makes a stream over bytes the document stream, opened, at position 0.
    void UseBytes(Bytes bytes, hostkit::StreamFaults faults = {}) {
        memory_.Lend(std::move(bytes), faults);
    }
    void CloseStream() { memory_.Close(); }
    std::uint32_t Position() const { return memory_.Position(); }

    // The whole parse on a fresh stream, as an operation runs it.
    KroResult Parse(Bytes bytes, hostkit::StreamFaults faults = {}) {
        UseBytes(std::move(bytes), faults);
        KroResult result = doc->ParseDocument(stream);
        if (result == kKroOk) result = DescribeComposite(*doc, &format, &count, &list);
        CloseStream();
        return result;
    }
    KroResult Parse(const psdtest::Document& document) { return Parse(document.Build()); }

    // The entries of layer `index`'s property list, in the order they were put.
    std::vector<hostkit::PropertyEntry> Properties(std::int32_t index) {
        IKroPropertyList* properties = nullptr;
        EXPECT_EQ(doc->GetLayerProperties(index, &properties), kKroOk);
        std::vector<hostkit::PropertyEntry> entries = hostkit::EntriesOf(properties);
        if (properties != nullptr) properties->Release();
        return entries;
    }

    hostkit::Environment env;
    DocumentStream stream;  // none until UseBytes
    std::unique_ptr<CPS30Document> doc = std::make_unique<CPS30Document>();
    KroPixelFormat format{};
    KroPixelTypeCount count = 0;
    KroPixelTypeList list{};

private:
    streamtest::LentMemoryStream memory_{env, stream};
};

// A minimal RGB document (1 × 1, raw composite) to carry one section under test.
inline psdtest::Document SmallRgb() {
    return psdtest::CompositeDocument(psdtest::kRGB,
                                      {psdtest::Fill(1, 1, 1), psdtest::Fill(1, 1, 2), psdtest::Fill(1, 1, 3)});
}

inline std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace parsetest
