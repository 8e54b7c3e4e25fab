// Which parts of a set are in its folder, from one reading of the folder: a
// header may announce up to 16,777,215 parts, and looking each one up by name
// would take minutes when most are missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zendril {

// The row indexes below count whose part may be in the folder of base (the
// set's first part): every entry named like base followed by nothing (row 0)
// or by the decimal number row - 1, its extension in any letter case. Sorted,
// each once. Nothing when the folder cannot be read; then every row must be
// looked up by name.
std::optional<std::vector<int64_t>> RowsInFolder(const std::string& base, int64_t count);

}  // namespace zendril
