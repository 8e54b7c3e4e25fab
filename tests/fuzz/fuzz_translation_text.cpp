// A translation text file as any user may load it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/own_texts.h"
#include "core/text/translation_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = zendril::DecodeTranslationText(data, size);
    for (const std::string& line : lines) {
        (void)zendril::ParseTruthValue(line);
        (void)zendril::IsTranslatable(line);
        // Any line may be an own text's line: taken as a text and written
        // again, it is the same line.
        if (zendril::OwnTextLine(zendril::OwnTextFromLine(line)) != line)
            std::abort();
    }
    // What was read is valid text without line breaks: written and read
    // again it gives the same lines.
    const std::string again = zendril::EncodeTranslationText(lines);
    if (zendril::DecodeTranslationText(reinterpret_cast<const uint8_t*>(again.data()),
                                       again.size()) != lines)
        std::abort();
    return 0;
}
