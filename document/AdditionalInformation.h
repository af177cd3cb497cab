// Additional-information blocks of later documents: a signature ("8BIM" or
// "8B64"), a four-character key, a length (8 bytes in large documents for the
// keys that LargeLengthKey names, else 4) and the data. The global blocks
// after the global layer mask are padded to a multiple of 4 bytes; a layer
// record's blocks are not.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/DocumentStream.h"
#include "document/PS30Layer.h"

// Keys whose length field has 8 bytes in large documents.
bool LargeLengthKey(std::string_view key);

struct InformationBlock {
    char keyBytes[4];
    std::uint64_t dataStart;   // stream position of the data
    std::uint64_t length;      // data bytes, within the walk's end

    std::string_view Key() const { return {keyBytes, sizeof keyBytes}; }
};

// The blocks from `start` to `end`, front to back. The walk ends at the
// first block whose signature is not a block signature or whose data would
// reach past `end` (a huge length included), and at a read the stream fails:
// then Failed() says so, and the caller fails as any read failure does.
class InformationWalk {
public:
    InformationWalk(DocumentStream& stream, std::uint16_t version, std::uint64_t start, std::uint64_t end,
                    bool padded)
        : stream_(stream), version_(version), next_(start), end_(end), padded_(padded) {}

    std::optional<InformationBlock> Next();
    bool Failed() const { return failed_; }

private:
    std::optional<InformationBlock> Fail();

    DocumentStream& stream_;
    std::uint16_t version_;
    std::uint64_t next_;
    std::uint64_t end_;
    bool padded_;
    bool failed_ = false;
};

// Reads the Unicode name, id and group kind of a record from its blocks
// between `start` and `end`; the stream's position is left anywhere. Blocks
// too short for their value count as absent; a failed read is ReadFailed.
KroResult ReadLayerInformation(DocumentStream& stream, std::uint16_t version, std::uint64_t start, std::uint64_t end,
                          PS30Layer* layer);

// Sets each record's parentLayer from the group kinds (records bottom-most
// first): a marker (kind 3) opens a group that its folder record (kind 1 or 2)
// above it closes; the marker's parent is its folder. Markers or folders
// without a partner stay at the enclosing level, as do the records between.
void AssignGroupParents(PS30Layer* layers, std::int32_t count);
