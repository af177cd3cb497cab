// PSDAgent's registry entry, one table for every module that registers as it
// (the installed one and the tests' variants), so that they cannot drift apart.
#pragma once

#include <array>

#include "frame/ModuleIdentity.h"
#include "host/ReaderFormat.h"

inline constexpr std::array<RegistryString, 6> kPSDAgentEntries{{
    {"Name", "Photoshop (PSD, PSB)"},
    {"Format", kPS30FormatName},
    {"FileCreator", "8BIM"},
    {"FileTypes", "8BPS;8BPB"},
    {"MacScrapTypes", "8BPS"},
    {"FileExts", "*.psd;*.psb"},
}};
