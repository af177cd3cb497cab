// Result codes of every interface operation and export: 0 for success.
#pragma once

#include <cstdint>

using KroResult = std::int32_t;

inline constexpr KroResult kKroOk = 0;
// Each failure code has its top bit set, so the cast to the signed 32-bit type makes it negative:
// 0x80040001 becomes -2147221503. Success is the one value here that is not below zero.
inline constexpr KroResult kKroErr_BadArgument = static_cast<KroResult>(0x80040001u);
inline constexpr KroResult kKroErr_OutOfMemory = static_cast<KroResult>(0x80040002u);
inline constexpr KroResult kKroErr_InUse = static_cast<KroResult>(0x80040003u);
inline constexpr KroResult kKroErr_NoInterface = static_cast<KroResult>(0x80040004u);
inline constexpr KroResult kKroErr_NoClass = static_cast<KroResult>(0x80040005u);
inline constexpr KroResult kKroErr_ReadFailed = static_cast<KroResult>(0x80040053u);
inline constexpr KroResult kKroErr_ReceptorStop = static_cast<KroResult>(0x80040054u);
inline constexpr KroResult kKroErr_BadResourceBlock = static_cast<KroResult>(0x80040064u);
inline constexpr KroResult kKroErr_BadFormat = static_cast<KroResult>(0x800412C3u);

// The name of a known code ("kKroErr_BadFormat"), "0" for success, or null.
inline const char* KroResultName(KroResult result) {
    // The switch compares whole values, so a new constant needs its own case, or its name comes
    // back as null. Callers must test for null before they print the result. The names are string
    // literals: they stay valid for the whole run and must not be freed.
    switch (result) {
    case kKroOk: return "0";
    case kKroErr_BadArgument: return "kKroErr_BadArgument";
    case kKroErr_OutOfMemory: return "kKroErr_OutOfMemory";
    case kKroErr_InUse: return "kKroErr_InUse";
    case kKroErr_NoInterface: return "kKroErr_NoInterface";
    case kKroErr_NoClass: return "kKroErr_NoClass";
    case kKroErr_ReadFailed: return "kKroErr_ReadFailed";
    case kKroErr_ReceptorStop: return "kKroErr_ReceptorStop";
    case kKroErr_BadResourceBlock: return "kKroErr_BadResourceBlock";
    case kKroErr_BadFormat: return "kKroErr_BadFormat";
    default: return nullptr;
    }
}
