// Diagnosis: a failure with its place (section, layer, channel, the byte
// offset and the end it needed), and Diagnostics, where the steps of one
// reader operation record it. Each reader holds its own: operations of other
// readers, nested or on other threads, never see it. The first failure an
// operation records is kept: the step that met the cause knows it best, and
// the callers that pass the failure on only add a generic one.
#pragma once

#include <cstdint>

#include "document/Failure.h"
#include "host/KroReaderDiagnostics.h"

struct Diagnosis {
    Failure cause = Failure::kTruncated;
    KroDiagnosisSection section = kKroSection_None;
    KroDiagnosisSubject subject = kKroSubject_None;
    std::int32_t layer = kKroNoLayer;
    std::int32_t channel = kKroNoChannel;
    std::uint64_t offset = 0;
    std::uint64_t neededEnd = 0;
    std::uint64_t streamEnd = 0;  // 0: not measured
    std::int64_t value = 0;
    std::int64_t limit = 0;
};

// A failure at a part of the file that runs from offset to neededEnd.
inline Diagnosis DiagnosisAt(Failure cause, KroDiagnosisSection section, KroDiagnosisSubject subject,
                             std::uint64_t offset, std::uint64_t neededEnd) {
    Diagnosis diagnosis;
    diagnosis.cause = cause;
    diagnosis.section = section;
    diagnosis.subject = subject;
    diagnosis.offset = offset;
    diagnosis.neededEnd = neededEnd;
    return diagnosis;
}

// A part the parse entered, from its length field to the end it declares.
struct PassedPart {
    KroDiagnosisSection section = kKroSection_None;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
};

class Diagnostics {
public:
    static constexpr int kMostParts = 8;

    // A new operation: nothing failed, no part passed.
    void BeginOperation() {
        failed_ = false;
        first_ = Diagnosis{};
        partCount_ = 0;
        noted_ = 0;
    }
    // Keeps diagnosis unless the operation recorded a failure before; the
    // cause's result either way, for the step to return.
    KroResult Fail(const Diagnosis& diagnosis) {
        if (!failed_) {
            failed_ = true;
            first_ = diagnosis;
        }
        return ToKroResult(diagnosis.cause);
    }
    KroResult Fail(Failure cause, KroDiagnosisSection section, KroDiagnosisSubject subject, std::uint64_t offset,
                   std::uint64_t neededEnd) {
        return Fail(DiagnosisAt(cause, section, subject, offset, neededEnd));
    }
    bool Failed() const { return failed_; }
    const Diagnosis& First() const { return first_; }

    // Notes a section entered, so that a truncation found later can be placed
    // at the first part that runs past the stream's end.
    void Pass(KroDiagnosisSection section, std::uint64_t offset, std::uint64_t end) {
        if (partCount_ < kMostParts) parts_[partCount_++] = PassedPart{section, offset, end};
    }
    int PartCount() const { return partCount_; }
    const PassedPart& Part(int index) const { return parts_[index]; }

    // What the operation met beyond Photoshop 3.0 that the file description
    // does not keep (kKroFeature_Zip and kKroFeature_ZipPredicted).
    void Note(std::uint32_t features) { noted_ |= features; }
    std::uint32_t Noted() const { return noted_; }

private:
    bool failed_ = false;
    Diagnosis first_;
    PassedPart parts_[kMostParts];
    int partCount_ = 0;
    std::uint32_t noted_ = 0;
};
