/*
 * Writes property entries out for reading and as JSON. Both forms try the typed views in the same
 * order, number, yes/no, GUID, rectangle, then string, and fall back to hex, so a change to one
 * order belongs in the other too.
 */
#include "cli/report/EntryFormat.h"

#include <cstdio>

#include "cli/platform/Sha256.h"
#include "cli/report/DocumentReport.h"
#include "cli/report/PropertyText.h"

namespace psd30 {

std::string GuidText(const KroGuid& guid) {
    // The text takes 38 characters and the terminator, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                  guid.data4[6], guid.data4[7]);
    return text;
}

nlohmann::json RectJson(const KroRect& rect) {
    return {{"top", rect.top}, {"left", rect.left}, {"bottom", rect.bottom}, {"right", rect.right}};
}

std::string EntryValueText(const hostkit::PropertyEntry& entry) {
    if (const auto value = entry.AsInt32()) return std::to_string(*value);
    if (const auto value = entry.AsBool()) return *value ? "yes" : "no";
    if (const auto value = entry.AsGuid()) return GuidText(*value);
    if (const auto value = entry.AsRect()) {
        return std::to_string(value->top) + "," + std::to_string(value->left) + "," + std::to_string(value->bottom) +
               "," + std::to_string(value->right);
    }
    // Control characters are escaped here, so a name with a line break stays on one line.
    if (entry.type == kKroValue_String) return "\"" + PrintableName(PropertyStringToUtf8(entry)) + "\"";
    return std::to_string(entry.bytes.size()) + " bytes " + HexOf(entry.bytes);
}

nlohmann::json EntryJson(const hostkit::PropertyEntry& entry) {
    // The size is the entry's putSize, while EntryValueText counts the bytes held.
    nlohmann::json json = {{"key", entry.name}, {"type", entry.type}, {"size", entry.putSize}};
    if (const auto value = entry.AsInt32()) {
        json["value"] = *value;
    } else if (const auto value = entry.AsBool()) {
        json["value"] = *value;
    } else if (const auto value = entry.AsGuid()) {
        json["value"] = GuidText(*value);
    } else if (const auto value = entry.AsRect()) {
        json["value"] = RectJson(*value);
    } else if (entry.type == kKroValue_String) {
        // Not passed through PrintableName, as the JSON library does its own escaping. It expects
        // UTF-8 and by default throws on anything else when dumped.
        json["value"] = PropertyStringToUtf8(entry);
        json["bytes"] = HexOf(entry.bytes);
    } else {
        json["value"] = HexOf(entry.bytes);
    }
    return json;
}

}  // namespace psd30
