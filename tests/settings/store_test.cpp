#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "app/app.hpp"
#include "model/json_records.hpp"
#include "settings/store.hpp"
#include "support/limits.hpp"
#include "support/test_support.hpp"

namespace nimbrel::settings {
namespace {

using namespace nimbrel::testing;

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        file = dir / "Nimbrel/settings.json";
    }
    void writeSettingsFile(const std::string& text) {
        fs::create_directories(dir / "Nimbrel");
        WriteFile(file, text);
    }
    TempDir dir;
    std::string file;
    app::App app;
};

TEST_F(SettingsStore, PathFollowsXdgThenHome) {
    EXPECT_EQ(Path().value(), file);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Path().value(), "/home/someone/.config/Nimbrel/settings.json");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(Path().ok());
    EXPECT_EQ(app.GetSettings(), model::DefaultSettings());
    EXPECT_FALSE(app.SaveSettings(model::DefaultSettings()).ok());
}

TEST_F(SettingsStore, MissingFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(model::ToJson(app.GetSettings()),
              R"({"defaultProfile":"privacy","outputFolder":"","suffix":"_clean","replaceOriginal":false,)"
              R"("preserveTimestamps":true,"lastOutputFolder":"","theme":"dark"})");
    EXPECT_FALSE(fs::exists(dir / "Nimbrel"));
}

TEST_F(SettingsStore, ReadingCases) {
    struct Case {
        std::string text;
        std::function<void(model::Settings&)> expect;
    } cases[] = {
        {R"({"suffix":"_x"})", [](model::Settings& s) { s.Suffix = "_x"; }},
        {R"({"Suffix":"_cap","THEME":"light","unknown":[1,2]})",
         [](model::Settings& s) {
             s.Suffix = "_cap";
             s.Theme = "light";
         }},
        {R"({"suffix":"_x","replaceOriginal":"yes"})", [](model::Settings&) {}},
        {"", [](model::Settings&) {}},
        {"null", [](model::Settings&) {}},
        {"{not json", [](model::Settings&) {}},
        {R"({"defaultProfile":"","suffix":""})",
         [](model::Settings& s) {
             s.DefaultProfile = "";
             s.Suffix = "";
         }},
        {R"({"preserveTimestamps":false,"lastOutputFolder":"/a \u0026 b"})",
         [](model::Settings& s) {
             s.PreserveTimestamps = false;
             s.LastOutputFolder = "/a & b";
         }},
    };
    for (const auto& c : cases) {
        writeSettingsFile(c.text);
        model::Settings expected = model::DefaultSettings();
        c.expect(expected);
        EXPECT_EQ(app.GetSettings(), expected) << c.text;
    }
}

TEST_F(SettingsStore, SaveLayoutAndRoundTrip) {
    model::Settings s = model::DefaultSettings();
    s.LastOutputFolder = "/home/u/Tom & Jerry <out>";
    s.ReplaceOriginal = true;
    ASSERT_TRUE(app.SaveSettings(s));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text, model::SettingsFileText(s));
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find(R"("lastOutputFolder": "/home/u/Tom \u0026 Jerry \u003cout\u003e")"), std::string::npos);
    EXPECT_EQ(app.GetSettings(), s);
    struct stat st {};
    ::stat((dir / "Nimbrel").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(SettingsStore, FailedSaveLeavesThePreviousFileIntact) {
    model::Settings s = model::DefaultSettings();
    s.Suffix = "_first";
    ASSERT_TRUE(app.SaveSettings(s));
    const std::string before = ReadFile(file);
    s.Suffix = std::string(8192, 'x');
    {
        FileSizeLimit limit(64);  // a full disk part-way through the write
        EXPECT_FALSE(app.SaveSettings(s).ok());
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Nimbrel"), fs::directory_iterator()), 1)
        << "no temporary is left behind";
}

}  // namespace
}  // namespace nimbrel::settings
