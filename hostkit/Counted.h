// Reference counting shared by hostkit's objects. Two kinds exist:
// - SelfDeleting objects die on the Release that brings their count to 0
//   (lists, streams, data objects, service objects the host makes);
// - Owned objects live as long as their C++ owner and only count references,
//   so that a test can check that every reference taken was given back
//   (memory, handles, host, class object, receptors).
#pragma once

#include <cstdint>
#include <memory>

#include "host/KroInterfaces.h"
#include "hostkit/Accounting.h"

namespace hostkit {

template <class Interface>
class SelfDeleting : public Interface {
public:
    KroCount KRO_CALL AddRef() override { return ++references_; }
    KroCount KRO_CALL Release() override {
        if (references_ <= 0) {  // released once too often: count it, never free twice
            if (accounting_) ++accounting_->misuse;
            return 0;
        }
        const KroCount left = --references_;
        if (left == 0) delete this;
        return left;
    }
    KroCount References() const { return references_; }

    SelfDeleting(const SelfDeleting&) = delete;
    SelfDeleting& operator=(const SelfDeleting&) = delete;

protected:
    explicit SelfDeleting(std::shared_ptr<Accounting> accounting) : accounting_(std::move(accounting)) {}
    virtual ~SelfDeleting() = default;

    Accounting& accounting() const { return *accounting_; }
    const std::shared_ptr<Accounting>& sharedAccounting() const { return accounting_; }

private:
    std::shared_ptr<Accounting> accounting_;
    KroCount references_ = 1;
};

template <class Interface>
class Owned : public Interface {
public:
    KroCount KRO_CALL AddRef() override {
        ++addRefs_;
        return ++references_;
    }
    KroCount KRO_CALL Release() override {
        ++releases_;
        if (references_ <= baseline_) {
            ++overReleases_;
            return references_;
        }
        return --references_;
    }
    // References taken and not yet given back, beyond the owner's own.
    KroCount SurplusReferences() const { return references_ - baseline_; }
    std::int64_t AddRefCalls() const { return addRefs_; }
    std::int64_t ReleaseCalls() const { return releases_; }
    std::int64_t OverReleases() const { return overReleases_; }

    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

protected:
    Owned() = default;
    ~Owned() = default;

private:
    static constexpr KroCount baseline_ = 1;  // the owner's reference
    KroCount references_ = baseline_;
    std::int64_t addRefs_ = 0;
    std::int64_t releases_ = 0;
    std::int64_t overReleases_ = 0;
};

}  // namespace hostkit
