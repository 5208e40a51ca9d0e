// The package rules on small parts: what each removal does to the XML, with
// the expected text written out here, and what a read of a part finds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "package/part_rules.hpp"
#include "package/xml_edit.hpp"

namespace nimbrel::package::detail {
namespace {

// Ready-made namespace declarations, spliced into a fragment's root tag so that its prefixes are
// bound. They are std::string so that a literal can be joined to them with +. None begins or ends
// with a space, so a case that uses two puts one between them.
const std::string kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
// Needed for the paragraph and text ids, which sit beside the rsid attributes but in a namespace
// of their own.
const std::string kW14 = R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")";
// Binds the prefix of r:id, the attribute by which an element points at a relationship of its
// part.
const std::string kR = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// One set for all the OpenDocument cases, though a single case uses only some of the prefixes. The
// expected text repeats the whole set, so a removal must leave unused declarations in place.
const std::string kOdf =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" )"
    R"(xmlns:officeooo="http://openoffice.org/2009/office" )"
    R"(xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0")";

// One removal with its input and its expected output. The cases fill it by position, so the order
// of the members matters. The last two have defaults so that most cases can stop after the
// expected text; a case that sets only RemovedParts still has to give an empty set before it.
struct EditCase {
    std::string What;
    // Goes to both walks as the part's name, and is the key under which the reading walk's marks
    // are looked up.
    std::string Part;
    // The tag names the edit is asked to remove. They are metadata names, not element names:
    // CreateDate takes out dcterms:created, and CustomPropertyClientName the custom property named
    // "Client Name". Naming a tag does not force a cut: Pages is listed for the extended
    // properties, yet its element stays.
    std::set<std::string> Removed;
    std::string Before;
    // Compared as exact text, so markup that is not cut must come out as it went in, character
    // references and self-closing tags included. An element that loses its only child keeps both
    // its tags: a run that held just a comment reference becomes <w:r></w:r>, not <w:r/>.
    std::string After;
    // Ids of relationships that are going away. In a .rels part the Relationship with that Id is
    // cut; in other parts it is the elements that point at it. A page setup is the exception: with
    // rId1 dropped it loses its r:id but keeps its orientation, while the legacyDrawing pointing
    // at rId2 goes whole.
    std::set<std::string> DroppedRelationships = {};
    // Part names without a leading slash. The content-types part writes them with one, so
    // "word/comments.xml" here has to match PartName="/word/comments.xml" there.
    std::set<std::string> RemovedParts = {};
};

// A reading walk, then the editing walk with what the reading marked, as a
// clean runs them.
std::string edit(const EditCase& c) {
    // Holds a pointer to the case's set of removed parts, so the case must outlive both walks; it
    // does, being the caller's. The dropped ids and removed parts are present from the first walk
    // on.
    PartContext part{c.Part, {}, c.DroppedRelationships, &c.RemovedParts};
    Survey survey;
    // The empty last argument means no tag is asked to be removed: this walk only fills the
    // survey. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(ReadXml(c.Part, c.Before, PartRules(part, survey, {})).ok()) << c.What;
    // Has to come after the reading walk, which makes the marks, and before the editing walk,
    // which uses them. The context points into the survey, so the survey must live until the edit
    // is done.
    part.Marked = &survey.Marked[c.Part];
    // The rules need a survey to write to in the editing walk as well. A separate one keeps its
    // findings out of the survey whose marks the edit is reading.
    Survey ignored;
    // Answers for one tag at a time whether the case removes it. The set holds std::string and has
    // no lookup by string_view, hence the conversion.
    auto removes = [&](std::string_view tag) { return c.Removed.count(std::string(tag)) > 0; };
    auto out = EditXml(c.Part, c.Before, PartRules(part, ignored, removes));
    EXPECT_TRUE(out.ok()) << c.What << ": " << (out ? "" : out.message());
    // A failed edit returns an empty text. No case expects one, so the comparison in the test
    // fails too, after the message above has given the reason.
    return out ? *out : std::string();
}

// A removal takes as much as it can while the markup stays valid. What the format requires is
// emptied: a change's w:author becomes "", as do a slide author's name and initials. What is
// optional goes entirely, like w:date. The same tag can therefore act differently by place: in an
// OpenDocument change-info the creator and date elements stay but are empty, while in an
// annotation they are cut.
TEST(PartRules, EachRemovalCutsExactlyItsOwnMarkup) {
    // Accepting tracked changes unwraps insertions and move targets, and cuts deletions and move
    // sources with their content, so the first case reads "new ", "kept", " moved". A deleted
    // paragraph mark joins two paragraphs: the first one's end tag and the next one's start tag
    // and properties go, so "one " and "two" share a paragraph aligned left and "three" stays
    // apart. Marks chain, so "a" and "b" join and the empty third paragraph only closes them.
    // Before a table there is no paragraph to join, and just the mark is cut.
    const std::vector<EditCase> cases = {
        {"tracked changes accepted: insertions kept, deletions and moves away gone",
         "word/document.xml",
         {"TrackedChanges"},
         "<w:body " + kW +
             R"(><w:p><w:ins w:id="1" w:author="Ann" w:date="2024-01-02T03:04:05Z"><w:r><w:t>new </w:t></w:r></w:ins>)"
             R"(<w:del w:id="2" w:author="Bob"><w:r><w:delText>old </w:delText></w:r></w:del>)"
             R"(<w:moveFromRangeStart w:id="3" w:author="Bob" w:name="m"/><w:moveFrom w:id="4" w:author="Bob"><w:r><w:t>moved</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id="3"/>)"
             R"(<w:r><w:rPr><w:b/><w:rPrChange w:id="5" w:author="Ann"><w:rPr/></w:rPrChange></w:rPr><w:t>kept</w:t></w:r>)"
             R"(<w:moveTo w:id="6" w:author="Bob"><w:r><w:t> moved</w:t></w:r></w:moveTo></w:p></w:body>)",
         "<w:body " + kW +
             R"(><w:p><w:r><w:t>new </w:t></w:r>)"
             R"(<w:r><w:rPr><w:b/></w:rPr><w:t>kept</w:t></w:r>)"
             R"(<w:r><w:t> moved</w:t></w:r></w:p></w:body>)"},
        {"change authors blanked (required) and dates dropped (optional), changes kept",
         "word/document.xml",
         {"ChangeAuthors", "ChangeDates"},
         "<w:p " + kW + R"(><w:ins w:id="1" w:author="Ann" w:date="2024-01-02T03:04:05Z"><w:r/></w:ins></w:p>)",
         "<w:p " + kW + R"(><w:ins w:id="1" w:author=""><w:r/></w:ins></w:p>)"},
        {"comment anchors go with the comments",
         "word/document.xml",
         {"Comments"},
         "<w:p " + kW +
             R"(><w:commentRangeStart w:id="0"/><w:r><w:t>x</w:t></w:r><w:commentRangeEnd w:id="0"/>)"
             R"(<w:r><w:commentReference w:id="0"/></w:r></w:p>)",
         "<w:p " + kW + R"(><w:r><w:t>x</w:t></w:r><w:r></w:r></w:p>)"},
        {"a comment's author blanked, its initials and date dropped",
         "word/comments.xml",
         {"CommentAuthors", "CommentInitials", "CommentDates"},
         "<w:comments " + kW +
             R"(><w:comment w:id="0" w:author="Jane Roe" w:date="2024-03-02T10:00:00Z" w:initials="JR"><w:p/></w:comment></w:comments>)",
         "<w:comments " + kW + R"(><w:comment w:id="0" w:author=""><w:p/></w:comment></w:comments>)"},
        {"editing-session ids: rsid attributes, paragraph ids, the settings' list",
         "word/settings.xml",
         {"EditingSessionIds"},
         "<w:settings " + kW + " " + kW14 +
             R"(><w:rsids><w:rsidRoot w:val="00AB12CD"/><w:rsid w:val="00AB12CD"/></w:rsids>)"
             R"(<w:p w:rsidR="00AB12CD" w14:paraId="1A2B3C4D" w14:textId="77777777" w:rsidRDefault="00AB12CD"/></w:settings>)",
         "<w:settings " + kW + " " + kW14 + R"(><w:p/></w:settings>)"},
        {"the attached template and document variables",
         "word/settings.xml",
         {"AttachedTemplate", "DocumentVariables"},
         "<w:settings " + kW + " " + kR +
             R"(><w:attachedTemplate r:id="rId1"/><w:docVars><w:docVar w:name="client" w:val="ACME"/></w:docVars><w:zoom w:percent="100"/></w:settings>)",
         "<w:settings " + kW + " " + kR + R"(><w:zoom w:percent="100"/></w:settings>)"},
        {"core properties by ExifTool's names: author and dates go, the title stays",
         "docProps/core.xml",
         {"Creator", "LastModifiedBy", "CreateDate"},
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)"
         R"(<dc:title>Plan</dc:title><dc:creator>Jane</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy><dcterms:created>2024-01-01T00:00:00Z</dcterms:created></cp:coreProperties>)",
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)"
         R"(<dc:title>Plan</dc:title></cp:coreProperties>)"},
        {"extended properties: company and editing time go, the counts stay",
         "docProps/app.xml",
         {"Company", "TotalEditTime", "Pages"},
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><TotalTime>42</TotalTime><Pages>1</Pages><Company>Acme</Company></Properties>)",
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Pages>1</Pages></Properties>)"},
        {"one custom property of two",
         "docProps/custom.xml",
         {"CustomPropertyClientName"},
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
         R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Client Name"><vt:lpwstr>ACME</vt:lpwstr></property>)"
         R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Kept"><vt:lpwstr>x</vt:lpwstr></property></Properties>)",
         R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
         R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Kept"><vt:lpwstr>x</vt:lpwstr></property></Properties>)"},
        {"a workbook's folder and sharing user",
         "xl/workbook.xml",
         {"WorkbookPath", "FileSharingUser"},
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac">)"
         R"(<fileSharing readOnlyRecommended="1" userName="jane"/><x15ac:absPath url="C:\Users\jane\"/><sheets/></workbook>)",
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:x15ac="http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac">)"
         R"(<fileSharing readOnlyRecommended="1"/><sheets/></workbook>)"},
        {"a workbook's comment authors emptied",
         "xl/comments1.xml",
         {"CommentAuthors"},
         R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Jane Roe</author></authors><commentList/></comments>)",
         R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author></author></authors><commentList/></comments>)"},
        {"a slide deck's comment author blanked: name and initials are required",
         "ppt/commentAuthors.xml",
         {"CommentAuthors", "CommentInitials"},
         R"(<p:cmAuthorLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cmAuthor id="0" name="Jane Roe" initials="JR" lastIdx="1" clrIdx="0"/></p:cmAuthorLst>)",
         R"(<p:cmAuthorLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cmAuthor id="0" name="" initials="" lastIdx="1" clrIdx="0"/></p:cmAuthorLst>)"},
        {"OpenDocument meta: people and the generator by ExifTool's names",
         "meta.xml",
         {"Initial-creator", "Creator", "Printed-by", "Generator"},
         "<office:document-meta " + kOdf +
             R"(><office:meta><meta:initial-creator>Jane</meta:initial-creator><dc:creator>Bob</dc:creator>)"
             R"(<meta:printed-by>Jane</meta:printed-by><meta:generator>LibreOffice</meta:generator><dc:title>T</dc:title></office:meta></office:document-meta>)",
         "<office:document-meta " + kOdf +
             R"(><office:meta><dc:title>T</dc:title></office:meta></office:document-meta>)"},
        {"OpenDocument settings: the printer and the session id",
         "settings.xml",
         {"Printers", "PrinterSettings", "EditingSessionIds"},
         "<office:document-settings " + kOdf +
             R"(><config:config-item config:name="PrinterName" config:type="string">Office Laser</config:config-item>)"
             R"(<config:config-item config:name="PrinterSetup" config:type="base64Binary">AAAA</config:config-item>)"
             R"(<config:config-item config:name="RsidRoot" config:type="int">12345</config:config-item>)"
             R"(<config:config-item config:name="ZoomFactor" config:type="short">100</config:config-item></office:document-settings>)",
         "<office:document-settings " + kOdf +
             R"(><config:config-item config:name="ZoomFactor" config:type="short">100</config:config-item></office:document-settings>)"},
        {"OpenDocument annotations and tracked changes accepted; session ids",
         "content.xml",
         {"Comments", "TrackedChanges", "EditingSessionIds"},
         "<office:document-content " + kOdf +
             R"(><office:text><text:tracked-changes><text:changed-region text:id="c1"><text:deletion><office:change-info><dc:creator>Bob</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info><text:p>gone</text:p></text:deletion></text:changed-region></text:tracked-changes>)"
             R"(<text:p officeooo:rsid="001" officeooo:paragraph-rsid="002">a<text:change text:change-id="c1"/>b<office:annotation office:name="n1"><dc:creator>Ann</dc:creator><text:p>note</text:p></office:annotation>c<office:annotation-end office:name="n1"/></text:p></office:text></office:document-content>)",
         "<office:document-content " + kOdf +
             R"(><office:text><text:p>abc</text:p></office:text></office:document-content>)"},
        {"OpenDocument change authors and dates emptied, annotation people dropped",
         "content.xml",
         {"ChangeAuthors", "ChangeDates", "CommentAuthors", "CommentDates"},
         "<office:document-content " + kOdf +
             R"(><office:change-info><dc:creator>Bob</dc:creator><dc:date>2024-01-01T00:00:00</dc:date></office:change-info>)"
             R"(<office:annotation><dc:creator>Ann</dc:creator><dc:date>2024-01-01T00:00:00</dc:date><text:p>note</text:p></office:annotation></office:document-content>)",
         "<office:document-content " + kOdf +
             R"(><office:change-info><dc:creator></dc:creator><dc:date></dc:date></office:change-info>)"
             R"(<office:annotation><text:p>note</text:p></office:annotation></office:document-content>)"},
        {"a relationship dropped by id",
         "word/_rels/settings.xml.rels",
         {},
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="t" Target="file:///C:/x.dotm" TargetMode="External"/><Relationship Id="rId2" Type="t" Target="x.xml"/></Relationships>)",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId2" Type="t" Target="x.xml"/></Relationships>)",
         {"rId1"}},
        {"elements pointing at a dropped relationship go; a page setup only loses the pointer",
         "xl/worksheets/sheet1.xml",
         {},
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )" + kR +
             R"(><pageSetup orientation="portrait" r:id="rId1"/><legacyDrawing r:id="rId2"/><drawing r:id="rId3"/></worksheet>)",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )" + kR +
             R"(><pageSetup orientation="portrait"/><drawing r:id="rId3"/></worksheet>)",
         {"rId1", "rId2"}},
        {"content-type overrides and manifest entries of removed parts",
         "[Content_Types].xml",
         {},
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/comments.xml" ContentType="c"/><Override PartName="/word/document.xml" ContentType="d"/></Types>)",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="d"/></Types>)",
         {},
         {"word/comments.xml"}},
        {"a deleted paragraph mark joins its paragraph to the next, which gives up its properties",
         "word/document.xml",
         {"TrackedChanges"},
         "<w:body " + kW +
             R"(><w:p><w:pPr><w:jc w:val="left"/><w:rPr><w:del w:id="1" w:author="Ann"/></w:rPr></w:pPr><w:r><w:t>one </w:t></w:r></w:p>)"
             R"(<w:p><w:pPr><w:jc w:val="right"/></w:pPr><w:r><w:t>two</w:t></w:r></w:p><w:p><w:r><w:t>three</w:t></w:r></w:p></w:body>)",
         "<w:body " + kW +
             R"(><w:p><w:pPr><w:jc w:val="left"/><w:rPr></w:rPr></w:pPr><w:r><w:t>one </w:t></w:r>)"
             R"(<w:r><w:t>two</w:t></w:r></w:p><w:p><w:r><w:t>three</w:t></w:r></w:p></w:body>)"},
        {"two deleted marks in a row join three paragraphs; an empty last one closes them",
         "word/document.xml",
         {"TrackedChanges"},
         "<w:body " + kW +
             R"(><w:p><w:pPr><w:rPr><w:del w:id="1" w:author="Ann"/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>)"
             R"(<w:p><w:pPr><w:rPr><w:del w:id="2" w:author="Ann"/></w:rPr></w:pPr><w:r><w:t>b</w:t></w:r></w:p><w:p/></w:body>)",
         "<w:body " + kW +
             R"(><w:p><w:pPr><w:rPr></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r></w:p></w:body>)"},
        {"a deleted mark before a table joins nothing",
         "word/document.xml",
         {"TrackedChanges"},
         "<w:body " + kW +
             R"(><w:p><w:pPr><w:rPr><w:del w:id="1" w:author="Ann"/></w:rPr></w:pPr></w:p><w:tbl/></w:body>)",
         "<w:body " + kW + R"(><w:p><w:pPr><w:rPr></w:rPr></w:pPr></w:p><w:tbl/></w:body>)"},
        {"a workbook note's run naming its author goes with the author",
         "xl/comments1.xml",
         {"CommentAuthors"},
         R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Jane Roe</author></authors><commentList><comment ref="A1" authorId="0"><text>)"
         R"(<r><rPr><b/></rPr><t>Jane Roe:</t></r><r><t xml:space="preserve">&#10;Check</t></r></text></comment></commentList></comments>)",
         R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author></author></authors><commentList><comment ref="A1" authorId="0"><text>)"
         R"(<r><t xml:space="preserve">&#10;Check</t></r></text></comment></commentList></comments>)"},
        {"an empty printer setting names no printer and stays",
         "settings.xml",
         {"Printers", "PrinterSettings"},
         "<office:document-settings " + kOdf +
             R"(><config:config-item config:name="PrinterName" config:type="string"/></office:document-settings>)",
         "<office:document-settings " + kOdf +
             R"(><config:config-item config:name="PrinterName" config:type="string"/></office:document-settings>)"},
        {"nothing removed: the part is the same text",
         "word/document.xml",
         {},
         "<w:p " + kW +
             R"(><w:ins w:id="1" w:author="Ann"><w:r><w:t xml:space="preserve"> a&#13;</w:t></w:r></w:ins></w:p>)",
         "<w:p " + kW +
             R"(><w:ins w:id="1" w:author="Ann"><w:r><w:t xml:space="preserve"> a&#13;</w:t></w:r></w:ins></w:p>)"},
    };
    // Each call builds its own context and surveys, so cases do not affect one another and may
    // stand in any order. EXPECT lets the rest run after a failure, with the description telling
    // which case it was.
    for (const auto& c : cases) EXPECT_EQ(edit(c), c.After) << c.What;
}

// Reads two parts into one survey without editing, then checks the counts and the collected
// values. People and dates of comments are kept apart from those of tracked changes, even where
// the same person appears in both.
TEST(PartRules, AReadFindsWhoWhenAndWhat) {
    // The first comment's text is split over two runs, and the second has no date; the
    // expectations on texts and dates below rest on these two details.
    const std::string comments =
        "<w:comments " + kW +
        R"(><w:comment w:id="0" w:author="Jane Roe" w:date="2024-03-02T10:00:00Z" w:initials="JR"><w:p><w:r><w:t>Check the </w:t></w:r><w:r><w:t>figures</w:t></w:r></w:p></w:comment>)"
        R"(<w:comment w:id="1" w:author="Bob Smith" w:initials="BS"><w:p><w:r><w:t>Done</w:t></w:r></w:p></w:comment></w:comments>)";
    // One dated deletion and one undated insertion, by the two comment authors in reverse order,
    // plus a single rsid attribute on the paragraph.
    const std::string document =
        "<w:body " + kW +
        R"(><w:p w:rsidR="00A1"><w:del w:id="2" w:author="Bob Smith" w:date="2024-03-04T05:06:07Z"><w:r><w:delText>secret words</w:delText></w:r></w:del>)"
        R"(<w:ins w:id="3" w:author="Jane Roe"><w:r><w:t>x</w:t></w:r></w:ins></w:p></w:body>)";
    // Shared by both walks, so the findings of the second part are added to those of the first.
    Survey survey;
    // No relationships are dropped and no set of removed parts is given, as nothing is being
    // edited here.
    PartContext part{"word/comments.xml", {}, {}, nullptr};
    // ASSERT, because the expectations below would mean little if a part could not be read to its
    // end.
    ASSERT_TRUE(ReadXml(part.Name, comments, PartRules(part, survey, {})).ok());
    // The same context serves the second part; only its name changes, and that before new rules
    // are made from it.
    part.Name = "word/document.xml";
    ASSERT_TRUE(ReadXml(part.Name, document, PartRules(part, survey, {})).ok());

    EXPECT_EQ(survey.Comments, 2);
    // Values come in the order they are met, not sorted. The change authors below show the same:
    // the deletion stands first in the document, so its author leads.
    EXPECT_EQ(survey.CommentAuthors.Values(), (std::vector<std::string>{"Jane Roe", "Bob Smith"}));
    EXPECT_EQ(survey.CommentInitials.Values(), (std::vector<std::string>{"JR", "BS"}));
    // A missing date adds nothing, so there is one value for two comments, not a second empty one.
    // The lists therefore cannot be matched up by index.
    EXPECT_EQ(survey.CommentDates.Values(), (std::vector<std::string>{"2024-03-02T10:00:00Z"}));
    // One entry per comment, its runs joined with nothing between them: "Check the " and "figures"
    // give "Check the figures", the space coming from the first run.
    EXPECT_EQ(survey.CommentTexts.Values(), (std::vector<std::string>{"Check the figures", "Done"}));
    // The deletion and the insertion count as one each.
    EXPECT_EQ(survey.Changes, 2);
    EXPECT_EQ(survey.ChangeAuthors.Values(), (std::vector<std::string>{"Bob Smith", "Jane Roe"}));
    EXPECT_EQ(survey.ChangeDates.Values(), (std::vector<std::string>{"2024-03-04T05:06:07Z"}));
    // Only the deleted words are collected; the inserted "x" is not among them.
    EXPECT_EQ(survey.DeletedText.Values(), (std::vector<std::string>{"secret words"}));
    // Comes from the one w:rsidR in the document part; the comments part has no such attribute.
    EXPECT_EQ(survey.SessionIds, 1);
}

}  // namespace
}  // namespace nimbrel::package::detail
