// Display of byte counts and of elapsed/remaining times.
#pragma once

#include <cstdint>
#include <string>

namespace zendril {

// "1,457,664 Bytes" up to 1024 bytes; above, "1.39 MB (1,457,664 Bytes)"
// (withBytes) or "1.39 MB". The grouping separator is always ","; the decimal
// separator is the one of the C library's current numeric locale.
std::string FormatSize(bool withBytes, int64_t size);

// Hours, minutes and seconds as "%.2d:%.2d:%.2d"; hours are not wrapped.
std::string FormatTime(int64_t seconds);

}  // namespace zendril
