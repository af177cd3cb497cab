// Netpbm PAM files: the delivered components as they are (16-bit samples
// big-endian, as PAM stores them; 1-bit rows as BLACKANDWHITE samples).
#pragma once

#include <cstdio>
#include <memory>

#include "cli/writers/ImageWriter.h"

namespace psd30 {

std::unique_ptr<ImageWriter> MakePamWriter(std::FILE* stream);

}  // namespace psd30
