// Property lists (IKroPropertyList): ordered, named, typed values.
//
// PutValue copies name and value; a string is passed with size 0 and measured
// here (at most kMaxStringBytes), with a size it is taken up to its first NUL
// within that size. Putting a name that exists replaces that entry's value in
// place. GetValue writes only on success: the entry exists, has the type asked
// for, and fits the size given (a string needs room for its NUL). Values of
// the fixed-size types (3, 6, 7, 12) must come with their own size; anything
// else is refused as a caller's error. GetValueAt reports a string's size as
// its length without the NUL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"
#include "hostkit/PropertyEntry.h"

namespace hostkit {

inline constexpr std::uint32_t kMaxStringBytes = 1u << 20;

// PutValue fault injection, shared by every list that a factory (or registry) makes.
class PutValueFaults {
public:
    // The k-th PutValue from now (1-based, counted over all lists sharing this) fails; 0 cancels.
    void FailPutAt(std::uint64_t k, KroResult code = kKroErr_OutOfMemory) {
        failIn_ = k;
        countCode_ = code;
    }
    // Every PutValue of this name fails; an empty name cancels.
    void FailPutNamed(std::string name, KroResult code = kKroErr_OutOfMemory) {
        failName_ = std::move(name);
        nameCode_ = code;
    }
    void Clear() { *this = PutValueFaults{}; }
    std::int64_t Puts() const { return puts_; }
    std::int64_t FailedPuts() const { return failedPuts_; }

    // Called once per PutValue: the code to fail it with, or 0.
    KroResult Check(const char* name);

private:
    std::uint64_t failIn_ = 0;
    KroResult countCode_ = kKroErr_OutOfMemory;
    std::string failName_;
    KroResult nameCode_ = kKroErr_OutOfMemory;
    std::int64_t puts_ = 0;
    std::int64_t failedPuts_ = 0;
};

class PropertyList final : public SelfDeleting<IKroPropertyList> {
public:
    // A new list with one reference, the caller's. faults may be null.
    static PropertyList* Create(std::shared_ptr<Accounting> accounting, std::shared_ptr<PutValueFaults> faults);

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL CountValues(std::int32_t* count) override;
    KroResult KRO_CALL GetValueAt(std::int32_t index, KroValueType* type, const void** value, std::uint32_t* size,
                                  const char** name) override;
    KroResult KRO_CALL GetValue(KroValueType type, void* value, std::uint32_t size, const char* name) override;
    KroResult KRO_CALL PutValue(KroValueType type, const void* value, std::uint32_t size, const char* name) override;

    // Inspection for C++ callers.
    const std::vector<PropertyEntry>& Entries() const { return entries_; }
    std::int64_t PutCalls() const { return putCalls_; }
    std::int64_t GetCalls() const { return getCalls_; }
    // This list's own PutValue faults (in addition to the shared ones).
    PutValueFaults& OwnFaults() { return ownFaults_; }

private:
    PropertyList(std::shared_ptr<Accounting> accounting, std::shared_ptr<PutValueFaults> faults);
    ~PropertyList() override;

    std::vector<PropertyEntry> entries_;
    std::vector<std::string> stringValues_;  // NUL-ended copies of string values, for GetValueAt
    std::shared_ptr<PutValueFaults> sharedFaults_;
    PutValueFaults ownFaults_;
    std::int64_t putCalls_ = 0;
    std::int64_t getCalls_ = 0;
};

// The list's entries (copies); empty for a null list or one that is not ours
// (then read through CountValues/GetValueAt).
std::vector<PropertyEntry> EntriesOf(IKroPropertyList* list);

}  // namespace hostkit
