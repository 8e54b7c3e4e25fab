// SHA-256 through the system's cryptographic library, which uses the
// processor's SHA instructions where it has them: a digest is never computed
// by arithmetic of our own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zendril {

inline constexpr size_t kSha256Size = 32;
using Sha256Digest = std::array<uint8_t, kSha256Size>;

// One digest computed over bytes that arrive in pieces of any size.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything given since the start or the last Finish;
    // the object then starts over.
    Sha256Digest Finish();

  private:
    void Start();

    struct Context;
    Context* context_ = nullptr;
};

Sha256Digest Sha256Of(const void* data, size_t length);

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const Sha256Digest& digest);

// The digest written as 64 hexadecimal digits of either case; false for
// anything else.
bool ParseSha256Hex(std::string_view text, Sha256Digest& digest);

}  // namespace zendril
