// Names of the exported files: composite and layer-NNN by default, or (with
// --names) the layers' own names made safe for every file system: the letters
// of any script kept, never a path, a control character, a hidden file, a name
// the system reserves, or one that differs from another only in case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/writers/ImageWriter.h"

namespace psd30 {

struct NamedLayer {
    std::int32_t index = 0;
    std::string name;  // UTF-8
};

// "composite.png".
std::string CompositeFileName(ImageFormat format);
// "layer-007.png".
std::string LayerFileName(std::int32_t index, ImageFormat format);
// The file name of each layer, unique in the directory and apart from the
// tool's other files (composite, layers.json, index.html).
std::map<std::int32_t, std::string> LayerFileNames(const std::vector<NamedLayer>& layers, ImageFormat format,
                                                   bool useLayerNames);
// A file name of these (UTF-8) as a path, on every platform (Windows reads a
// plain narrow string in its code page).
std::filesystem::path FileNamePath(const std::string& utf8);
// The layer name reduced to a safe stem ("Café sign" -> "Café_sign", "a/b" -> "a_b"); empty
// when nothing is left, or only a name the system reserves (CON).
std::string SafeStem(const std::string& name);

}  // namespace psd30
