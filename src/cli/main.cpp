#include <cstdio>

int main() {
    std::fputs("zendril-cli: nothing here yet\n", stderr);
    return 2;
}
