/*
 * Runs the platform helpers against the real system: a font lookup, a tick counter and the launch
 * of a folder opener. For the launch, FakeOpener stands a small shell script in for the opener,
 * start_file_manager starts it, and the returned helper is polled until it ends. What the script
 * did is judged from outside, by the file it wrote or by what reached a pipe laid over the test's
 * own output.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_opener.h"
#include "support/temp_folder.h"

namespace pn {
namespace {

TEST(SystemInfo, UiFontIsAReadableSansSerifFile) {
    auto font = find_ui_font();
    ASSERT_TRUE(font.has_value()) << "fonts-dejavu-core provides one";
    EXPECT_TRUE(std::filesystem::is_regular_file(*font));
    std::string extension = font->extension().string();
    EXPECT_TRUE(extension == ".ttf" || extension == ".otf") << *font;
}

TEST(SystemInfo, TickCountRuns) {
    uint64_t first = system_tick_ms();
    EXPECT_GT(first, 0u);
    EXPECT_GE(system_tick_ms(), first);
}

// Waits (a few seconds at most) for the helper to end.
HelperState wait_for(HelperProcess& helper) {
    // 500 polls 10 ms apart make about five seconds. A helper still running then yields kRunning,
    // so a stuck one fails an expectation instead of hanging the test.
    HelperState state = poll_helper(helper);
    for (int i = 0; i < 500 && state == HelperState::kRunning; ++i) {
        usleep(10000);
        state = poll_helper(helper);
    }
    return state;
}

TEST(SystemInfo, FolderIsHandedToTheOpenerAsOneArgument) {
    test::TempFolder target;
    test::TempFolder records;
    const std::filesystem::path record = records / "opened";
    // The script records its argument count and first argument. A folder passed whole gives "1|"
    // and the path; one split at its spaces would give a higher count.
    test::FakeOpener opener("printf '%s|%s' \"$#\" \"$1\" > '" + record.string() + "'");
    // A name a shell would read as a second command.
    const std::filesystem::path folder = target / "save; touch injected";
    std::filesystem::create_directories(folder);

    std::optional<HelperProcess> helper = start_file_manager(folder);
    ASSERT_TRUE(helper.has_value());
    EXPECT_EQ(wait_for(*helper), HelperState::kSucceeded);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1|" + folder.string());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
    EXPECT_EQ(poll_helper(*helper), HelperState::kFailed) << "reaped once";
}

TEST(SystemInfo, TheOpenersOutputGoesNowhereAndItsFailureIsSeen) {
    test::TempFolder target;
    // Our own standard output and error, caught in a pipe meanwhile.
    int caught[2];
    ASSERT_EQ(pipe(caught), 0);
    const int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    // Flush first, or text buffered earlier would land in the pipe and be taken for the opener's.
    fflush(stdout);
    fflush(stderr);
    dup2(caught[1], STDOUT_FILENO);
    dup2(caught[1], STDERR_FILENO);
    HelperState failed, succeeded;
    {
        test::FakeOpener opener("echo 'no handler' ; echo 'seventeen lines' >&2 ; exit 4");
        std::optional<HelperProcess> helper = start_file_manager(target.path());
        // No assertion here: it would print into the pipe and, by returning early, leave the
        // streams redirected.
        failed = helper ? wait_for(*helper) : HelperState::kRunning;
    }
    {
        test::FakeOpener opener("read line ; echo \"$line\" >&2 ; exit 0");  // its input is empty, too
        std::optional<HelperProcess> helper = start_file_manager(target.path());
        succeeded = helper ? wait_for(*helper) : HelperState::kRunning;
    }
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    close(caught[1]);
    // With this process's write ends closed, an empty pipe reads as 0. If a child still held one,
    // non-blocking mode gives -1 rather than a hang.
    fcntl(caught[0], F_SETFL, O_NONBLOCK);
    char buffer[256];
    const ssize_t got = read(caught[0], buffer, sizeof buffer);
    close(caught[0]);
    EXPECT_LE(got, 0) << "the opener wrote to our terminal: " << std::string(buffer, size_t(std::max<ssize_t>(got, 0)));
    EXPECT_EQ(failed, HelperState::kFailed);
    EXPECT_EQ(succeeded, HelperState::kSucceeded);

    test::FakeOpener none("");
    EXPECT_FALSE(start_file_manager(target.path()).has_value()) << "no xdg-open on the PATH";
}

}  // namespace
}  // namespace pn
