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
#include "hostkit/Stream.h"
#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/ReadImage.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/RenewDocumentStream.h"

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
        CloseStream();
        bytes_ = std::make_shared<Bytes>(std::move(bytes));
        stream_ = hostkit::Stream::Create(env.sharedAccounting(), hostkit::MemoryBacking(*bytes_, bytes_), faults);
        stream_->Open(0, 0);
        streamtest::RenewDocumentStream(stream, stream_);
    }
    void CloseStream() {
        streamtest::RenewDocumentStream(stream, nullptr);
        if (stream_ != nullptr) {
            stream_->Close();
            stream_->Release();
            stream_ = nullptr;
        }
    }
    std::uint32_t Position() const {
        std::uint32_t position = 0;
        stream_->GetPosition(&position);
        return position;
    }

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
    std::shared_ptr<Bytes> bytes_;
    hostkit::Stream* stream_ = nullptr;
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
