// Plain pixel buffers for the effect pipeline: a 24-bit colour image and an
// 8-bit alpha image, and the 0x00BBGGRR colour values the effect settings use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zendril {

// Colour as the effect settings store it: 0x00BBGGRR for an RGB colour, or
// 0xFF0000nn for a reference to system colour nn. The pixel core only ever
// sees RGB colours: whoever fills the settings (the widget, which knows the
// palette) resolves system colours before they reach it. Should a reference
// slip through anyway, its low three bytes are taken as they are.
using TColor = int32_t;

// clGrayText, the default mask colour (the system's disabled-text colour).
inline constexpr TColor kClGrayText = static_cast<TColor>(0xFF000011u);
inline constexpr TColor kClBlack = 0;

inline constexpr bool IsSystemColor(TColor c) {
    return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u;
}
inline constexpr uint8_t ColorRed(TColor c) {
    return static_cast<uint8_t>(c & 0xFF);
}
inline constexpr uint8_t ColorGreen(TColor c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
inline constexpr uint8_t ColorBlue(TColor c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}
inline constexpr TColor MakeColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16));
}

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 24-bit image: three bytes per pixel in the order blue, green, red; rows
// follow each other without padding, row 0 first.
class Image24 {
  public:
    static constexpr int kBytesPerPixel = 3;

    Image24() = default;
    Image24(int width, int height) { Resize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    int BytesPerRow() const { return width_ * kBytesPerPixel; }

    // New contents are black. A negative size counts as 0.
    void Resize(int width, int height) {
        width_ = width > 0 && height > 0 ? width : 0;
        height_ = width > 0 && height > 0 ? height : 0;
        bytes_.assign(static_cast<size_t>(width_) * height_ * kBytesPerPixel, 0);
    }

    void Fill(Rgb c) {
        for (size_t i = 0; i < bytes_.size(); i += kBytesPerPixel) {
            bytes_[i] = c.b;
            bytes_[i + 1] = c.g;
            bytes_[i + 2] = c.r;
        }
    }

    uint8_t* Row(int y) { return bytes_.data() + static_cast<size_t>(y) * BytesPerRow(); }
    const uint8_t* Row(int y) const {
        return bytes_.data() + static_cast<size_t>(y) * BytesPerRow();
    }

    Rgb Pixel(int x, int y) const {
        const uint8_t* p = Row(y) + x * kBytesPerPixel;
        return Rgb{p[2], p[1], p[0]};
    }
    void SetPixel(int x, int y, Rgb c) {
        uint8_t* p = Row(y) + x * kBytesPerPixel;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    size_t SizeInBytes() const { return bytes_.size(); }

    friend bool operator==(const Image24&, const Image24&) = default;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bytes_;
};

// 8-bit image, one byte per pixel, rows without padding, row 0 first.
class Image8 {
  public:
    Image8() = default;
    Image8(int width, int height) { Resize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    // New contents are 0. A negative size counts as 0.
    void Resize(int width, int height) {
        width_ = width > 0 && height > 0 ? width : 0;
        height_ = width > 0 && height > 0 ? height : 0;
        bytes_.assign(static_cast<size_t>(width_) * height_, 0);
    }

    void Fill(uint8_t value) { bytes_.assign(bytes_.size(), value); }

    uint8_t* Row(int y) { return bytes_.data() + static_cast<size_t>(y) * width_; }
    const uint8_t* Row(int y) const { return bytes_.data() + static_cast<size_t>(y) * width_; }

    uint8_t At(int x, int y) const { return Row(y)[x]; }
    void Set(int x, int y, uint8_t value) { Row(y)[x] = value; }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    size_t SizeInBytes() const { return bytes_.size(); }

    friend bool operator==(const Image8&, const Image8&) = default;

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace zendril
