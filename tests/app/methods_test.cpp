/*
 * Drives the page's methods by name through CallMethod, with the arguments as the text of a JSON
 * array and the answer as JSON text or an error. A fixture joins an App, a FakeShell that answers
 * the dialogs and a Page, and keeps the configuration in a temporary folder. The tests cover the
 * list of names, one working call of each method, the wording of argument errors, the catalogue,
 * and the agreement between checking a suffix and saving it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/fake_shell.hpp"
#include "app/methods.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;

// GoogleTest builds a new fixture for each test, so the queue, the identifiers and the saved
// settings start afresh every time.
class MethodTable : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the environment of whoever runs the tests must not reach the
        // page. Both variables are settled before Startup, so that whatever it reads is already
        // the test's own.
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        // Keeps settings saved by a test out of the user's real configuration. The final 1
        // replaces a value that is already set, and the change lasts for the whole process until
        // the next SetUp sets it again.
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        page.Startup(Context::Background());
    }
    // Returns the raw JSON text, so that a test can compare it exactly. A refused call marks the
    // test as failed but does not stop it; the empty text returned then makes a later parse throw.
    std::string call(const std::string& method, const std::string& args) {
        auto r = CallMethod(page, method, args);
        EXPECT_TRUE(r.ok()) << method << ": " << (r ? "" : r.message());
        return r ? *r : "";
    }
    // The counterpart of call: success is the failure here, and it returns an empty text that
    // matches no expected message.
    std::string refusal(const std::string& method, const std::string& args) {
        auto r = CallMethod(page, method, args);
        EXPECT_FALSE(r.ok()) << method << " " << args;
        return r ? "" : r.message();
    }
    TempDir dir;
    FakeShell shell;
    App app;
    // Declared last because it is built from app and shell: members are built in this order and
    // destroyed in reverse, so the page goes before the two objects it was given.
    Page page{app, shell};
};

// Comparing vectors checks the order as well as the names. A new page method has to be added to
// this list at its alphabetical place.
TEST_F(MethodTable, ExposesExactlyThePublicMethods) {
    EXPECT_EQ(MethodNames(),
              (std::vector<std::string>{"AddFilesDialog", "AddFolderDialog", "AddPaths", "CancelClean", "CheckSuffix",
                                        "ClearFiles", "DeleteBackups", "ExportMetadataCsv", "ExportPrivacyReportJson",
                                        "GetCatalog", "GetEngineStatus", "GetFiles", "GetSettings", "OpenOutputFolder",
                                        "RemoveFiles", "SaveSettings", "SelectOutputFolder", "StartClean"}));
    // Names are matched exactly: "getfiles" is refused although "GetFiles" exists, and an empty
    // name gets the same message with nothing between the quotes.
    for (const std::string internal :
         {"addPaths", "startup", "sortedFiles", "applyCleanResult", "newID", "getfiles", "", "NoSuchThing"})
        EXPECT_EQ(refusal(internal, "[]"), "unknown method \"" + internal + "\"");
}

// The calls share one page and build on each other, so their order matters: the file must be added
// before it can be removed, and the settings saved before they are read back.
TEST_F(MethodTable, EachMethodCallableByName) {
    EXPECT_EQ(call("GetFiles", "[]"), "[]");
    // The outer array holds the arguments and the inner one is the single argument, a list of
    // paths.
    const auto addedJson =
        nlohmann::json::parse(call("AddPaths", nlohmann::json::array({{Fixture("photo.jpg")}}).dump()));
    // The first file of a new page gets "f1", and the RemoveFiles call below relies on that.
    EXPECT_EQ(addedJson["files"][0]["id"], "f1");
    EXPECT_EQ(addedJson["files"][0]["status"], "sensitive_metadata_found");
    EXPECT_EQ(call("AddPaths", "[null]"), R"({"files":[],"folderErrors":[],"alreadyListed":0})")
        << "a null list reads as an empty one";
    // Still one file: the null list before it neither added a row nor emptied the queue.
    EXPECT_EQ(nlohmann::json::parse(call("GetFiles", "[]")).size(), 1u);
    // A method with nothing to return answers with the JSON text null, not with an empty text.
    EXPECT_EQ(call("RemoveFiles", R"([["f1"]])"), "null");
    EXPECT_EQ(call("GetFiles", "[]"), "[]");
    EXPECT_EQ(call("ClearFiles", "[]"), "null");
    EXPECT_EQ(nlohmann::json::parse(call("GetEngineStatus", "[]"))["ready"], true);
    EXPECT_EQ(call("CancelClean", "[]"), "null");
    EXPECT_EQ(call("DeleteBackups", "[]"), R"({"deleted":[],"failures":[]})") << "no clean has left any";

    // Leaves out preserveTimestamps on purpose; the check below shows that a missing field becomes
    // false.
    EXPECT_EQ(call("SaveSettings", R"([{"defaultProfile":"all","suffix":"_mine","replaceOriginal":true}])"), "null");
    const auto settings = nlohmann::json::parse(call("GetSettings", "[]"));
    EXPECT_EQ(settings["suffix"], "_mine");
    EXPECT_EQ(settings["replaceOriginal"], true);
    EXPECT_FALSE(settings.contains("theme"));
    EXPECT_EQ(settings["preserveTimestamps"], false) << "a bound argument starts from zero values";

    // Has to come before the folder answer is set: the fake still answers with an empty path here,
    // which counts as a cancelled dialog.
    EXPECT_EQ(call("AddFolderDialog", "[]"), R"({"files":[],"folderErrors":[],"alreadyListed":0})");
    shell.folderAnswer = std::string("/picked/folder");
    EXPECT_EQ(call("SelectOutputFolder", R"([""])"), "\"/picked/folder\"");
    EXPECT_EQ(call("AddFilesDialog", "[]"), R"({"files":[],"folderErrors":[],"alreadyListed":0})")
        << "a cancelled dialog adds nothing";
    // The expected text is two quote characters, the JSON form of an empty string, meaning that
    // there is no problem with the suffix.
    EXPECT_EQ(call("CheckSuffix", R"(["_clean"])"), R"("")");
    EXPECT_EQ(call("ExportMetadataCsv", "[]"), "\"\"") << "a cancelled save dialog answers the empty text";
    EXPECT_EQ(call("ExportPrivacyReportJson", "[]"), "\"\"");
    // The null answer does not carry the outcome of the batch; the end is announced by an event.
    // An empty list of files is accepted and still leads to clean:done.
    EXPECT_EQ(call("StartClean", R"([{"fileIds":[],"profile":"privacy"}])"), "null");
    shell.waitFor("clean:done");
    EXPECT_EQ(refusal("OpenOutputFolder", R"(["relative/path"])"),
              "cannot open folder \"relative/path\": not an absolute path");
}

// Arguments are counted from 1 in the messages, while a wrong field inside an object is named by
// its key, as with fileIds. A list with a wrong element, such as [[1]], is reported as an array as
// a whole; the element itself is not named.
TEST_F(MethodTable, WrongArgumentsAreClearErrors) {
    struct Case {
        std::string method, args, message;
    } cases[] = {
        {"GetFiles", "[1]", "GetFiles takes 0 argument(s), got 1"},
        {"AddPaths", "[]", "AddPaths takes 1 argument(s), got 0"},
        {"AddPaths", R"(["/a.jpg"])", "cannot read argument 1: expected an array of strings, got a string"},
        {"AddPaths", "[[1]]", "cannot read argument 1: expected an array of strings, got an array"},
        {"RemoveFiles", R"({"ids":[]})", "arguments of RemoveFiles must be a JSON array"},
        {"StartClean", R"([{"fileIds":"f1"}])", "cannot read fileIds: expected an array of strings, got a string"},
        {"StartClean", "[[]]", "cannot read clean request: expected an object, got an array"},
        {"SaveSettings", R"([{"replaceOriginal":"yes"}])",
         "cannot read replaceOriginal: expected a boolean, got a string"},
        {"OpenOutputFolder", "[42]", "cannot read argument 1: expected a string, got a number"},
        {"CheckSuffix", "[]", "CheckSuffix takes 1 argument(s), got 0"},
        {"CheckSuffix", "[true]", "cannot read argument 1: expected a string, got a boolean"},
        {"GetCatalog", R"([""])", "GetCatalog takes 0 argument(s), got 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.method, c.args), c.message) << c.method << " " << c.args;
    // Only the fixed beginning is compared, since the rest describes the syntax error in detail. A
    // result of 0 from rfind with start 0 means that the message begins with this text.
    EXPECT_EQ(refusal("GetFiles", "[1,").rfind("arguments of GetFiles are not valid JSON: ", 0), 0u);
}

// The page draws its categories, profiles and statuses from this answer alone.
TEST_F(MethodTable, CatalogNamesEveryCategoryProfileAndStatusInOrder) {
    using nlohmann::json;
    // The three flags are all booleans in a row, so the compiler would not notice a swap.
    // Timestamps are the one category here that is sensitive and can be ticked but is not marked
    // for privacy, in line with the profile text that says they may be kept.
    const auto category = [](const char* name, const char* label, bool sensitive, bool custom, bool privacy) {
        return json{
            {"name", name}, {"label", label}, {"sensitive", sensitive}, {"custom", custom}, {"privacy", privacy}};
    };
    const auto named = [](const char* name, const char* label) { return json{{"name", name}, {"label", label}}; };
    // The JSON library reads a list of pairs that each begin with a string as an object, and other
    // lists as arrays. Arrays compare in order, so moving a category, profile or status fails the
    // test.
    const json want = {
        {"categories",
         {category("gps", "GPS / Location", true, true, true), category("author", "Author / Creator", true, true, true),
          category("camera", "Camera / Device", true, true, true),
          category("software", "Software / Application", true, true, true),
          category("company", "Company / Manager", true, true, true),
          category("comments", "Comments / Descriptions", true, true, true),
          category("timestamps", "Timestamps", true, true, false), category("other", "Other", false, false, false)}},
        {"profiles",
         {{{"name", "privacy"},
           {"label", "Privacy Clean"},
           {"description",
            "Removes GPS, people, camera, software, company and comments; timestamps too unless kept in Settings."}},
          {{"name", "all"},
           {"label", "Remove All Metadata"},
           {"description",
            "Removes everything that can be removed; the picture's orientation and colour profile stay."}},
          {{"name", "custom"}, {"label", "Custom"}, {"description", "Removes only the categories you tick."}}}},
        {"statuses",
         {named("pending", "Pending"), named("clean", "Clean"), named("metadata_found", "Metadata Found"),
          named("sensitive_metadata_found", "Sensitive Metadata Found"), named("unsupported", "Unsupported"),
          named("error", "Error"), named("cleaned", "Cleaned"), named("not_cleaned", "Not cleaned")}},
        {"texts",
         {{"inspectOnly",
           "Inspect only: Nimbrel can read this file\xe2\x80\x99s metadata but cannot clean this type of file."}}},
    };
    const std::string answer = call("GetCatalog", "[]");
    // Key order matters to nobody, but a key's absence or an extra one does.
    EXPECT_EQ(json::parse(answer), want) << answer;
}

// The page asks before it saves; SaveSettings refuses the same suffixes with the same words.
TEST_F(MethodTable, CheckSuffixAnswersWhatSaveSettingsRefuses) {
    using nlohmann::json;
    // An empty problem means that the suffix is accepted. Two dots are refused only when they are
    // the whole suffix: "..a" passes. One two-byte character passes and another is refused as a
    // control character, so the check has to judge whole characters, not single bytes.
    struct Case {
        std::string suffix, problem;
    } cases[] = {
        {"", ""},
        {"_clean", ""},
        {"..a", ""},
        {"_\xc3\xbc", ""},
        {"a/b", "a suffix cannot hold \"/\""},
        {"..\\x", "a suffix cannot hold \"\\\""},
        {"..", "a suffix cannot be \"..\""},
        {"_\n", "a suffix cannot hold control characters"},
        {"_\xc2\x9b", "a suffix cannot hold control characters"},
        {"_\xe2\x80\xaegpj", "a suffix cannot hold invisible or direction-changing characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // Building the argument with the JSON library escapes the backslash and the line break,
        // which would make hand-joined text invalid.
        EXPECT_EQ(json::parse(call("CheckSuffix", json::array({c.suffix}).dump())), c.problem);
        // Calls CallMethod directly because either outcome may be right here; call would fail the
        // test on an expected refusal.
        const auto saved = CallMethod(page, "SaveSettings",
                                      json::array({{{"defaultProfile", "privacy"}, {"suffix", c.suffix}}}).dump());
        if (c.problem.empty())
            EXPECT_TRUE(saved.ok()) << saved.message();
        else
            EXPECT_EQ(saved.ok() ? "" : saved.message(), c.problem);
    }
}

}  // namespace
}  // namespace nimbrel::app
