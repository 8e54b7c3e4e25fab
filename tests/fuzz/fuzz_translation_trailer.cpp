// The end of a program file, where a built-in translation is looked for at
// every start.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/text/translation_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("program", 0);
    if (fd < 0)
        std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const zendril::ProgramTranslation read = zendril::ReadProgramTranslation(fd);
    if (read.imageLength > size)
        std::abort();
    if (read.state != zendril::TrailerState::Ok && !read.lines.empty())
        std::abort();
    if (read.state == zendril::TrailerState::Ok &&
        read.imageLength + 2 + zendril::TranslationTrailer::kSize > size)
        std::abort();
    return 0;
}
