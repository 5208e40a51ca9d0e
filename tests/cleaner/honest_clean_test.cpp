// A reported clean means what it says: what the request promised is gone from
// the written file (or the file is reported failed with the names), "all"
// keeps the picture, and a cleaned PDF cannot be rolled back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clean_helpers.hpp"
#include "cleaner/leftovers.hpp"
#include "cleaner/pdf_rewrite.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::BlockRemovalArgs;
using detail::FindLeftovers;
using detail::LeftoverError;
using detail::ParseFamilies;
using detail::RewritePdf;
using detail::TargetedRemovalArgs;
using namespace nimbrel::cleaner::testing;
using model::MetadataEntry;

// Category and the two flags come from the scanner's own Classify, so the expectations below move
// with the real classification and not with values typed in here. The tag is passed twice because
// the entry holds a second name after it, which these tests do not tell apart.
MetadataEntry entry(const std::string& group, const std::string& tag, const std::string& value) {
    const auto c = scanner::detail::Classify(group, tag);
    return {group, tag, tag, value, c.Category, c.Sensitive, c.Removable};
}

// Order and duplicates are kept, so comparing the result with a list also checks the order in
// which entries come back.
std::vector<std::string> keysOf(const std::vector<MetadataEntry>& entries) {
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.Group + ":" + e.Tag);
    return keys;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

TEST(Leftovers, FollowTheRequestsPromise) {
    // Every row tests one rule. The blank OwnerName and the Orientation are in no expected list,
    // not even for "all". The two dates count only while timestamps are to go, and Creator is the
    // one entry the "author" category covers.
    const std::vector<MetadataEntry> remaining = {
        entry("IFD1", "Make", "Sony"),
        entry("Canon", "OwnerName", "  "),  // blanked by ExifTool: nothing left to leak
        entry("IFD0", "ModifyDate", "2023:06:02"),
        entry("XMP-xmp", "CreateDate", "2023:06:01"),
        entry("IFD0", "Orientation", "Rotate 90 CW"),
        entry("XMP-dc", "Creator", "Jane"),
    };
    auto custom = copyRequest("out", "custom");
    custom.CustomCategories = std::vector<std::string>{"author"};
    // Differs from the plain privacy request in this flag alone, so the two dates missing from its
    // expected list can only be due to it.
    auto keeping = copyRequest("out");
    keeping.PreserveTimestamps = true;
    const struct {
        const char* name;
        CleanRequest request;
        std::vector<std::string> want;
    } cases[] = {
        {"privacy", copyRequest("out"), {"IFD1:Make", "IFD0:ModifyDate", "XMP-xmp:CreateDate", "XMP-dc:Creator"}},
        {"privacy keeping timestamps", keeping, {"IFD1:Make", "XMP-dc:Creator"}},
        {"all", copyRequest("out", "all"), {"IFD1:Make", "IFD0:ModifyDate", "XMP-xmp:CreateDate", "XMP-dc:Creator"}},
        {"custom author", custom, {"XMP-dc:Creator"}},
        {"unknown profile", copyRequest("out", "everything"), {}},
    };
    // An unknown profile promises nothing, so nothing counts as left over even though Make and
    // Creator are still there. The comparison is ordered: leftovers keep the order of the
    // remaining entries.
    for (const auto& c : cases) EXPECT_EQ(keysOf(FindLeftovers(remaining, c.request)), c.want) << c.name;
}

TEST(Leftovers, ArgumentsAndMessage) {
    // IFD1:Make is in the list twice and SerialNumber under two groups. The four entries must give
    // three arguments, in order of first appearance: a repeat of the same group and tag is
    // dropped, while the same tag in another group is not.
    const std::vector<MetadataEntry> left = {entry("Canon", "SerialNumber", "1"), entry("IFD1", "Make", "Sony"),
                                             entry("IFD1", "Make", "Sony"), entry("Pentax", "SerialNumber", "2")};
    EXPECT_EQ(TargetedRemovalArgs(left),
              (std::vector<std::string>{"-Canon:SerialNumber=", "-IFD1:Make=", "-Pentax:SerialNumber="}));
    // The part before the first colon is the family and the rest is the key, so
    // "MakerNotes:Canon:SerialNumber" becomes "Canon:SerialNumber" with "MakerNotes". A name with
    // a single colon, such as "File:Comment", stays whole as the key and gives "File". SourceFile
    // has no colon and is left out.
    const auto families = ParseFamilies(R"([{"SourceFile":"a.jpg","MakerNotes:Canon:SerialNumber":"0001",
        "EXIF:IFD1:Make":"Sony","File:Comment":"hi"}])");
    EXPECT_EQ(families, (std::map<std::string, std::string>{
                            {"Canon:SerialNumber", "MakerNotes"}, {"IFD1:Make", "EXIF"}, {"File:Comment", "File"}}));
    // 1e999 is well-formed as JSON but too large for a double, so this covers a number that cannot
    // be held, where the "not json" case below covers broken syntax. Both must end in an empty map
    // and not in an exception.
    EXPECT_TRUE(ParseFamilies(R"([{"MakerNotes:Pentax:SerialNumber":1e999}])").empty())
        << "an unreadable document gives no families (the blocks then follow the family-1 groups)";
    // Canon and Pentax both belong to the MakerNotes family, so their two entries collapse into
    // one argument for that block. The EXIF entry is removed by its own group, IFD1, and not by
    // its family, which would take the rest of EXIF with it.
    EXPECT_EQ(
        BlockRemovalArgs(
            left, {{"Canon:SerialNumber", "MakerNotes"}, {"Pentax:SerialNumber", "MakerNotes"}, {"IFD1:Make", "EXIF"}}),
        (std::vector<std::string>{"-MakerNotes:all=", "-IFD1:all="}));
    EXPECT_TRUE(ParseFamilies("not json").empty());
    // The doubled IFD1:Make is named once here too, so the message lists three names for four
    // entries.
    EXPECT_EQ(LeftoverError(left),
              "sensitive metadata could not be removed: Canon:SerialNumber, IFD1:Make, Pentax:SerialNumber");
}

// Whatever the profile promised is gone from the written file, in copies and
// in place, including tags a first pass by name does not reach.
TEST(HonestClean, NothingPromisedIsLeft) {
    for (const std::string fixture : {"makernotes.jpg", "encrypted.pdf", "photo.tif"}) {
        for (const bool inPlace : {false, true}) {
            for (const std::string profile : {"privacy", "all"}) {
                SCOPED_TRACE(fixture + (inPlace ? " in place " : " copy ") + profile);
                // A fresh folder for each combination, so an output or backup from one run cannot
                // change the names the next one gets.
                TempDir dir;
                const auto source = CopyFixture(fixture, dir, fixture);
                const auto request = inPlace ? inPlaceRequest(profile) : copyRequest(dir / "out", profile);
                const auto result = cleanSingle(realEngine(), request, queued(source));
                // The checks below read OutputPath, so a failed clean has to stop here. ASSERT
                // leaves the whole test, and the combinations after it do not run.
                ASSERT_TRUE(result.Success) << result.Error;
                // The written file is scanned again from disk, so the check does not rest on what
                // the clean says about itself.
                const auto written = realEngine().Scanner.Scan(Context::Background(), "x", result.OutputPath);
                EXPECT_TRUE(FindLeftovers(written.Metadata.value_or(std::vector<MetadataEntry>{}), request).empty());
                // The remaining metadata in the result has to agree with that second scan, or the
                // caller would be shown something the file does not hold.
                EXPECT_EQ(result.Remaining, written.Metadata);
            }
        }
    }
}

TEST(HonestClean, MakerNotesLeaveNoTrace) {
    TempDir dir;
    const auto source = CopyFixture("makernotes.jpg", dir, "m.jpg");
    // Shows first that the name can be found in the source's raw bytes. Without this the search
    // after the clean would pass even if the fixture had never held it.
    ASSERT_TRUE(contains(ReadFile(source), "Jane Doe"));
    const auto result = cleanSingle(realEngine(), copyRequest(dir / "out"), queued(source));
    ASSERT_TRUE(result.Success) << result.Error;
    // The raw bytes are searched, not ExifTool's listing, because data that has lost its place in
    // the file's structure is no longer listed but can still be read out of the file.
    const auto bytes = ReadFile(result.OutputPath);
    EXPECT_FALSE(contains(bytes, "Jane Doe")) << "the owner name must not hide in an unreadable maker note";
    EXPECT_FALSE(contains(bytes, "Sony"));
    EXPECT_EQ(PixelSignature(result.OutputPath), PixelSignature(source));
}

// When a pass cannot remove what was promised, the file is kept but the clean
// is not a success, and the names say what is left.
// A file that fails after something was written leaves nothing that looks
// clean: no copy under the clean name, and in place the file as it was with
// no backup beside it, whether backups are kept or not.
TEST(HonestClean, WhatCannotBeRemovedFailsTheFileAndLeavesNothing) {
    // An ExifTool whose writes change nothing and whose reads always show an author.
    const std::string leftover = R"(
case " $* " in
  *" -json "*) printf '[{"SourceFile":"x","IFD0:Artist":"Jane Doe","IFD0:Software":"Edit 2"}]' ;;
  *" -o "*) cp "$src" "$out" ;;
esac
exit 0
)";
    // Writes succeed, reads fail: the result cannot be verified.
    const std::string unreadable = R"(
case " $* " in
  *" -o "*) cp "$src" "$out"; exit 0 ;;
esac
echo 'Error: unreadable' >&2; exit 2
)";
    // Writes succeed, reads warn that the file was read only in part.
    const std::string readInPart = R"(
case " $* " in
  *" -o "*) cp "$src" "$out"; exit 0 ;;
esac
printf '[{"SourceFile":"x","ExifTool:Warning":"JPEG format error","File:FileType":"JPEG"}]'
exit 0
)";
    // The scripts match against the argument list padded with spaces, so " -o " is found as a
    // separate word wherever it stands, first and last place included.
    struct Case {
        std::string name, script, error;
    } cases[] = {
        {"a leftover", leftover, "sensitive metadata could not be removed: IFD0:Artist; the file was left unchanged"},
        {"read only in part", readInPart,
         "metadata removal ran, but Nimbrel could not verify the result: ExifTool could not read all of this file: "
         "JPEG format error; the file was left unchanged"},
        {"no verification", unreadable,
         "metadata removal ran, but Nimbrel could not verify the result: ExifTool could not process the file "
         "(ExifTool: unreadable). The file was left unchanged."},
    };
    for (const auto& c : cases) {
        for (const bool inPlace : {false, true}) {
            for (const bool keepBackups : {true, false}) {
                SCOPED_TRACE(c.name + (inPlace ? ", in place" : ", copy") + (keepBackups ? "" : ", backups discarded"));
                TempDir dir;
                const auto source = CopyFixture("photo.jpg", dir, "in/p.jpg");
                // The scripts use $src and $out without setting them, so findArguments() has to
                // come first in the assembled file.
                const auto fake = WriteScript(dir / "exiftool", findArguments() + c.script);
                auto request = inPlace ? inPlaceRequest() : copyRequest(dir / "out");
                // Only the author category is promised. The first fake also reports IFD0:Software
                // on each read, and the expected error names IFD0:Artist alone, so tags outside
                // the request do not fail a file.
                request.Profile = "custom";
                request.CustomCategories = std::vector<std::string>{"author"};
                request.KeepBackups = keepBackups;
                const auto result = cleanSingle(engineWith(fake), request, queued(source));
                EXPECT_FALSE(result.Success);
                EXPECT_EQ(result.Error, c.error);
                EXPECT_FALSE(result.Inspection) << "the queue's record still describes the file";
                EXPECT_EQ(result.OutputPath, "");
                EXPECT_EQ(result.BackupPath, "");
                EXPECT_EQ(result.AfterCount, 0);
                // Compared with the fixture itself, so a source that was changed and then put back
                // wrongly shows up in the in-place runs, and one that was touched at all shows up
                // in the copy runs.
                EXPECT_EQ(ReadFile(source), ReadFile(Fixture("photo.jpg")));
                // The source has a folder of its own for this check: the fake ExifTool and the
                // output folder sit one level up and do not appear in the listing.
                EXPECT_EQ(namesIn(dir / "in"), std::vector<std::string>{"p.jpg"}) << "no backup, no temporary";
                if (!inPlace) {
                    EXPECT_TRUE(namesIn(dir / "out").empty()) << "nothing under the clean name";
                }
            }
        }
    }
}

// The exit status alone.
std::string run(const std::string& command) { return Capture(command + " >/dev/null 2>&1; echo \"exit $?\""); }

// With -n and -s3 ExifTool prints the bare number and a newline, hence the "6\n" expected below. A
// file without the tag gives an empty string.
std::string orientationOf(const std::string& path) {
    return Capture(ShellQuote(ExifToolPath()) + " -n -s3 -Orientation " + ShellQuote(path));
}

// A digest keeps a failing comparison readable.
std::string iccOf(const std::string& path) {
    // A file without a profile still gives a digest, that of empty input. Equal digests before and
    // after therefore prove nothing until one is compared with the expected profile.
    return Capture(ShellQuote(ExifToolPath()) + " -b -ICC_Profile " + ShellQuote(path) + " | md5sum");
}

// "Remove all" keeps what the picture needs: the decoded image, with its
// orientation applied and its colours managed, is the same before and after.
TEST(HonestClean, AllKeepsThePicture) {
    for (const std::string ext : {"jpg", "png", "tif", "webp", "heic"}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(ext + (inPlace ? " in place" : " copy"));
            TempDir dir;
            const auto source = CopyFixture("portrait." + ext, dir, "in/portrait." + ext);
            const auto orientation = orientationOf(source);
            const auto icc = iccOf(source);
            const auto pixels = PixelSignature(source);
            // The source must start with a rotation and a profile. If it had neither, "the same
            // before and after" would also hold for a clean that drops both.
            ASSERT_EQ(orientation, "6\n");
            // Both digests are taken from standard input, so md5sum prints the same "-" in place
            // of a file name and the whole output can be compared.
            ASSERT_EQ(icc, Capture("md5sum < " + ShellQuote(Fixture("srgb.icc"))));
            ASSERT_FALSE(pixels.empty());

            const auto result = cleanSingle(
                realEngine(), inPlace ? inPlaceRequest("all") : copyRequest(dir / "out", "all"), queued(source));
            ASSERT_TRUE(result.Success) << result.Error;
            EXPECT_EQ(orientationOf(result.OutputPath), orientation);
            EXPECT_EQ(iccOf(result.OutputPath), icc);
            EXPECT_EQ(PixelSignature(result.OutputPath), pixels);
            // The other half of the promise: without it a clean that changed nothing would pass
            // the three comparisons above.
            EXPECT_TRUE(keysIn(result.OutputPath, {"author"}).empty());
        }
    }
}

// Values the fixture PDF carries that a privacy clean removes.
const std::vector<std::string> kPdfSecrets = {"Jane Doe",   "WordWriter",   "PDFMaker",
                                              "48,51.504N", "2,17.670E",    "Notes from the Paris trip",
                                              "Paris trip", "paris, travel"};

TEST(PdfRewrite, CleanedPdfCannotBeRolledBack) {
    for (const std::string fixture : {"doc.pdf", "encrypted.pdf"}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(fixture + (inPlace ? " in place" : " copy"));
            TempDir dir;
            const auto source = CopyFixture(fixture, dir, "in.pdf");
            const auto result =
                cleanSingle(realEngine(), inPlace ? inPlaceRequest() : copyRequest(dir / "out"), queued(source));
            ASSERT_TRUE(result.Success) << result.Error;

            // ExifTool's own undo finds nothing to undo.
            const auto undone = dir / "undone.pdf";
            // ExifTool edits a PDF by appending an update and leaves the old objects in place, and
            // this argument drops that update again. Exit status 1 with no output file means there
            // was no such update to drop.
            EXPECT_EQ(run(ShellQuote(ExifToolPath()) + " -PDF-update:all= -o " + ShellQuote(undone) + " " +
                          ShellQuote(result.OutputPath)),
                      "exit 1\n");
            EXPECT_FALSE(fs::exists(undone));

            // Not a removed value in the bytes, every stream decompressed.
            const auto expanded = dir / "expanded.pdf";
            // A plain byte search would miss text inside compressed streams, object streams or
            // encrypted strings. The three options undo those in turn, which lets one search serve
            // both the plain and the encrypted fixture.
            ASSERT_EQ(run("qpdf --qdf --object-streams=disable --decrypt " + ShellQuote(result.OutputPath) + " " +
                          ShellQuote(expanded)),
                      "exit 0\n");
            const auto bytes = ReadFile(expanded);
            ASSERT_TRUE(contains(bytes, "Trip report")) << "the kept title is readable, so the check can see";
            for (const auto& secret : kPdfSecrets) EXPECT_FALSE(contains(bytes, secret)) << secret;
            // The reported count must equal the number of keys ExifTool reads from the finished
            // file, so it has to describe the file after the rewrite. The cast only matches the
            // signed type.
            EXPECT_EQ(result.AfterCount, static_cast<int64_t>(ExifToolKeys(result.OutputPath).size()));
        }
    }
}

TEST(PdfRewrite, DamagedFileFailsAndLeavesNothing) {
    TempDir dir;
    // A damaged JPEG under a .pdf name: the rewrite has to fail on the content, whatever the
    // extension says.
    const auto path = CopyFixture("corrupt.jpg", dir, "bad.pdf");
    const auto before = ReadFile(path);
    const auto status = RewritePdf(path);
    ASSERT_FALSE(status);
    // rfind with position 0 tests for a prefix. Only the fixed start of the message is checked,
    // because what follows the colon depends on the cause.
    EXPECT_EQ(status.message().rfind("could not rewrite the PDF without its old revisions: ", 0), 0u)
        << status.message();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"bad.pdf"});
}

TEST(PdfRewrite, KeepsModeAndHardLinks) {
    TempDir dir;
    const auto path = CopyFixture("doc.pdf", dir, "a.pdf");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // A second name for the same inode. Renaming a new file over a.pdf would leave b.pdf with the
    // old content and bring the link count down to 1, so the rewrite has to go into the existing
    // file.
    ASSERT_EQ(::link(path.c_str(), (dir / "b.pdf").c_str()), 0);
    ASSERT_TRUE(RewritePdf(path)) << "a clean PDF rewrites";
    EXPECT_EQ(ReadFile(dir / "b.pdf"), ReadFile(path)) << "every name sees the rewritten file";
    // Guards the comparison above, which would also hold if neither name had been rewritten.
    EXPECT_NE(ReadFile(path), ReadFile(Fixture("doc.pdf")));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits together with setuid, setgid and sticky, and leaves out
    // the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

}  // namespace
}  // namespace nimbrel::cleaner
