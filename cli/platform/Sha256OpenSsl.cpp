// SHA-256 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <stdexcept>

#include "cli/platform/Sha256.h"

namespace psd30 {

// Frees the context on every path, also when the constructor throws, since state_ is already built
// by then. EVP_MD_CTX_free accepts null.
struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

// Defaulted here because State is complete only in this file, and unique_ptr needs the full type
// to delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
}

// The buffer fits OpenSSL's largest digest; length says how much was filled, 32 bytes here, which
// gives 64 digits.
std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) throw std::runtime_error("SHA-256 failed");
    return HexOf(std::span<const std::uint8_t>(digest, length));
}

}  // namespace psd30
