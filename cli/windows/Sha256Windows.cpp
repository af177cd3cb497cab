// SHA-256 through the system's cryptography API (CNG, bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "cli/Sha256.h"

namespace psd30 {
namespace {

constexpr ULONG kDigestBytes = 32;

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// below.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::vector<UCHAR> hashObject;  // the hash's working memory, owned by the caller in CNG
    // The hash is destroyed before the provider it came from, and hashObject is freed only after
    // this body, so the hash never outlives its working memory. A null handle marks a step the
    // constructor did not reach.
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    State& state = *state_;
    DWORD objectLength = 0;
    ULONG written = 0;
    // state_ is already built here, so a throw below still runs State's destructor and closes
    // whatever was opened.
    if (!Succeeded(BCryptOpenAlgorithmProvider(&state.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Succeeded(BCryptGetProperty(state.algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                     sizeof objectLength, &written, 0))) {
        throw std::runtime_error("SHA-256 is not available");
    }
    // CNG works inside this memory from BCryptCreateHash on, so the vector must not be resized
    // afterwards.
    state.hashObject.resize(objectLength);
    if (!Succeeded(BCryptCreateHash(state.algorithm, &state.hash, state.hashObject.data(), objectLength, nullptr,
                                    0, 0))) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

// Empty input changes nothing; 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes a 32-bit length: feed larger inputs in pieces.
    constexpr std::size_t kLargestPiece = 1u << 30;
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), kLargestPiece);
        if (!Succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(piece), 0))) {
            throw std::runtime_error("SHA-256 failed");
        }
        bytes = bytes.subspan(piece);
    }
}

// Ends the hash, which was created without the reusable flag: call it once, after the last Update.
std::string Sha256::FinishHex() {
    std::uint8_t digest[kDigestBytes];
    if (!Succeeded(BCryptFinishHash(state_->hash, digest, kDigestBytes, 0))) throw std::runtime_error("SHA-256 failed");
    return HexOf(std::span<const std::uint8_t>(digest, kDigestBytes));
}

}  // namespace psd30
