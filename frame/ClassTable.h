// The module's class table, its one class (CPS30Agent or CPSDAgent, after the
// module's identity) with its three interfaces, and the one walker through
// which every export reads it.
#pragma once

#include <cstdint>

#include "host/KroExports.h"

inline constexpr std::uint32_t kAgentClassVersion = 0x080500C0;
inline constexpr std::uint32_t kAgentInstanceSize = 24;  // the plug-in keeps nothing in it
inline constexpr std::uint32_t kClassFactoryVersion = 1;

// A visitor's non-zero result ends the walk with that result.
using ClassVisitor = KroResult (*)(const KroGuid& classId, std::uint32_t classVersion, std::uint32_t instanceSize,
                                   KroClassConstructor constructor, KroClassDestructor destructor, void* context);
using InterfaceVisitor = KroResult (*)(const KroGuid& classId, std::uint32_t classVersion, const KroGuid& interfaceId,
                                       std::uint32_t interfaceVersion, KroCreateInterface create, void* context);

// Visits the class (when classId is null or names it), then each of its
// interfaces in table order. Either visitor may be null. 0 when the walk ran
// to its end or found no class.
KroResult WalkClassTable(const KroGuid* classId, ClassVisitor classVisitor, InterfaceVisitor interfaceVisitor,
                         void* context);
