// ExifTool's failures as the user reads them: one plain sentence, ExifTool's
// reason in brackets, and none of its warnings about tags a file does not hold.
#include <gtest/gtest.h>

#include "exiftool/plain_message.hpp"

namespace nimbrel::exiftool {
namespace {

TEST(PlainMessage, SaysWhatExifToolsReasonMeans) {
    const struct {
        const char* printed;
        int64_t exitCode;
        const char* message;
    } cases[] = {
        // ExifTool 12.57 writing a corrupt JPEG, warned of every tag a JPEG cannot hold.
        {"Warning: Sorry, lastmodifiedby is not writable\nWarning: Sorry, applicationversion is not writable\n"
         "Warning: Sorry, company is not writable\nError: Not a valid JPG - /proc/41/fd/7/s.jpg\n",
         1, "The file is damaged (ExifTool: Not a valid JPG)."},
        {"Error: Corrupted JPEG image - ./cut.jpg", 1, "The file is damaged (ExifTool: Corrupted JPEG image)."},
        {"Error: Truncated PNG image - /in/a.png", 1, "The file is damaged (ExifTool: Truncated PNG image)."},
        {"Error: Bad format (1234) for IFD0 entry 3 - /in/a.tif", 1,
         "The file is damaged (ExifTool: Bad format (1234) for IFD0 entry 3)."},
        {"Error: Format error in file - /in/empty.jpg", 1, "The file is damaged (ExifTool: Format error in file)."},
        {"Warning: JPEG format error", 0, "The file is damaged (ExifTool: JPEG format error)."},
        {"File format error", 1, "The file is damaged or is not the type its name says (ExifTool: File format error)."},
        {"Error: Unknown file type - /in/a.xyz", 1,
         "ExifTool cannot read this type of file (ExifTool: Unknown file type)."},
        {" File is empty ", 1, "The file is empty (ExifTool: File is empty)."},
        {"Error: Error opening file - /in/gone.jpg", 1, "The file could not be opened (ExifTool: Error opening file)."},
        {"Error: File not found - ./x.jpg", 1, "The file could not be opened (ExifTool: File not found)."},
        {"Error: Permission denied", 1, "The file could not be opened (ExifTool: Permission denied)."},
        {"Error: Error writing /out/w.tmp", 1,
         "The cleaned file could not be written (ExifTool: Error writing /out/w.tmp)."},
        {"Error: Can't write /out/w.tmp", 1,
         "The cleaned file could not be written (ExifTool: Can't write /out/w.tmp)."},
        {"Error: Error creating /out/w.tmp", 1,
         "The cleaned file could not be written (ExifTool: Error creating /out/w.tmp)."},
        {"Error: No space left on device", 1,
         "The cleaned file could not be written (ExifTool: No space left on device)."},
        {"Can't locate Image/ExifTool.pm in @INC (you may need to install the Image::ExifTool module).\n"
         "BEGIN failed--compilation aborted at /usr/bin/exiftool line 33.",
         2,
         "ExifTool is not installed properly (ExifTool: Can't locate Image/ExifTool.pm in @INC (you may need to "
         "install the Image::ExifTool module))."},
        // A persistent process that died: the reader's own reason is no ExifTool word.
        {"the ExifTool process ended unexpectedly", -1, "ExifTool stopped unexpectedly."},
        {"exiftool: broken install\nthe ExifTool process ended unexpectedly", -1,
         "ExifTool stopped unexpectedly (ExifTool: exiftool: broken install)."},
        // The first Error line is the reason, whatever comes before it.
        {"Warning: [minor] Entries in IFD0 were out of sequence\nError: Nothing to write - /in/a.jpg", 1,
         "ExifTool could not process the file (ExifTool: Nothing to write)."},
        {"Warning: [minor] Entries in IFD0 were out of sequence", 1,
         "ExifTool could not process the file (ExifTool: [minor] Entries in IFD0 were out of sequence)."},
        // " - " names the file only when a path follows.
        {"Error: Can't handle it - sorry", 1,
         "ExifTool could not process the file (ExifTool: Can't handle it - sorry)."},
        // Only warnings about tags the file does not hold: nothing about the file.
        {"Warning: Sorry, company is not writable\nWarning: Sorry, xmp-dc:creator doesn't exist or isn't writable\n"
         "Warning: Tag 'nosuchtag' is not defined\nWarning: No writable tags set from /in/a.jpg",
         1, "ExifTool could not process the file (it exited with code 1)."},
        {"", 3, "ExifTool could not process the file (it exited with code 3)."},
        {"", -1, "ExifTool could not process the file (it stopped before it finished)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(PlainMessage(c.printed, c.exitCode), c.message);
    }
}

}  // namespace
}  // namespace nimbrel::exiftool
