// scratch_dir: a folder of the running test's own for the files it writes, so that no
// two tests, and no two suites run at once on one machine, share a name: made by
// mkdtemp under the test framework's temporary folder (TEST_TMPDIR, else TMPDIR, else
// /tmp), named after the test so that one left behind can be told, and removed with
// what it holds when the object goes. POSIX only, as are the tests that write files.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class scratch_dir {
public:
    scratch_dir() {
        std::string name = "cab";
        if (const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info())
            name += std::string(".") + t->test_suite_name() + "." + t->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
        if (name.size() > 120) name.resize(120);
        std::string templ = testing::TempDir() + name + ".XXXXXX";
        if (!mkdtemp(&templ[0])) {
            ADD_FAILURE() << "cannot make a scratch folder " << templ;
            return;
        }
        path_ = templ + "/";
        made_ = true;
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir() {
        std::error_code ec;
        if (made_) std::filesystem::remove_all(path_, ec);
    }

    // The folder, with a '/' at its end, and a file in it.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + name; }

private:
    std::string path_ = "/nonexistent/";  // when mkdtemp failed: writes fail, and say so
    bool made_ = false;
};
