#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(SystemInfo, FolderIsHandedToTheOpenerAsOneArgument) {
    test::TempFolder bin;
    test::TempFolder target;
    const std::filesystem::path record = bin / "opened";
    const std::filesystem::path script = bin / "xdg-open";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '" << record.string()
            << ".tmp' '" << record.string() << "'\n";
    }
    chmod(script.c_str(), 0755);
    // A name a shell would read as a second command.
    const std::filesystem::path folder = target / "save; touch injected";
    std::filesystem::create_directories(folder);

    const char* old_path = getenv("PATH");
    std::string saved = old_path ? old_path : "";
    setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_TRUE(open_in_file_manager(folder));
    setenv("PATH", saved.c_str(), 1);

    // The opener runs detached; give it a moment to leave its record.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) usleep(10000);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1|" + folder.string());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "injected"));
}

}  // namespace
}  // namespace pn
