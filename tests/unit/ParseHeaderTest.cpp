// Document state, the big-endian readers and the file header.
#include <gtest/gtest.h>

#include "document/BigEndian.h"
#include "tests/unit/ParseHarness.h"

namespace parsetest {
namespace {

using ParseHeader = ParseTest;

// Tests a document's starting state, its hold on the handle service, the big-endian readers and
// the file header. The fixture attaches the services and owns the stream; UseBytes puts new bytes
// under it at position 0 and has to be called again before bytes are read a second time. Header
// tests start from the valid bytes of ExampleHeader() and change single ones. ReadHeader fills the
// document's own header, while ReadHeaderInto fills a struct of the caller's.
TEST_F(ParseHeader, ANewDocumentIsEmpty) {
    CPS30Document fresh;
    EXPECT_EQ(fresh.file.resolution, 72.0);
    EXPECT_EQ(fresh.file.guideCount, 0);
    EXPECT_EQ(fresh.layerCount, 0);
    EXPECT_EQ(fresh.layers, nullptr);
    EXPECT_EQ(fresh.colorTable, nullptr);
    EXPECT_EQ(fresh.colorTableHandle, nullptr);
    EXPECT_EQ(fresh.currentLayer, kCompositeImage);
}

TEST_F(ParseHeader, DestroyingAnUnusedDocumentTouchesNoService) {
    { CPS30Document unused; }
    {
        // Attaching takes a reference on the handle service, and destruction has to give it back
        // even though the document was not used for anything else.
        CPS30Document attachedOnly;
        attachedOnly.AttachServices(&env.handles(), &env.memory(), &env.host());
    }
    EXPECT_EQ(env.memory().Requests(), 0);
    EXPECT_EQ(env.handles().Requests(), 0);
    EXPECT_EQ(env.handles().SurplusReferences(), 1);  // the fixture's own document
}

TEST_F(ParseHeader, AttachServicesKeepsOneReferenceOnTheHandleService) {
    // SetUp has attached these services once already. Two more calls must leave one reference,
    // where a count that rose with each call would be 3.
    doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    doc->AttachServices(&env.handles(), &env.memory(), &env.host());
    EXPECT_EQ(env.handles().SurplusReferences(), 1);
    // Attaching null gives back the reference held and clears the pointer.
    doc->AttachServices(nullptr, &env.memory(), &env.host());
    EXPECT_EQ(env.handles().SurplusReferences(), 0);
    EXPECT_EQ(doc->handles, nullptr);
}

TEST_F(ParseHeader, BigEndianReaders) {
    struct Case {
        Bytes bytes;
        std::uint32_t expected32;
        std::uint16_t expected16;
    };
    // The 16-bit value is made of the first two of the same bytes: FF FE 12 34 gives 0xFFFE1234
    // and 0xFFFE.
    const Case cases[] = {
        {{0x00, 0x00, 0x01, 0x02}, 258, 0},
        {{0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu, 0xFFFF},
        {{0x00, 0x80, 0x00, 0x00}, 0x00800000u, 0x0080},
        {{0xFF, 0xFE, 0x12, 0x34}, 0xFFFE1234u, 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        UseBytes(c.bytes);
        std::uint32_t v32 = 0;
        ASSERT_EQ(stream.ReadUInt32(v32), kKroOk);
        EXPECT_EQ(v32, c.expected32);
        // Lends the bytes again, because the 32-bit read has left the stream at position 4.
        UseBytes(c.bytes);
        std::uint16_t v16 = 0;
        ASSERT_EQ(stream.ReadUInt16(v16), kKroOk);
        EXPECT_EQ(v16, c.expected16);
    }
    // Signed fields rely on this conversion of the unsigned value that was read.
    EXPECT_EQ(static_cast<std::int32_t>(0xFFFFFFFEu), -2);
}

TEST_F(ParseHeader, ShortReadsPassTheStreamsFailureAndLeaveTheValue) {
    // Three bytes cannot fill a 32-bit value, so the read fails and the variable keeps its 77.
    UseBytes({1, 2, 3});
    std::uint32_t v32 = 77;
    EXPECT_EQ(stream.ReadUInt32(v32), kKroErr_ReadFailed);
    EXPECT_EQ(v32, 77u);
    // There are enough bytes here, but the first read is made to fail with another code. That code
    // must come through unchanged and not as a general read failure.
    UseBytes({1, 2}, hostkit::StreamFaults{.failReadNumber = 1, .readCode = kKroErr_InUse});
    std::uint16_t v16 = 5;
    EXPECT_EQ(stream.ReadUInt16(v16), kKroErr_InUse);
    EXPECT_EQ(v16, 5);
}

// The 26 bytes are the signature, version 1, six reserved bytes, then from byte 12 the channel
// count, from 14 the height, from 18 the width, from 22 the depth and from 24 the colour mode.
// Height comes before width.
Bytes ExampleHeader() {
    return {0x38, 0x42, 0x50, 0x53, 0x00, 0x01, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6,  // reserved of any value
            0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x08, 0x00, 0x03};
}

TEST_F(ParseHeader, HeaderFieldsAreBigEndian) {
    UseBytes(ExampleHeader());
    ASSERT_EQ(doc->ReadHeader(stream), kKroOk);
    EXPECT_EQ(doc->file.header.channelCount, 3);
    EXPECT_EQ(doc->file.header.height, 2);
    EXPECT_EQ(doc->file.header.width, 5);
    EXPECT_EQ(doc->file.header.depth, 8);
    EXPECT_EQ(doc->file.header.colorMode, 3u);
    // The header is consumed exactly, which leaves the stream at the start of the next section.
    EXPECT_EQ(Position(), 26u);
}

TEST_F(ParseHeader, HeaderAcceptance) {
    struct Case {
        const char* name;
        std::size_t at;  // byte to change, or the new size when truncating
        std::uint8_t value;
        bool truncate;
        KroResult expected;
    };
    // Version 0x0101 has a correct low byte, so its refusal shows that both bytes of the version
    // are compared.
    const Case cases[] = {
        {"version 2", 5, 0x02, false, kKroErr_BadFormat},
        {"version 0x0101", 4, 0x01, false, kKroErr_BadFormat},
        {"fourth signature byte 42", 3, 0x42, false, kKroErr_BadFormat},
        {"first signature byte", 0, 0x39, false, kKroErr_BadFormat},
        {"25 bytes", 25, 0, true, kKroErr_ReadFailed},
        {"empty", 0, 0, true, kKroErr_ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 9 and 99 differ from the 3 and 5 in the example header, so a field written before the
        // failure would show.
        doc->file.header.channelCount = 9;
        doc->file.header.width = 99;
        Bytes bytes = ExampleHeader();
        if (c.truncate) {
            bytes.resize(c.at);
        } else {
            bytes[c.at] = c.value;
        }
        UseBytes(bytes);
        EXPECT_EQ(doc->ReadHeader(stream), c.expected);
        EXPECT_EQ(doc->file.header.channelCount, 9) << "no field is written on failure";
        EXPECT_EQ(doc->file.header.width, 99);
        UseBytes(bytes);
        PS30Header probed;  // as the probe reads it
        EXPECT_EQ(doc->ReadHeaderInto(stream, &probed), c.expected);
    }
}

TEST_F(ParseHeader, TheDocumentsDialectNamesTheVersionsAndOutlivesAReset) {
    CPS30Document other(kPSDDialect);
    Bytes version2 = ExampleHeader();
    version2[5] = 0x02;
    Bytes version3 = ExampleHeader();
    version3[5] = 0x03;
    // The second pass runs after ResetFileState, so it shows that the reset keeps the dialect.
    for (int reset = 0; reset < 2; ++reset) {
        SCOPED_TRACE(reset);
        UseBytes(version2);
        // This dialect takes versions 1 and 2 and refuses 3.
        EXPECT_EQ(other.ReadHeader(stream), kKroOk);
        UseBytes(ExampleHeader());
        EXPECT_EQ(other.ReadHeader(stream), kKroOk);
        UseBytes(version3);
        EXPECT_EQ(other.ReadHeader(stream), kKroErr_BadFormat);
        other.ResetFileState();
    }
    EXPECT_EQ(other.file.dialect.newestVersion, 2);
    EXPECT_EQ(doc->file.dialect.newestVersion, 1);  // the 3.0 dialect unless one is named
}

TEST_F(ParseHeader, ChannelCountIsSigned16Bit) {
    Bytes bytes = ExampleHeader();
    // 0x0080 must read as 128, with no sign taken from the low byte, while 0x8000 below is -32768.
    // ReadHeader accepts the negative count, so its success says nothing about the count's range.
    bytes[12] = 0x00;
    bytes[13] = 0x80;
    UseBytes(bytes);
    ASSERT_EQ(doc->ReadHeader(stream), kKroOk);
    EXPECT_EQ(doc->file.header.channelCount, 128);
    bytes[12] = 0x80;
    bytes[13] = 0x00;
    UseBytes(bytes);
    ASSERT_EQ(doc->ReadHeader(stream), kKroOk);
    EXPECT_EQ(doc->file.header.channelCount, -32768);
}

TEST_F(ParseHeader, HeaderWithoutAStream) {
    // No bytes were lent, so the stream is empty of any source. That is reported as a bad format
    // and not as a failed read.
    EXPECT_EQ(doc->ReadHeader(stream), kKroErr_BadFormat);
    PS30Header header;
    EXPECT_EQ(doc->ReadHeaderInto(stream, &header), kKroErr_BadFormat);
    EXPECT_EQ(doc->ParseDocument(stream), kKroErr_BadFormat);
}

TEST_F(ParseHeader, ReadHeaderIntoLeavesTheDocumentAlone) {
    // Leaves width 1 and colour mode 3 in the document, which differ from the 5 and 1 of the
    // header read next.
    ASSERT_EQ(Parse(SmallRgb()), kKroOk);
    Bytes other = ExampleHeader();
    other[25] = 0x01;  // grayscale
    UseBytes(other);
    PS30Header header;
    ASSERT_EQ(doc->ReadHeaderInto(stream, &header), kKroOk);
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.colorMode, 1u);
    EXPECT_EQ(doc->file.header.width, 1);
    EXPECT_EQ(doc->file.header.colorMode, 3u);
}

TEST_F(ParseHeader, AParseFailureEndsAtTheFailingStep) {
    // Header fine, colour-mode length missing.
    Bytes bytes = ExampleHeader();
    // The bytes end right after the header, so ReadHeader succeeds and the step after it fails.
    EXPECT_EQ(Parse(bytes), kKroErr_ReadFailed);
    EXPECT_EQ(doc->file.header.width, 5) << "what earlier steps wrote stays";
}

}  // namespace
}  // namespace parsetest
