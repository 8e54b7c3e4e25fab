// The two checksums recovery files are built on: MD5 (every packet, every
// slice, every file) and CRC-32 (every slice), computed by libraries that use
// the processor's own instructions for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zendril::par2 {

using Md5Digest = std::array<uint8_t, 16>;

// An MD5 computation fed in pieces.
class Md5 {
  public:
    Md5();
    ~Md5();
    Md5(Md5&& other) noexcept;
    Md5& operator=(Md5&& other) noexcept;
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, size_t size);
    // A computation that goes on from where this one is.
    Md5 Copy() const;
    // The digest of everything fed so far; the computation starts over.
    Md5Digest Finish();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Md5Digest Md5Of(const void* data, size_t size);

// CRC-32 as zlib computes it (the reflected 0x04C11DB7 code with the usual
// pre- and post-inversion); crc continues an earlier result, 0 to start.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace zendril::par2
