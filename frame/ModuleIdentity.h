// ModuleIdentity: what sets apart the modules built from the plug-in's one set
// of objects: the class, its registration and the dialect its documents are
// read in. Each module links exactly one file of frame/modules/, which defines
// moduleIdentity; the class table (which hands each reader the dialect) and
// the registration read it, and nothing else differs between the modules.
#pragma once

#include <span>

#include "document/DocumentDialect.h"
#include "host/KroGuid.h"

// One string value of a registry entry.
struct RegistryString {
    const char* name;
    const char* value;
};

struct ModuleIdentity {
    const KroGuid& classId;
    // The agent's registry entry, written in this order.
    std::span<const RegistryString> agentEntries;
    // What the reader's documents are read as.
    const DocumentDialect& dialect;
};

// The identity of the module being linked: a constant, never module state.
extern const ModuleIdentity& moduleIdentity;
