/* What the hardware allows a merge that sums its data: each file is read in
 * turn into one 512 KiB aligned buffer, every byte is added (the compiler
 * vectorises the loop) and the buffer is written out. scripts/bench builds it
 * with -O3 -march=native and times it beside cat and zendril-cli merge.
 *   bench-floor OUTPUT PART... */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kBlock = 512 << 10 };

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    int out = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0644);
    unsigned char* buffer = aligned_alloc(4096, kBlock);
    if (out < 0 || !buffer)
        return 1;
    uint8_t sum = 0;
    for (int i = 2; i < argc; ++i) {
        int in = open(argv[i], O_RDONLY);
        if (in < 0)
            return 1;
        ssize_t n;
        while ((n = read(in, buffer, kBlock)) > 0) {
            for (ssize_t k = 0; k < n; ++k) sum += buffer[k];
            for (ssize_t w = 0; w < n;) {
                ssize_t m = write(out, buffer + w, (size_t)(n - w));
                if (m <= 0)
                    return 1;
                w += m;
            }
        }
        close(in);
        if (n < 0)
            return 1;
    }
    printf("%u\n", sum);
    return close(out) == 0 ? 0 : 1;
}
