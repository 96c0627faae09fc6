#pragma once
// Test fixture: every test runs in a fresh working directory with log.txt open, with default settings and no
// collision rules that the test may change and hands to what it calls.
#include "common/log.h"
#include "settings/col_rules.h"
#include "settings/settings.h"
#include "tests/builder/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Releases every text it is sent at once, to the console, the log and the error output, as the program's
// releasing thread would.
class ReleaseNow : public MessageSink {
public:
    void message(const std::string& text) override { releaseMessage(text); }
    void error(const std::string& text) override { releaseError(text); }
};

class LoggedDirTest : public ::testing::Test {
protected:
    explicit LoggedDirTest(const char* tag) : tag_(tag) {}
    void SetUp() override
    {
        dir_ = makeTempDir(tag_);
        cwd_.reset(new ScopedCwd(dir_));
        ASSERT_TRUE(openLog());
    }
    void TearDown() override
    {
        closeLog();
        cwd_.reset();
        removeTree(dir_);
    }
    // The messages written since the log was last (re)opened.
    std::string takeLog()
    {
        closeLog();
        std::string text = readFileText(dir_ + "/log.txt");
        openLog();
        return text;
    }
    Settings settings = defaultSettings();
    ColMaterialRules rules;
    ReleaseNow released; // a sink for what the code under test says
    std::string tag_;
    std::string dir_;
    std::unique_ptr<ScopedCwd> cwd_;
};
