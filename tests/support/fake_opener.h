#pragma once
// A stand-in for xdg-open: a shell script of the test's choosing in a folder
// of its own, which is the whole PATH while the object lives.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace pn::test {

class FakeOpener {
public:
    // `body` runs under /bin/sh with the folder as "$1"; an empty body means
    // no xdg-open at all.
    explicit FakeOpener(const std::string& body) {
        if (!body.empty()) {
            std::ofstream(script()) << "#!/bin/sh\n" << body << "\n";
            chmod(script().c_str(), 0755);
        }
        const char* old = std::getenv("PATH");
        had_path_ = old != nullptr;
        saved_ = old ? old : "";
        setenv("PATH", bin_.path().c_str(), 1);
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;
    ~FakeOpener() {
        if (had_path_)
            setenv("PATH", saved_.c_str(), 1);
        else
            unsetenv("PATH");
    }
    std::string script() const { return (bin_ / "xdg-open").string(); }
    const TempFolder& folder() const { return bin_; }

private:
    TempFolder bin_;
    bool had_path_ = false;
    std::string saved_;
};

}  // namespace pn::test
