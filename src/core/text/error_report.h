// The address of an unexpected-error report: the maker's site receives the
// exception's class and message and the breadcrumb ring as a web address the
// user's browser opens; the program sends nothing itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/trace.h"

namespace zendril {

// Byte by byte: a space becomes "+"; digits, ASCII letters and "_" stay; any
// other byte (UTF-8 sequences, line breaks, "+" and ":" included) becomes "%"
// and two upper-case hexadecimal digits.
std::string ReportEscape(std::string_view text);

// The ring's ten slots, oldest first, each as count "x" id, joined with "+".
std::string ReportTrail(const int32_t (&ids)[10], const int32_t (&counts)[10]);
// The same for the calling thread's ring as it is now.
std::string ReportTrail();

// site (ending with "/") + "errep.php?p=zendril_2_2&m=" + escaped
// "className:message" + "&i=" + the calling thread's trail.
std::string ReportAddress(std::string_view site, std::string_view className,
                          std::string_view message);
// The same with the trail of a ring copied earlier.
std::string ReportAddress(std::string_view site, std::string_view className,
                          std::string_view message, const TraceSnapshot& ring);

}  // namespace zendril
