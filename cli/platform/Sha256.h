// SHA-256 of a byte sequence fed in pieces. The digest comes from the platform's
// own library (OpenSSL's libcrypto here); a Windows build supplies its own
// Sha256 implementation file with the same interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace psd30 {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything fed so far, 64 lowercase hex digits. Ends the hash.
    std::string FinishHex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string HexOf(std::span<const std::uint8_t> bytes);

}  // namespace psd30
