// SHA-256 through the system's cryptography API (CNG, bcrypt).
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "cli/platform/Sha256.h"

namespace psd30 {

// The hash is destroyed before the provider it was created from. Null handles are skipped, so a
// half-finished constructor cleans up too.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

namespace {

// NTSTATUS values for errors are negative; zero and above are success or information.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

// Feeds the input in pieces of at most 1 GiB: 2.5 GiB goes as 1, 1 and 0.5. Empty input makes no
// call. The cast is needed because the parameter is not const, though the bytes are only read.
void Sha256::Update(std::span<const std::uint8_t> bytes) {
    // BCryptHashData takes at most a ULONG of bytes at a time.
    constexpr std::size_t kPiece = 1u << 30;
    for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
        const std::size_t piece = std::min(kPiece, bytes.size() - done);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + done), static_cast<ULONG>(piece), 0);
    }
}

std::string Sha256::FinishHex() {
    // The size must match the hash's own length exactly: 32 bytes for SHA-256.
    std::uint8_t digest[32];
    if (!Succeeded(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) throw std::runtime_error("SHA-256 failed");
    return HexOf(digest);
}

}  // namespace psd30
