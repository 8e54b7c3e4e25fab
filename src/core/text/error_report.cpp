/*
 * Builds the web address of an error report as text and opens nothing itself. The class name and
 * message are joined and escaped as one value, then the trace ring follows as count and id pairs.
 * The overload without a ring copies the calling thread's ring at that moment and passes it on.
 */
#include "core/text/error_report.h"

#include "core/text/trace.h"

namespace zendril {

std::string ReportEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so that a byte of 0x80 or more shifts to an index of 0 to 15: 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                   (byte >= 'a' && byte <= 'z') || byte == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string ReportTrail(const int32_t (&ids)[10], const int32_t (&counts)[10]) {
    std::string out;
    for (int k = 0; k < 10; ++k) {
        if (k > 0)
            out += '+';
        out += std::to_string(counts[k]);
        out += 'x';
        out += std::to_string(ids[k]);
    }
    return out;
}

std::string ReportTrail() {
    // The array parameters have a fixed length of ten, as has the loop over them.
    static_assert(kTraceSlots == 10, "the report carries exactly ten slots");
    return ReportTrail(TraceIds, TraceCounts);
}

std::string ReportAddress(std::string_view site, std::string_view className,
                          std::string_view message) {
    return ReportAddress(site, className, message, CopyTraceRing());
}

std::string ReportAddress(std::string_view site, std::string_view className,
                          std::string_view message, const TraceSnapshot& ring) {
    std::string report(className);
    report += ':';
    report += message;
    std::string address(site);
    address += "errep.php?p=zendril_2_2&m=";
    // Escaped after joining, so the colon between class and message arrives as "%3A".
    address += ReportEscape(report);
    address += "&i=";
    address += ReportTrail(ring.ids, ring.counts);
    return address;
}

}  // namespace zendril
