/* What the hardware allows a merge: each part is read in turn into one
 * 512 KiB aligned buffer and written out, leaving out what a merge leaves
 * out: the first part's 13-byte header and, with -c, each part's last byte
 * (its check byte), in which case every data byte is also added (the compiler
 * vectorises the loop). So the data move between offsets of the parts and of
 * the output that are aligned differently, as a merge's data must; a loop
 * that copied the parts whole (as cat does) would copy aligned data, which
 * this machine's kernel does 10-15 % faster. scripts/bench builds it with
 * -O3 -march=native and times it beside cat and zendril-cli merge.
 *   bench-floor [-c] OUTPUT PART... */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlock = 512 << 10, kHeader = 13 };

int main(int argc, char** argv) {
    int arg = 1;
    int check = 0;
    if (argc > 1 && strcmp(argv[1], "-c") == 0) {
        check = 1;
        ++arg;
    }
    if (argc - arg < 2)
        return 2;
    int out = open(argv[arg++], O_WRONLY | O_CREAT | O_EXCL, 0644);
    unsigned char* buffer = aligned_alloc(4096, kBlock);
    if (out < 0 || !buffer)
        return 1;
    const int first = arg;
    uint8_t sum = 0;
    for (int i = first; i < argc; ++i) {
        int in = open(argv[i], O_RDONLY);
        struct stat st;
        if (in < 0 || fstat(in, &st) != 0)
            return 1;
        off_t at = i == first ? kHeader : 0;
        const off_t end = st.st_size - check;
        while (at < end) {
            const size_t want = end - at < kBlock ? (size_t)(end - at) : kBlock;
            const ssize_t n = pread(in, buffer, want, at);
            if (n <= 0)
                return 1;
            if (check)
                for (ssize_t k = 0; k < n; ++k) sum += buffer[k];
            for (ssize_t w = 0; w < n;) {
                const ssize_t m = write(out, buffer + w, (size_t)(n - w));
                if (m <= 0)
                    return 1;
                w += m;
            }
            at += n;
        }
        close(in);
    }
    printf("%u\n", sum);
    return close(out) == 0 ? 0 : 1;
}
