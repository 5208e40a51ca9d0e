/*
 * Tests opening, reading and rewriting ZIP packages against archives that python's zipfile and
 * Info-ZIP produce, so that the expected values come from other ZIP implementations. Python
 * snippets kept as strings are written to a temporary folder and run in one process, and the paths
 * come back in the order of the snippets. A second script reports what python finds in an archive
 * as JSON, which the tests compare with ZipEntry fields, with contents and with the output of
 * WritePackage. Table-driven tests match a case to its archive by index, so the order of a table
 * must carry through to the paths.
 */
#include "package/zip_archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/test_support.hpp"

namespace nimbrel::package {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;

// What the archive-making snippets below stand on: python's zipfile and
// Info-ZIP's zip write the archives, and a few byte patches break them the
// way damaged or hostile files are broken.
const char* const kPrelude = R"PY(import io, os, struct, subprocess, sys, tempfile, zipfile
D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

def info(name, date=(2023, 6, 1, 12, 0, 0), method=D, system=3, comment=b'', extra=b''):
    i = zipfile.ZipInfo(name, date)
    i.compress_type, i.create_system, i.comment, i.extra = method, system, comment, extra
    return i

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)

# entries: (name or ZipInfo, bytes); a stream gets data descriptors.
def build(entries, comment=b'', stream=False):
    with open(out, 'wb') as f:
        with zipfile.ZipFile(Unseekable(f) if stream else f, 'w', D) as z:
            for name, data in entries: z.writestr(name, data)
            z.comment = comment

# Info-ZIP's zip run on files written in a scratch folder.
def info_zip(files, *options, when=1685620800):
    with tempfile.TemporaryDirectory() as d:
        for name, data in files:
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, 'wb').write(data)
            os.utime(path, (when, when))
        subprocess.run(['zip', '-q', *options, os.path.abspath(out)] + [n for n, _ in files], cwd=d, check=True)

def central(data):
    end = data.rfind(b'PK\x05\x06')
    count, _, at = struct.unpack('<HII', data[end + 10:end + 20])
    for _ in range(count):
        n, e, c = struct.unpack('<HHH', data[at + 28:at + 34])
        yield data[at + 46:at + 46 + n].decode(), at, struct.unpack('<I', data[at + 42:at + 46])[0]
        at += 46 + n + e + c

# Changes one entry's fields in its central record and its local header
# (python's zipfile writes no zero attributes).
def patch(name, crc=None, size=None, offset_of=None, attributes=None):
    data = bytearray(open(out, 'rb').read())
    where = {n: (c, l) for n, c, l in central(bytes(data))}
    c, l = where[name]
    if crc is not None: struct.pack_into('<I', data, c + 16, crc); struct.pack_into('<I', data, l + 14, crc)
    if size is not None: struct.pack_into('<I', data, c + 24, size); struct.pack_into('<I', data, l + 22, size)
    if offset_of is not None: struct.pack_into('<I', data, c + 42, where[offset_of][1])
    if attributes is not None: struct.pack_into('<I', data, c + 38, attributes)
    open(out, 'wb').write(data)

def replace_bytes(old, new, count=-1):
    data = open(out, 'rb').read()
    open(out, 'wb').write(data.replace(old, new, count))

# Each archive named on the command line is made by the snippet beside it.
for out in sys.argv[1:]:
    exec(open(out + '.py').read())
)PY";

// Everything python's zipfile reads of each archive named, and the bytes
// around each entry's data read straight from the file.
const char* const kDescribe = R"PY(import hashlib, json, struct, sys, zipfile
def describe(path):
    data = open(path, 'rb').read()
    with zipfile.ZipFile(path) as z:
        entries = []
        for i in z.infolist():
            o = i.header_offset
            n, e = struct.unpack('<HH', data[o + 26:o + 30])
            start = o + 30 + n + e
            entries.append({'name': i.filename, 'method': i.compress_type, 'size': i.file_size,
                            'csize': i.compress_size, 'date': list(i.date_time), 'extra': i.extra.hex(),
                            'local_extra': data[o + 30 + n:start].hex(), 'system': i.create_system,
                            'attributes': i.external_attr, 'comment': i.comment.hex(), 'flags': i.flag_bits,
                            'raw': hashlib.sha256(data[start:start + i.compress_size]).hexdigest(),
                            'content': z.read(i).hex(), 'offset': o, 'data_offset': start})
        return {'entries': entries, 'comment': z.comment.hex(), 'bad': z.testzip()}
print(json.dumps([describe(path) for path in sys.argv[1:]]))
)PY";

// Makes the archives dir/NAME, each by its snippet, in one python run; returns
// their paths in the same order.
std::vector<std::string> makeArchives(const TempDir& dir,
                                      const std::vector<std::pair<std::string, std::string>>& items) {
    // The prelude comes first in the script and ends with a loop over the command line, so the
    // order of the arguments is the order in which the snippets run. Every snippet runs in the
    // same interpreter and sees the prelude's helpers and the global out, which holds the path of
    // the archive to make.
    const std::string script = dir / "make.py";
    WriteFile(script, kPrelude);
    std::string command = "python3 " + ShellQuote(script);
    std::vector<std::string> paths;
    for (const auto& [name, snippet] : items) {
        paths.push_back(dir / name);
        // The prelude finds a snippet at the archive's own path with .py added, so this suffix and
        // the one in kPrelude must stay the same.
        WriteFile(paths.back() + ".py", snippet + "\n");
        command += " " + ShellQuote(paths.back());
    }
    // The redirect puts python's traceback into the log printed below. Because the snippets share
    // one process, an uncaught exception in one also leaves the archives after it unmade, and each
    // of those is reported with the same log; the first missing one is where to look.
    const std::string log = Capture(command + " 2>&1");
    for (const auto& path : paths)
        if (!fs::exists(path)) ADD_FAILURE() << "could not make " << path << ": " << log;
    // ADD_FAILURE records a failure without leaving the function, so the list still has one path
    // per item and index i keeps matching the caller's table.
    return paths;
}

// The one-archive form of makeArchives. It writes make.py into the folder again on each call,
// which does no harm because the script's text is the same each time.
std::string makeArchive(const TempDir& dir, const std::string& name, const std::string& snippet) {
    return makeArchives(dir, {{name, snippet}}).front();
}

// Runs the describing script once for all paths and returns one JSON object per path, in the same
// order. The script reads each entry in full, and zipfile raises an exception on a wrong CRC, so
// this is for archives expected to be intact; a failed run prints no JSON and the parse below
// throws.
std::vector<json> describeAll(const TempDir& dir, const std::vector<std::string>& paths) {
    const std::string script = dir / "describe.py";
    if (!fs::exists(script)) WriteFile(script, kDescribe);
    std::string command = "python3 " + ShellQuote(script);
    for (const auto& path : paths) command += " " + ShellQuote(path);
    // Unlike in makeArchives, the error stream is not mixed in, since a single python warning in
    // the output would make it unparsable.
    return json::parse(Capture(command)).get<std::vector<json>>();
}

json describe(const TempDir& dir, const std::string& path) { return describeAll(dir, {path}).front(); }

// JSON strings have to be valid UTF-8, which entry contents and comments need not be, so both
// sides compare bytes as hex. The digits are lower case to match what python's bytes.hex() gives.
std::string hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative, and the
        // shift would give a negative index into the digits. As unsigned it gives 12 and 3, hence
        // "c3".
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// Packs python's [year, month, day, hour, minute, second] into the 16-bit DOS date: years since
// 1980 from bit 9, the month from bit 5, the day in the low five bits. 2019-07-04 becomes (39 <<
// 9) | (7 << 5) | 4 = 20196. A stored zero, which python reads as 1980, month 0, day 0, packs back
// to 0.
uint16_t dosDate(const json& date) {
    return static_cast<uint16_t>(((date[0].get<int>() - 1980) << 9) | (date[1].get<int>() << 5) | date[2].get<int>());
}
// The DOS time has the hour from bit 11, the minute from bit 5 and half the seconds below.
// 18:45:10 becomes (18 << 11) | (45 << 5) | 5 = 38309. Halving loses nothing here, because python
// doubles the stored value when it reads it and so reports even seconds.
uint16_t dosTime(const json& date) {
    return static_cast<uint16_t>((date[3].get<int>() << 11) | (date[4].get<int>() << 5) | (date[5].get<int>() / 2));
}

// The process's time zone for one scope; libzip reads dates through it.
class TimeZone {
public:
    // The old value is copied into a string before setenv, since the pointer from getenv may not
    // outlive a change to the variable. tzset makes the C library take up the new zone. The
    // setting belongs to the whole process, so no other thread should be using the environment or
    // local time meanwhile.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the state found by the constructor, also when a failed ASSERT returns early from
    // the test. A TZ that was not set is removed again, because an empty TZ is not the same as
    // none.
    ~TimeZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the zone a second time when destroyed, possibly while the original's
    // scope is still running.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Empty when TZ was not set on entry; a variable set to an empty string is held as an empty
    // string.
    std::optional<std::string> old_;
};

// 02:30 on 2021-03-28 does not exist in Berlin (clocks went from 02:00 to
// 03:00); a DOS date of zero (day 0 of month 0) is what some writers store.
const char* const kOddDates = R"PY(build([(info('gap.xml', (2021, 3, 28, 2, 30, 0)), b'<a/>' * 50),
       (info('zero.xml', (1980, 0, 0, 0, 0, 0)), b'<b/>' * 50),
       (info('epoch.xml', (1980, 1, 1, 0, 0, 0), system=0), b'<c/>' * 50)])
patch('epoch.xml', attributes=0))PY";

// One package that Archive::Open must turn down. Label also names the archive's file, so labels
// must be unique and hold no slash. Prefix is how the message must begin and Detail is text it
// must contain somewhere; an empty Detail asks for the prefix alone.
struct Refusal {
    const char* Label;
    const char* Snippet;
    // Left as {} in most rows, which keeps the default limits; the other rows lower a single bound
    // so that a small archive is enough to pass it.
    Limits Bounds;
    const char* Prefix;
    const char* Detail;
};

// The sizes sit just past the bound in question: bytes(range(256)) * 20 is 5120 bytes against
// 4096, and three parts of 2048 make 6144 against 5000 though no single one is large. Three MiB of
// zeros deflate far beyond 200 to 1. Byte patches keep the length, as in nul_name, so no offset
// moves. A replacement count of 1 changes the local header only, since it stands before the
// central directory. Backslashes are escaped twice, for C++ and for python, so four here are one
// in the name.
const Refusal kRefusals[] = {
    {"bomb by ratio",
     "build([('word/document.xml', bytes(3 << 20))])",
     {},
     kTooLarge,
     "\"word/document.xml\" inflates more than 200 times"},
    {"too many entries",
     "build([(f'part{i}.xml', b'<p/>') for i in range(6)])",
     {.MaxEntries = 5},
     kTooLarge,
     "more than 5 entries"},
    {"one entry too big",
     "build([('a.xml', b'<a/>'), ('media/b.bin', bytes(range(256)) * 20)])",
     {.MaxEntrySize = 4096},
     kTooLarge,
     "\"media/b.bin\" holds 5120 bytes"},
    {"all entries too big",
     "build([(f'p{i}.bin', bytes(range(256)) * 8) for i in range(3)])",
     {.MaxTotalSize = 5000},
     kTooLarge,
     "in all"},
    {"dot-dot segment", "build([('word/../../evil.xml', b'<a/>')])", {}, kUnsafeName, "\"word/../../evil.xml\""},
    {"dot-dot alone", "build([('a/..', b'<a/>')])", {}, kUnsafeName, "\"a/..\""},
    {"absolute", "build([('/etc/passwd', b'root')])", {}, kUnsafeName, "\"/etc/passwd\""},
    {"backslash", "build([('word\\\\document.xml', b'<a/>')])", {}, kUnsafeName, "\"word\\document.xml\""},
    {"empty name", "build([(info(''), b'<a/>')])", {}, kUnsafeName, "\"\""},
    {"NUL in a name",
     "build([('nul_name.xml', b'<a/>')]); replace_bytes(b'nul_name', b'nul\\0name')",
     {},
     kUnsafeName,
     "\"nul\\x00name.xml\""},
    {"same name twice", "build([('a.xml', b'<a/>'), ('a.xml', b'<b/>')])", {}, kUnsafeName, "\"a.xml\" (twice)"},
    {"OLE2 container", "open(out, 'wb').write(bytes.fromhex('d0cf11e0a1b11ae1') + bytes(504))", {}, kEncrypted, ""},
    {"encrypted entry", "info_zip([('word/document.xml', b'<secret/>' * 20)], '-P', 'password')", {}, kEncrypted, ""},
    {"truncated",
     "build([('a.xml', b'<a/>' * 100)]); open(out, 'r+b').truncate(os.path.getsize(out) - 10)",
     {},
     kDamaged,
     ""},
    {"not an archive",
     "open(out, 'w').write('plain text, long enough to hold an end record')",
     {},
     kDamaged,
     "not a ZIP archive"},
    {"local header disagrees", "build([('a.xml', b'<a/>')]); replace_bytes(b'a.xml', b'b.xml', 1)", {}, kDamaged, ""},
    {"entries share their data",
     "build([('a.xml', b'<a/>' * 10), ('b.xml', b'<b/>' * 10)]); patch('b.xml', "
     "offset_of='a.xml')",
     {},
     kDamaged,
     "entries overlap"},
};

TEST(ZipArchiveOpen, RefusesHostileAndBrokenPackages) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> items;
    // All archives are made before the first is opened, so python starts once for the whole table.
    for (const Refusal& c : kRefusals) items.emplace_back(std::string(c.Label) + ".zip", c.Snippet);
    const auto paths = makeArchives(dir, items);
    for (size_t i = 0; i < paths.size(); ++i) {
        const Refusal& c = kRefusals[i];
        SCOPED_TRACE(c.Label);
        // No entry is read in this test: the refusal has to come from Open itself, from the
        // headers and the limits.
        auto archive = Archive::Open(paths[i], c.Bounds);
        ASSERT_FALSE(archive);
        // rfind with position 0 can match only at the start of the message, so this is a
        // starts-with check that does not search the rest.
        EXPECT_EQ(archive.message().rfind(c.Prefix, 0), 0u) << archive.message();
        EXPECT_NE(archive.message().find(c.Detail), std::string::npos) << archive.message();
    }
}

// Builds one archive with both writers, then checks each entry's fields against python's view of
// the same file. info_zip runs twice on the same path, and the second run adds to the archive,
// which lets mimetype be stored without extra fields (-0 -X) while the later entries are deflated
// and have them.
TEST(ZipArchiveOpen, ListsEntriesAsPythonReadsThem) {
    TempDir dir;
    // Info-ZIP adds time and owner extra fields and Unix modes; python's
    // entries here carry a comment, and one DOS's host and no attributes.
    const std::string path = makeArchive(dir, "mixed.zip", R"PY(
info_zip([('mimetype', b'application/vnd.oasis.opendocument.text')], '-0', '-X')
info_zip([('content.xml', b'<office:document-content/>' * 40), ('Pictures/a.png', bytes(range(256)))])
with zipfile.ZipFile(out, 'a', D) as z:
    z.writestr(info('meta.xml', (2019, 7, 4, 18, 45, 10), comment=b'by jane'), b'<meta/>' * 30)
    z.writestr(info('settings.xml', system=0, method=S), b'<settings/>')
    z.comment = b'archive note'
patch('settings.xml', attributes=0)
)PY");
    auto archive = Archive::Open(path);
    ASSERT_TRUE(archive) << archive.message();
    const json expected = describe(dir, path);
    ASSERT_EQ(archive->Entries().size(), expected["entries"].size());
    for (size_t i = 0; i < archive->Entries().size(); ++i) {
        const ZipEntry& entry = archive->Entries()[i];
        const json& want = expected["entries"][i];
        SCOPED_TRACE(want["name"].get<std::string>());
        // Index is the entry's place in the central directory, which is also the order of python's
        // infolist, so one i serves both lists.
        EXPECT_EQ(entry.Index, i);
        EXPECT_EQ(entry.Name, want["name"]);
        EXPECT_EQ(entry.Size, want["size"]);
        EXPECT_EQ(entry.CompressedSize, want["csize"]);
        EXPECT_EQ(entry.Method, want["method"]);
        EXPECT_EQ(entry.DosDate, dosDate(want["date"]));
        EXPECT_EQ(entry.DosTime, dosTime(want["date"]));
        // An entry has separate extra fields in its local header and in its central record, and
        // the two may differ. Either one being non-empty must set the flag.
        EXPECT_EQ(entry.HasExtraFields, want["extra"] != "" || want["local_extra"] != "");
        // Only host 0 together with zero attributes counts as having none. meta.xml has host 3, so
        // its flag is set even though it has no extra fields.
        EXPECT_EQ(entry.HasHostAttributes, want["system"] != 0 || want["attributes"] != 0);
        EXPECT_EQ(hex(entry.Comment), want["comment"]);
        // Compares addresses: Find must give the element of Entries() itself, not a copy. This
        // relies on names being unique, which Open enforces by refusing a name that occurs twice.
        EXPECT_EQ(archive->Find(entry.Name), &entry);
        auto content = archive->Read(entry);
        ASSERT_TRUE(content) << content.message();
        EXPECT_EQ(hex(*content), want["content"]);
    }
    // The writers differ, so both answers are seen.
    EXPECT_TRUE(archive->Find("content.xml")->HasExtraFields);
    // info() passes an empty extra by default, and zipfile adds none for so small an entry.
    EXPECT_FALSE(archive->Find("meta.xml")->HasExtraFields);
    // The patch call in the snippet is needed for this: writestr fills in attributes when they are
    // zero, so they have to be cleared in the finished file.
    EXPECT_FALSE(archive->Find("settings.xml")->HasHostAttributes);
    EXPECT_EQ(archive->Comment(), "archive note");
    // For a name that is not there, Find answers with null while Read returns a failed result with
    // a message.
    EXPECT_EQ(archive->Find("missing.xml"), nullptr);
    EXPECT_FALSE(archive->Read("missing.xml"));
}

TEST(ZipArchiveOpen, DatesAreTheStoredOnesInAnyTimeZone) {
    TempDir dir;
    const std::string path = makeArchive(dir, "dates.zip", kOddDates);
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // The zone has to be set before Open, because the dates are read while it is in force. It
        // is restored at the end of each round.
        TimeZone tz(zone);
        auto archive = Archive::Open(path);
        ASSERT_TRUE(archive) << archive.message();
        const auto& entries = archive->Entries();
        ASSERT_EQ(entries.size(), 3u);
        // 41 is 2021 - 1980. In Berlin this moment was skipped, so a trip through local time would
        // come back as another hour; the expected values are therefore written out from the stored
        // fields.
        EXPECT_EQ(entries[0].DosDate, (41 << 9) | (3 << 5) | 28);
        EXPECT_EQ(entries[0].DosTime, (2 << 11) | (30 << 5));
        EXPECT_EQ(entries[1].DosDate, 0);
        EXPECT_EQ(entries[1].DosTime, 0);
        // The DOS epoch is 1980-01-01, stored as (0 << 9) | (1 << 5) | 1 = 33. A date of zero is a
        // different value and must not be taken for it, although both have a time of zero.
        EXPECT_FALSE(entries[1].AtDosEpoch());
        EXPECT_TRUE(entries[2].AtDosEpoch());
    }
}

// One archive that opens but whose a.xml cannot be read. The fields work as in Refusal, without
// limits, since the defaults apply.
struct ReadFailure {
    const char* Label;
    const char* Snippet;
    const char* Prefix;
    const char* Detail;
};

// patch writes the false CRC or size into the central record and the local header alike, so the
// headers agree and Open has nothing to object to. Only the data gives them away: 8 MiB come out
// where 100 bytes are stated, or 400 bytes where 1000 are stated.
const ReadFailure kReadFailures[] = {
    {"CRC mismatch (deflated)", "build([('a.xml', b'<a/>' * 100)]); patch('a.xml', crc=12345)", kDamaged,
     "fails its CRC check"},
    {"CRC mismatch (stored)", "build([(info('a.xml', method=S), b'<a/>' * 100)]); patch('a.xml', crc=12345)", kDamaged,
     "fails its CRC check"},
    // The stated size passes every limit; what comes out does not.
    {"inflates past its stated size", "build([('a.xml', bytes(8 << 20))]); patch('a.xml', size=100)", kTooLarge,
     "\"a.xml\" inflates past its stated size of 100 bytes"},
    {"shorter than stated", "build([('a.xml', b'<a/>' * 100)]); patch('a.xml', size=1000)", kDamaged,
     "shorter than its stated size"},
};

TEST(ZipArchiveRead, FailsOnDataThatBreaksItsHeader) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> items;
    for (const ReadFailure& c : kReadFailures) items.emplace_back(std::string(c.Label) + ".zip", c.Snippet);
    const auto paths = makeArchives(dir, items);
    for (size_t i = 0; i < paths.size(); ++i) {
        const ReadFailure& c = kReadFailures[i];
        SCOPED_TRACE(c.Label);
        auto archive = Archive::Open(paths[i]);
        // Opening must succeed here; otherwise the test would be checking a refusal by Open
        // instead of the checks made while reading.
        ASSERT_TRUE(archive) << archive.message();
        auto content = archive->Read("a.xml");
        ASSERT_FALSE(content);
        EXPECT_EQ(content.message().rfind(c.Prefix, 0), 0u) << content.message();
        EXPECT_NE(content.message().find(c.Detail), std::string::npos) << content.message();
    }
}

// Eight threads share one open Archive, each reading its own entry 20 times so that the reads
// overlap. Each part holds its own number, so data delivered to the wrong thread would not match.
TEST(ZipArchiveRead, ThreadsReadSideBySide) {
    TempDir dir;
    const std::string path =
        makeArchive(dir, "parts.zip",
                    "build([(f'part{i}.xml', (f'<p n=\"{i}\">' + 'text ' * 4000 + '</p>').encode()) "
                    "for i in range(8)])");
    auto archive = Archive::Open(path);
    ASSERT_TRUE(archive) << archive.message();
    const json expected = describe(dir, path);
    // Sized before the threads start, so each thread writes to its own element without a lock and
    // the vector never moves its storage.
    std::vector<std::string> read(archive->Entries().size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < read.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                auto content = archive->Read(archive->Entries()[i]);
                // A failed read leaves its message in the slot instead of hex, so the comparison
                // after the join fails and prints the reason.
                read[i] = content ? hex(*content) : content.message();
            }
        });
    // The slots may be read only after every thread has been joined.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], expected["entries"][i]["content"]) << i;
}

// The fields of a written entry that must come from its source entry.
void expectSameEntry(const json& got, const json& want) {
    // "raw" is a SHA-256 of the compressed bytes, so equality shows that the data was copied as it
    // stood and not deflated again. Offsets are left out because they depend on what precedes the
    // entry, and flags because a streamed source has the data descriptor bit set and the copy must
    // not.
    for (const char* field :
         {"name", "method", "size", "csize", "raw", "date", "extra", "local_extra", "system", "attributes", "comment"})
        EXPECT_EQ(got[field], want[field]) << want["name"] << " " << field;
}

// Sources as different writers make them: Info-ZIP (extra fields, Unix
// modes, a stored entry), python with data descriptors, python with DOS's
// host, comments and a date no time zone turns into another.
const std::pair<const char*, const char*> kSources[] = {
    {"Info-ZIP",
     "info_zip([('mimetype', b'application/vnd.oasis.opendocument.text')], '-0', '-X')\n"
     "info_zip([('content.xml', b'<office:text/>' * 80), ('Pictures/a.png', bytes(range(256)) * 4), "
     "('META-INF/manifest.xml', b'<manifest/>')])\n"
     "subprocess.run(['zip', '-q', '-z', out], input=b'made by hand', check=True)"},
    {"python, streamed",
     "build([('[Content_Types].xml', b'<Types/>' * 30), ('word/document.xml', b'<w:t/>' * 99)], "
     "stream=True)"},
    {"python, DOS host",
     "build([(info('word/document.xml', system=0, comment=b'entry note'), b'<w:t/>' * 99),"
     "(info('word/media/image1.png', (2021, 3, 28, 2, 30, 0), method=S, system=0), bytes(300))],"
     "comment=b'archive note')\n"
     "patch('word/document.xml', attributes=0); patch('word/media/image1.png', attributes=0x20)"},
    {"odd dates", kOddDates},
};

TEST(ZipArchiveWrite, CopiesEntriesAsTheyAre) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& [label, snippet] : kSources) items.emplace_back(std::string(label) + ".zip", snippet);
    const auto sources = makeArchives(dir, items);
    std::vector<std::string> outs;
    for (const auto& source : sources) {
        auto archive = Archive::Open(source);
        ASSERT_TRUE(archive) << source << ": " << archive.message();
        outs.push_back(source + ".out.zip");
        // No changes and default options: every entry has to be carried over as it is, along with
        // the archive's comment.
        ASSERT_TRUE(WritePackage(*archive, {}, {}, outs.back()));
    }
    const auto wanted = describeAll(dir, sources);
    const auto written = describeAll(dir, outs);
    for (size_t n = 0; n < sources.size(); ++n) {
        SCOPED_TRACE(kSources[n].first);
        const json& want = wanted[n];
        const json& got = written[n];
        // testzip gives None when every CRC matches, otherwise the name of the first bad entry,
        // which is what the message prints.
        EXPECT_TRUE(got["bad"].is_null()) << got["bad"];
        EXPECT_EQ(got["comment"], want["comment"]);
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got["entries"].size(), want["entries"].size());
        for (size_t i = 0; i < got["entries"].size(); ++i) {
            expectSameEntry(got["entries"][i], want["entries"][i]);
            // The sizes and CRC stand in the local header: no data descriptor.
            EXPECT_EQ(got["entries"][i]["flags"].get<int>() & 0x8, 0);
        }
    }
}

// The source is written with -0, so all four entries are stored, and without -X, so they have
// extra fields. That makes both the new compression of content.xml and the emptied extra fields of
// mimetype visible as changes.
TEST(ZipArchiveWrite, ReplacesAndRemovesEntriesInTheirOrder) {
    TempDir dir;
    const std::string source = makeArchive(dir, "doc.odt", R"PY(
info_zip([('mimetype', b'application/vnd.oasis.opendocument.text'), ('content.xml', b'<office:text/>' * 80),
          ('meta.xml', b'<meta:initial-creator>jane</meta:initial-creator>'),
          ('Pictures/a.png', bytes(range(256)) * 4)], '-0')
)PY");
    auto archive = Archive::Open(source);
    ASSERT_TRUE(archive) << archive.message();
    const std::string content = "<office:text>clean</office:text>";
    const std::string out = dir / "clean.odt";
    // The changes are given in another order than the entries have in the archive. The output must
    // follow the source's order, and Pictures/a.png, which is not named, must be copied.
    ASSERT_TRUE(WritePackage(
        *archive,
        {{"meta.xml", EntryChange{EntryChange::Kind::Remove}},
         {"content.xml", EntryChange{EntryChange::Kind::Replace, content}},
         {"mimetype", EntryChange{EntryChange::Kind::Replace, "application/vnd.oasis.opendocument.spreadsheet"}}},
        {}, out));
    const json want = describe(dir, source);
    const json got = describe(dir, out);
    EXPECT_TRUE(got["bad"].is_null()) << got["bad"];
    ASSERT_EQ(got["entries"].size(), 3u);
    // mimetype is the exception among replaced entries: it stays first, stored and without extra
    // fields. The byte check below depends on all three: a local header has 30 fixed bytes, then 8
    // for the name, and with no extra field the 46 bytes of the type follow at once.
    const json& mimetype = got["entries"][0];
    EXPECT_EQ(mimetype["name"], "mimetype");
    EXPECT_EQ(mimetype["method"], 0);
    EXPECT_EQ(mimetype["extra"], "");
    EXPECT_EQ(mimetype["local_extra"], "");
    // What an OpenDocument reader checks: the name and the type, uncompressed,
    // right after the first local header.
    EXPECT_EQ(ReadFile(out).substr(30, 8 + 46), "mimetypeapplication/vnd.oasis.opendocument.spreadsheet");
    const json& replaced = got["entries"][1];
    EXPECT_EQ(replaced["name"], "content.xml");
    // The source entry was stored, yet its replacement is deflated (method 8). The date and the
    // extra fields still come from the source entry.
    EXPECT_EQ(replaced["method"], 8);
    EXPECT_EQ(replaced["content"], hex(content));
    EXPECT_EQ(replaced["date"], want["entries"][1]["date"]);
    EXPECT_EQ(replaced["extra"], want["entries"][1]["extra"]);
    // The indexes differ by one because meta.xml, at index 2 of the source, was removed.
    expectSameEntry(got["entries"][2], want["entries"][3]);
}

// A set of options with a label, which also names the output file and so must be unique.
struct OptionCase {
    const char* Label;
    WriteOptions Options;
};

// Each option stands alone once before all are combined, so an option that drops more than its own
// part is caught. Members not named keep their defaults.
const OptionCase kOptionCases[] = {
    {"dates reset", {.ResetDates = true}},
    {"extra fields dropped", {.DropExtraFields = true}},
    {"comments dropped", {.DropComment = true}},
    {"everything dropped", {.ResetDates = true, .DropExtraFields = true, .DropComment = true}},
};

TEST(ZipArchiveWrite, OptionsDropWhatTheyName) {
    TempDir dir;
    // Info-ZIP's entries carry time and owner extra fields, the mimetype one
    // too; python adds entry and archive comments.
    const std::string source = makeArchive(dir, "source.zip", R"PY(
info_zip([('mimetype', b'application/vnd.oasis.opendocument.text')], '-0')
info_zip([('content.xml', b'<office:text/>' * 80)])
with zipfile.ZipFile(out, 'a', D) as z:
    z.writestr(info('meta.xml', (2019, 7, 4, 18, 45, 10), comment=b'by jane', extra=b'\xfe\xca\x02\x00hi'), b'<m/>')
    z.comment = b'archive note'
)PY");
    auto archive = Archive::Open(source);
    ASSERT_TRUE(archive) << archive.message();
    const json want = describe(dir, source);
    // Without an extra field in the source, the check below that mimetype loses it would pass
    // without showing anything.
    ASSERT_NE(want["entries"][0]["local_extra"], "") << "the source's mimetype entry holds an extra field";
    std::vector<std::string> outs;
    // The same open archive serves all the writes, so a write must not change what the next one
    // reads from it.
    for (const OptionCase& c : kOptionCases) {
        outs.push_back(dir / (std::string(c.Label) + ".zip"));
        ASSERT_TRUE(WritePackage(*archive, {}, c.Options, outs.back())) << c.Label;
    }
    const auto written = describeAll(dir, outs);
    for (size_t n = 0; n < outs.size(); ++n) {
        const OptionCase& c = kOptionCases[n];
        SCOPED_TRACE(c.Label);
        const json& got = written[n];
        EXPECT_TRUE(got["bad"].is_null()) << got["bad"];
        EXPECT_EQ(got["comment"], c.Options.DropComment ? "" : want["comment"]);
        ASSERT_EQ(got["entries"].size(), want["entries"].size());
        for (size_t i = 0; i < got["entries"].size(); ++i) {
            const json& g = got["entries"][i];
            const json& w = want["entries"][i];
            SCOPED_TRACE(w["name"].get<std::string>());
            // Whatever the options, the compressed data must be the source's own: they change
            // headers and comments, not contents.
            for (const char* field : {"name", "method", "size", "raw"}) EXPECT_EQ(g[field], w[field]) << field;
            EXPECT_EQ(g["date"], c.Options.ResetDates ? json::array({1980, 1, 1, 0, 0, 0}) : w["date"]);
            // DropComment covers the comments of the entries as well as the archive's own, checked
            // above.
            EXPECT_EQ(g["comment"], c.Options.DropComment ? "" : w["comment"]);
            // mimetype loses its extra fields even when the option is off, since a local extra
            // field would stand between its name and its data.
            const bool noExtra = c.Options.DropExtraFields || w["name"] == "mimetype";
            EXPECT_EQ(g["extra"], noExtra ? "" : w["extra"]);
            EXPECT_EQ(g["local_extra"], noExtra ? "" : w["local_extra"]);
            // DropExtraFields also clears the host system and the attributes, not just the extra
            // fields. Host 0 is DOS.
            EXPECT_EQ(g["system"], c.Options.DropExtraFields ? json(0) : w["system"]);
            EXPECT_EQ(g["attributes"], c.Options.DropExtraFields ? json(0) : w["attributes"]);
        }
    }
}

TEST(ZipArchiveWrite, SameInputsGiveTheSameBytesInAnyTimeZone) {
    TempDir dir;
    const std::string source = makeArchive(dir, "dates.zip", kOddDates);
    const json want = describe(dir, source);
    // Runs on across zones and option sets, so each output gets a new name; WritePackage fails
    // when a file already exists at its path.
    int written = 0;
    for (const WriteOptions& options : {WriteOptions{}, WriteOptions{.ResetDates = true, .DropExtraFields = true}}) {
        // Reset for each set of options. The first output becomes the reference, and the other
        // seven, from four zones with two copies each, must equal it byte for byte.
        std::optional<std::string> first;
        for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
            SCOPED_TRACE(zone);
            TimeZone tz(zone);
            auto archive = Archive::Open(source);
            ASSERT_TRUE(archive) << archive.message();
            for (int copy = 0; copy < 2; ++copy) {
                const std::string out = dir / ("out-" + std::to_string(written++) + ".zip");
                // One entry is replaced so that a newly written entry is compared too, not just
                // copied ones.
                ASSERT_TRUE(WritePackage(*archive, {{"epoch.xml", EntryChange{EntryChange::Kind::Replace, "<c/>"}}},
                                         options, out));
                const std::string bytes = ReadFile(out);
                if (!first) first = bytes;
                EXPECT_EQ(bytes, *first) << out;
            }
        }
        ASSERT_TRUE(first);
        const std::string out = dir / "first.zip";
        WriteFile(out, *first);
        // Byte equality alone would also hold if every output had the same wrong date, so one of
        // them is checked against the source. The replaced epoch.xml is included and keeps its
        // source date.
        const json got = describe(dir, out);
        for (size_t i = 0; i < got["entries"].size(); ++i)
            EXPECT_EQ(got["entries"][i]["date"],
                      options.ResetDates ? json::array({1980, 1, 1, 0, 0, 0}) : want["entries"][i]["date"]);
    }
}

TEST(ZipArchiveWrite, FailureLeavesNothingBehind) {
    TempDir dir;
    const std::string source = makeArchive(dir, "source.zip", "build([('a.xml', b'<a/>'), ('b.xml', b'<b/>')])");
    auto archive = Archive::Open(source);
    ASSERT_TRUE(archive) << archive.message();
    using Changes = std::vector<std::pair<std::string, EntryChange>>;
    // Each list must make the write fail: a name that is not in the source, a name listed twice
    // even though the second change is only a Copy, and a set of removals that would leave no
    // entries.
    const std::pair<const char*, Changes> cases[] = {
        {"an entry the source lacks", {{"c.xml", EntryChange{EntryChange::Kind::Remove}}}},
        {"one entry changed twice",
         {{"a.xml", EntryChange{EntryChange::Kind::Remove}}, {"a.xml", EntryChange{EntryChange::Kind::Copy}}}},
        {"every entry removed",
         {{"a.xml", EntryChange{EntryChange::Kind::Remove}}, {"b.xml", EntryChange{EntryChange::Kind::Remove}}}},
    };
    for (const auto& [label, changes] : cases) {
        SCOPED_TRACE(label);
        // The output gets a folder of its own, so the emptiness check also notices a temporary
        // file left beside the target.
        const std::string out = dir / "out/clean.zip";
        fs::create_directories(dir / "out");
        EXPECT_FALSE(WritePackage(*archive, changes, {}, out));
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
    // A file already at the path stays as it was.
    const std::string taken = dir / "out/taken.zip";
    WriteFile(taken, "someone else's");
    // The same call without changes succeeds on a free path, as in CopiesEntriesAsTheyAre, so the
    // existing file is what makes it fail.
    EXPECT_FALSE(WritePackage(*archive, {}, {}, taken));
    EXPECT_EQ(ReadFile(taken), "someone else's");
}

}  // namespace
}  // namespace nimbrel::package
