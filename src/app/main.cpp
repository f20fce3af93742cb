#include <cstdio>

int main() {
    std::puts("Pelloran: Tup-Tup Tanglewood");
    return 0;
}
