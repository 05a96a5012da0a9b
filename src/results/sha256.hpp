#pragma once
// SHA-256, HMAC-SHA-256 and PBKDF2 for the stored password (no crypto library
// is linked, and these few lines are easy to check against the standard vectors).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kal {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    Sha256Digest finish();

  private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

Sha256Digest sha256(std::string_view bytes);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);
// PBKDF2 with HMAC-SHA-256: `length` bytes derived from password and salt.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length);

}  // namespace kal
