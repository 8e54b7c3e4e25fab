/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and converts them to and from
 * hexadecimal text. A hashing object owns one library context, made ready on construction, fed
 * piece by piece and made ready again after each digest, so one object can serve many inputs in
 * turn. Failures of the library calls that hash surface as exceptions, while malformed text is
 * reported by a false return.
 */
#include "core/integrity/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

namespace zendril {

namespace {

// Looked up once: an implicit lookup on every start costs a search through
// the library's providers, which shows with sets of many small parts.
const EVP_MD* Algorithm() {
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return algorithm;
}

// The library fails only when it cannot allocate or has no SHA-256 at all;
// neither leaves a digest worth trusting.
[[noreturn]] void LibraryFailed(const char* call) {
    throw std::runtime_error(std::string("SHA-256: ") + call + " failed");
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

struct Sha256::Context {
    EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(new Context) {
    context_->md = EVP_MD_CTX_new();
    if (!context_->md) {
        // A constructor that throws gets no destructor call, so the holder is freed here.
        delete context_;
        context_ = nullptr;
        LibraryFailed("EVP_MD_CTX_new");
    }
    Start();
}

Sha256::~Sha256() {
    if (context_) {
        EVP_MD_CTX_free(context_->md);
        delete context_;
    }
}

// The source is left with a null context, which the destructor accepts; until assigned to, it must
// not hash.
Sha256::Sha256(Sha256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept {
    // Swapping hands the old context to other, whose destructor frees it.
    if (this != &other)
        std::swap(context_, other.context_);
    return *this;
}

void Sha256::Start() {
    if (EVP_DigestInit_ex(context_->md, Algorithm(), nullptr) != 1)
        LibraryFailed("EVP_DigestInit_ex");
}

void Sha256::Update(const void* data, size_t length) {
    // Empty input returns before data is looked at, so it may be null.
    if (length == 0)
        return;
    if (EVP_DigestUpdate(context_->md, data, length) != 1)
        LibraryFailed("EVP_DigestUpdate");
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_->md, digest.data(), &size) != 1 || size != kSha256Size)
        LibraryFailed("EVP_DigestFinal_ex");
    Start();
    return digest;
}

Sha256Digest Sha256Of(const void* data, size_t length) {
    Sha256 sha;
    sha.Update(data, length);
    return sha.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * kSha256Size);
    for (uint8_t byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

bool ParseSha256Hex(std::string_view text, Sha256Digest& digest) {
    if (text.size() != 2 * kSha256Size)
        return false;
    // Filled apart from digest, so a bad digit halfway leaves the caller's value untouched.
    Sha256Digest parsed{};
    for (size_t i = 0; i < kSha256Size; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "aF" gives 10 and 15, so 10 << 4 | 15 = 175.
        parsed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    digest = parsed;
    return true;
}

}  // namespace zendril
