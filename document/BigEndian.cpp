/*
 * Reads big-endian integers directly from a host stream, returning the stream's own result; the
 * caller's value is written only when that result is Ok, and otherwise stays untouched.
 */
#include "document/BigEndian.h"

KroResult ReadUInt32BE(IKroStream* stream, std::uint32_t* value) {
    std::uint8_t bytes[4];
    std::uint32_t count = 0;
    const KroResult result = stream->Read(bytes, sizeof bytes, &count);
    if (result == kKroOk) {
        *value = LoadUInt32BE(bytes);
    }
    return result;
}

KroResult ReadUInt16BE(IKroStream* stream, std::uint16_t* value) {
    std::uint8_t bytes[2];
    std::uint32_t count = 0;
    const KroResult result = stream->Read(bytes, sizeof bytes, &count);
    if (result == kKroOk) {
        *value = LoadUInt16BE(bytes);
    }
    return result;
}
