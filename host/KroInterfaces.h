// The Kro interfaces shared by the module and its hosts. Every operation stands
// at a fixed place in its table; every interface begins with QueryInterface,
// AddRef and Release. No exception ever crosses one of these operations.
//
// Slots marked "host-side" are operations a host offers that the module never
// calls; they exist so the tables have the shape hosts expect, and our own host
// uses them to inspect what the module produced.
#pragma once

#include <cstdint>

#include "host/KroGuid.h"
#include "host/KroPlatform.h"
#include "host/KroRecords.h"
#include "host/KroResults.h"
#include "host/KroValueTypes.h"

using KroCount = std::int32_t;  // what AddRef and Release return

class IKroUnknown {
public:
    virtual KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) = 0;
    virtual KroCount KRO_CALL AddRef() = 0;
    virtual KroCount KRO_CALL Release() = 0;

protected:
    ~IKroUnknown() = default;
};

// Fixed memory blocks.
class IKroMemory : public IKroUnknown {
public:
    virtual void* KRO_CALL Allocate(std::uint32_t size) = 0;
    virtual void KRO_CALL Free(void* block) = 0;

protected:
    ~IKroMemory() = default;
};

// Relocatable memory blocks, locked while in use.
struct KroHandleBlock;
using KroHandle = KroHandleBlock*;

class IKroHandles : public IKroUnknown {
public:
    virtual KroHandle KRO_CALL AllocateHandle(std::uint32_t size) = 0;
    virtual KroResult KRO_CALL ResizeHandle(KroHandle handle, std::uint32_t size) = 0;  // host-side
    virtual void KRO_CALL DisposeHandle(KroHandle handle) = 0;  // also of a locked handle
    virtual std::uint32_t KRO_CALL GetHandleSize(KroHandle handle) = 0;  // host-side
    virtual void* KRO_CALL LockHandle(KroHandle handle) = 0;
    virtual void KRO_CALL UnlockHandle(KroHandle handle) = 0;

protected:
    ~IKroHandles() = default;
};

// A byte stream with absolute 32-bit positions. Read succeeds only when every
// byte asked for arrived; the count it reports is informational.
class IKroStream : public IKroUnknown {
public:
    virtual KroResult KRO_CALL Open(std::int32_t mode, std::int32_t flags) = 0;
    virtual KroResult KRO_CALL Close() = 0;
    virtual KroResult KRO_CALL Read(void* buffer, std::uint32_t length, std::uint32_t* count) = 0;
    virtual KroResult KRO_CALL Write(const void* buffer, std::uint32_t length, std::uint32_t* count) = 0;  // host-side
    virtual KroResult KRO_CALL GetPosition(std::uint32_t* position) = 0;
    virtual KroResult KRO_CALL SetPosition(std::uint32_t position) = 0;

protected:
    ~IKroStream() = default;
};

// Media the host hands to a reader; only counted and given to a stream source.
class IKroDataObject : public IKroUnknown {
protected:
    ~IKroDataObject() = default;
};

class IKroStreamSource : public IKroUnknown {
public:
    virtual KroResult KRO_CALL StreamFromMemory(const void* bytes, std::uint32_t size, IKroStream** stream) = 0;  // host-side
    virtual KroResult KRO_CALL StreamFromData(IKroDataObject* dataObject, KroFormatDescriptor* descriptor,
                                              IKroStream** stream) = 0;
    // item is the host's description of a stored item; our host takes a NUL-ended file path.
    virtual KroResult KRO_CALL StreamFromItem(const void* item, IKroStream** stream) = 0;

protected:
    ~IKroStreamSource() = default;
};

class IKroFormatRegistry : public IKroUnknown {
public:
    virtual KroResult KRO_CALL GetFormatId(const char* name, KroFormatDescriptor* descriptor) = 0;

protected:
    ~IKroFormatRegistry() = default;
};

// An ordered list of named, typed values. PutValue copies both the value and the
// name; GetValue writes the value only when it returns 0.
class IKroPropertyList : public IKroUnknown {
public:
    virtual KroResult KRO_CALL CountValues(std::int32_t* count) = 0;  // host-side
    virtual KroResult KRO_CALL GetValueAt(std::int32_t index, KroValueType* type, const void** value,
                                          std::uint32_t* size, const char** name) = 0;  // host-side
    virtual KroResult KRO_CALL GetValue(KroValueType type, void* value, std::uint32_t size, const char* name) = 0;
    virtual KroResult KRO_CALL PutValue(KroValueType type, const void* value, std::uint32_t size,
                                        const char* name) = 0;

protected:
    ~IKroPropertyList() = default;
};

class IKroPropertyListFactory : public IKroUnknown {
public:
    virtual KroResult KRO_CALL CreateList(IKroPropertyList** list) = 0;

protected:
    ~IKroPropertyListFactory() = default;
};

// The host's registry; AddEntry's list stays the registry's (never released by the caller).
class IKroRegistry : public IKroUnknown {
public:
    virtual KroResult KRO_CALL CountEntries(std::int32_t* count) = 0;  // host-side
    virtual KroResult KRO_CALL AddEntry(void* context, const KroGuid& classId, const KroGuid& iid,
                                        IKroPropertyList** list) = 0;

protected:
    ~IKroRegistry() = default;
};

// Receives an image as rows of interleaved pixels.
class IKroPixelReceptor : public IKroUnknown {
public:
    virtual KroResult KRO_CALL GetReceptorInfo(std::int32_t* flags) = 0;  // host-side
    // Begin writes the chosen pixel type into list->pixelTypes[0].
    virtual KroResult KRO_CALL Begin(std::int32_t typeCount, KroPixelTypeList* list, std::int32_t formatCount,
                                     KroPixelFormat* format, std::int32_t options, std::int32_t passes,
                                     std::int32_t* ignored) = 0;
    virtual KroResult KRO_CALL SetFormat(KroPixelFormat* format) = 0;
    virtual KroResult KRO_CALL PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) = 0;
    virtual KroResult KRO_CALL End() = 0;

protected:
    ~IKroPixelReceptor() = default;
};

// Host services. CreateInstance makes CLSID_KroServices objects for
// IID_IKroStreamSource, IID_IKroFormatRegistry and IID_IKroPropertyListFactory;
// QueryInterface answers IID_IKroHandles with the handle service.
class IKroHost : public IKroUnknown {
public:
    virtual KroResult KRO_CALL CreateInstance(const KroGuid& classId, const KroGuid& iid, void** out) = 0;

protected:
    ~IKroHost() = default;
};

// The host's object for one module class. The module stores nothing in it; it
// counts references on it and reaches the host's services through it. Neither
// accessor adds a reference.
class IKroClassObject : public IKroUnknown {
public:
    virtual IKroHost* KRO_CALL GetHost() = 0;
    virtual IKroMemory* KRO_CALL GetMemory() = 0;

protected:
    ~IKroClassObject() = default;
};
