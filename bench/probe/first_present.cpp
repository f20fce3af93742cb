// Preloaded into the program by bench_startup: writes the time of the first
// presented frame (CLOCK_MONOTONIC, nanoseconds) to the descriptor named by
// PELLORAN_PRESENT_FD, then presents as usual.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static bool noted = false;
    if (!noted) {
        noted = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (const char* fd = std::getenv("PELLORAN_PRESENT_FD"))
            dprintf(std::atoi(fd), "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    }
    using Present = void (*)(SDL_Renderer*);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    real(renderer);
}
