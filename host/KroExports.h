// The five functions a module exports, and the callback types of its class table.
#pragma once

#include <cstdint>

#include "host/KroInterfaces.h"

using KroClassConstructor = KroResult(KRO_CALL*)(IKroClassObject* classObject);
using KroClassDestructor = void(KRO_CALL*)(IKroClassObject* classObject);
using KroCreateInterface = KroResult(KRO_CALL*)(IKroClassObject* classObject, void** out);

// A null class identifier stands for the module's own class where noted.
using DllGetClassObjectFn = KroResult(KRO_CALL*)(const KroGuid* classId, const KroGuid* iid, void** out);
using DllCanUnloadNowFn = KroResult(KRO_CALL*)();
using DllGetClassFormFn = KroResult(KRO_CALL*)(const KroGuid* classId, std::uint32_t* instanceSize,
                                               KroClassConstructor* constructor, KroClassDestructor* destructor);
using DllGetInterfaceFn = KroResult(KRO_CALL*)(IKroClassObject* classObject, const KroGuid* classId,
                                               const KroGuid* iid, void** out);
using DllGetClassInfoFn = KroResult(KRO_CALL*)(IKroMemory* memory, KroClassInfo** records);

extern "C" {
// C linkage keeps C++ mangling off the name, but __stdcall on 32-bit Windows still decorates it:
// three 4-byte pointers give _DllGetClassObject@12. KRO_EXPORT is empty on Windows, so there this
// declaration alone does not export the function.
KRO_EXPORT KroResult KRO_CALL DllGetClassObject(const KroGuid* classId, const KroGuid* iid, void** out);
KRO_EXPORT KroResult KRO_CALL DllCanUnloadNow();
// Nothing here ties this declaration to DllGetClassFormFn; change both together, or a call through
// the pointer type passes the wrong arguments.
KRO_EXPORT KroResult KRO_CALL DllGetClassForm(const KroGuid* classId, std::uint32_t* instanceSize,
                                              KroClassConstructor* constructor, KroClassDestructor* destructor);
KRO_EXPORT KroResult KRO_CALL DllGetInterface(IKroClassObject* classObject, const KroGuid* classId,
                                              const KroGuid* iid, void** out);
// KroClassInfo holds no pointers, so the records are 40 bytes apart on 32-bit and 64-bit builds
// alike.
KRO_EXPORT KroResult KRO_CALL DllGetClassInfo(IKroMemory* memory, KroClassInfo** records);
}
