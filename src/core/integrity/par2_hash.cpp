/*
 * Wraps OpenSSL's incremental MD5 in a movable object that owns its digest context, and adds a
 * one-call MD5 and an ISA-L CRC-32.
 */
#include "core/integrity/par2_hash.h"

#include <isa-l/crc.h>
#include <openssl/evp.h>

#include <new>

namespace zendril::par2 {

struct Md5::Context {
    EVP_MD_CTX* ctx = nullptr;
};

Md5::Md5() : context_(std::make_unique<Context>()) {
    context_->ctx = EVP_MD_CTX_new();
    if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr) != 1)
        throw std::bad_alloc();
}

Md5::~Md5() {
    // Null after a move, so a moved-from object can only be destroyed or assigned to.
    if (context_)
        EVP_MD_CTX_free(context_->ctx);
}

Md5::Md5(Md5&& other) noexcept = default;
Md5& Md5::operator=(Md5&& other) noexcept {
    if (this != &other) {
        // Context has no destructor of its own, so the OpenSSL state must be freed before the
        // pointer to it is replaced.
        if (context_)
            EVP_MD_CTX_free(context_->ctx);
        context_ = std::move(other.context_);
    }
    return *this;
}

void Md5::Update(const void* data, size_t size) {
    if (size > 0)
        EVP_DigestUpdate(context_->ctx, data, size);
}

Md5 Md5::Copy() const {
    Md5 copy;
    // Overwrites the fresh state the constructor set up; both computations then go on
    // independently.
    if (EVP_MD_CTX_copy_ex(copy.context_->ctx, context_->ctx) != 1)
        throw std::bad_alloc();
    return copy;
}

Md5Digest Md5::Finish() {
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->ctx, digest.data(), &length);
    // A finalised context takes no more data until it is initialised again.
    EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr);
    return digest;
}

Md5Digest Md5Of(const void* data, size_t size) {
    Md5 md5;
    md5.Update(data, size);
    return md5.Finish();
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
    // The library's gzip CRC is zlib's, about ten times faster (carry-less
    // multiply); it takes its length as 64 bits, so no piecing is needed.
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace zendril::par2
