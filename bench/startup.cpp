// From exec to the first presented frame of the real program in self-test
// mode on SDL's dummy video driver (the time a user waits for the launcher).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The preloaded probe reads the same monotonic clock. It is shared by all processes, so the two
// readings can be subtracted.
long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void BM_ExecToFirstPresentedFrame(benchmark::State& state) {
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        // Taken before the fork, so process creation is part of the figure.
        long long start = monotonic_ns();
        pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            // The descriptor number travels as text, and the write end stays open across exec
            // because pipe() does not mark it close-on-exec.
            setenv("PELLORAN_PRESENT_FD", std::to_string(fds[1]).c_str(), 1);
            setenv("LD_PRELOAD", PELLORAN_PRESENT_PROBE, 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            int null = open("/dev/null", O_WRONLY);
            // Keeps the program's own output out of the benchmark report.
            dup2(null, 1);
            execl(PELLORAN_PROGRAM, PELLORAN_PROGRAM, "--smoke-test", static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit skips the exit handlers and buffers inherited from
            // the parent, and 127 makes the status check below fail.
            _exit(127);
        }
        // With the parent's copy open, the read would block forever if the child ended without
        // writing.
        close(fds[1]);
        char text[64] = {};
        // One byte is held back, so the zeroed buffer always ends the number for atoll.
        ssize_t got = read(fds[0], text, sizeof text - 1);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not present a frame");
            return;
        }
        // Nanoseconds to seconds: a difference of 85,000,000 is reported as 0.085. The wait for
        // the child's exit is not included.
        state.SetIterationTime(double(std::atoll(text) - start) / 1e9);
    }
}
BENCHMARK(BM_ExecToFirstPresentedFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

}  // namespace
