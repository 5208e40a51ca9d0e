#include "package/xml_edit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace nimbrel::package {
namespace {

using namespace std::string_literals;

const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kXml = "http://www.w3.org/XML/1998/namespace";

// Decisions by element name; every other element is kept as it is.
using Rules = std::map<std::string, XmlDecision>;

XmlHandlers byName(const Rules& rules) {
    return {.Start = [&rules](const XmlStart& element) {
        const auto found = rules.find(element.Name);
        return found == rules.end() ? XmlDecision{} : found->second;
    }};
}

// What the handlers heard, one line an event.
struct Heard {
    std::vector<std::string> Lines;
    XmlHandlers handlers(const Rules& rules) {
        return {
            .Start =
                [this, &rules](const XmlStart& element) {
                    std::string line = "start " + std::to_string(element.Depth) + " " + element.Name;
                    for (const auto& attribute : element.Attributes)
                        line += " [" + attribute.Name + "]=[" + attribute.Value + "]";
                    Lines.push_back(line);
                    const auto found = rules.find(element.Name);
                    return found == rules.end() ? XmlDecision{} : found->second;
                },
            .End = [this](std::string_view name) { Lines.push_back("end " + std::string(name)); },
            .Text = [this](std::string_view text) { Lines.push_back("text [" + std::string(text) + "]"); },
        };
    }
};

// Adjacent text pieces joined, as expat may split character data anywhere.
std::vector<std::string> joinText(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        if (line.starts_with("text [") && !out.empty() && out.back().starts_with("text [")) {
            out.back().pop_back();
            out.back() += line.substr(6);
        } else {
            out.push_back(line);
        }
    }
    return out;
}

TEST(XmlEdit, ActionsCutExactlyTheirTags) {
    const std::string ns = "<r xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR + "\">";
    struct Case {
        std::string name, input;
        Rules rules;
        std::string expected;
    } cases[] = {
        {"drop with content", "<r><a x=\"1\"><b/>t<c>u</c></a><d/></r>", {{"a", {XmlAction::Drop}}}, "<r><d/></r>"},
        {"drop empty-element tag", "<r>x<a/>y<a></a>z</r>", {{"a", {XmlAction::Drop}}}, "<r>xyz</r>"},
        {"prolog and epilog stay",
         "<?xml version=\"1.0\"?>\n<!--c--><r><a><b/></a></r>\n<!--d-->",
         {{"a", {XmlAction::Drop}}},
         "<?xml version=\"1.0\"?>\n<!--c--><r></r>\n<!--d-->"},
        {"unwrap",
         ns + "<w:ins w:id=\"1\" w:author=\"Jo\"><w:r><w:t>x</w:t></w:r></w:ins ></r>",
         {{kW + " ins", {XmlAction::Unwrap}}},
         ns + "<w:r><w:t>x</w:t></w:r></r>"},
        {"unwrap empty-element tag", "<r>a<b k='v' />c</r>", {{"b", {XmlAction::Unwrap}}}, "<r>ac</r>"},
        {"unwrap nested in unwrap", "<r><a><a>x</a>y</a></r>", {{"a", {XmlAction::Unwrap}}}, "<r>xy</r>"},
        {"drop inside unwrap",
         "<r><a>x<b>gone</b>y</a></r>",
         {{"a", {XmlAction::Unwrap}}, {"b", {XmlAction::Drop}}},
         "<r>xy</r>"},
        {"empty", "<r><a k=\"v\">x<b/>y<!--c--></a></r>", {{"a", {XmlAction::Empty}}}, "<r><a k=\"v\"></a></r>"},
        {"empty empty-element tag", "<r><a k=\"v\"/></r>", {{"a", {XmlAction::Empty}}}, "<r><a k=\"v\"/></r>"},
        {"empty the root", "<r>\r\n<a/>\r\n</r>", {{"r", {XmlAction::Empty}}}, "<r></r>"},
        {"empty and drop attribute",
         "<r><a k=\"v\" j=\"w\">x</a></r>",
         {{"a", {XmlAction::Empty, {"k"}}}},
         "<r><a j=\"w\"></a></r>"},
        {"drop inside an emptied element and beside it",
         "<r><a><b/></a><b/></r>",
         {{"a", {XmlAction::Empty}}, {"b", {XmlAction::Drop}}},
         "<r><a></a></r>"},
        {"comments, PIs, CDATA and CRLF around cuts stay",
         "<r>\r\n<!-- c --><?pi x?><a><![CDATA[<a>]]></a>\r\n<![CDATA[z]]></r>",
         {{"a", {XmlAction::Drop}}},
         "<r>\r\n<!-- c --><?pi x?>\r\n<![CDATA[z]]></r>"},
        {"everything kept", "<r a='1'><b/></r>", {}, "<r a='1'><b/></r>"},
    };
    for (const auto& c : cases) {
        auto edited = EditXml("p.xml", c.input, byName(c.rules));
        ASSERT_TRUE(edited.ok()) << c.name << ": " << edited.message();
        EXPECT_EQ(*edited, c.expected) << c.name;
    }
}

TEST(XmlEdit, AttributesCutOrReplacedInTheRawTag) {
    const std::string ns = "xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR + "\"";
    struct Case {
        std::string name, input;
        XmlDecision decision;  // for every element named "a", in any namespace
        std::string expected;
    } cases[] = {
        {"first of three", "<a x=\"1\" y=\"2\" z=\"3\"/>", {XmlAction::Keep, {"x"}}, "<a y=\"2\" z=\"3\"/>"},
        {"middle", "<a x=\"1\" y=\"2\" z=\"3\"/>", {XmlAction::Keep, {"y"}}, "<a x=\"1\" z=\"3\"/>"},
        {"last, before >", "<a x=\"1\" y=\"2\">t</a>", {XmlAction::Keep, {"y"}}, "<a x=\"1\">t</a>"},
        {"single quotes, tabs and new lines",
         "<a\n\tx='1'\n\ty = 'v\"w'\r\n\tz='3' />",
         {XmlAction::Keep, {"y"}},
         "<a\n\tx='1'\r\n\tz='3' />"},
        {"all, the tag closes as it did", "<a x='1' y=\"2\"  />", {XmlAction::Keep, {"x", "y"}}, "<a  />"},
        {"absent name changes nothing", "<a x=\"1\"/>", {XmlAction::Keep, {"q"}, {{"y", "v"}}}, "<a x=\"1\"/>"},
        {"prefixed by its namespace, a longer name with the same start stays",
         "<a " + ns + " w:rsidRPr=\"00B2\" w:rsidR=\"00A1\"/>",
         {XmlAction::Keep, {kW + " rsidR"}},
         "<a " + ns + " w:rsidRPr=\"00B2\"/>"},
        {"same local name in another namespace stays",
         "<a " + ns + " r:id=\"rId1\" w:id=\"7\" id=\"8\"/>",
         {XmlAction::Keep, {kW + " id"}},
         "<a " + ns + " r:id=\"rId1\" id=\"8\"/>"},
        {"unprefixed name",
         "<a " + ns + " r:id=\"rId1\" id=\"8\"/>",
         {XmlAction::Keep, {"id"}},
         "<a " + ns + " r:id=\"rId1\"/>"},
        {"the name inside another value is not the attribute",
         "<a " + ns + " t='w:rsidR=\"x\" ' w:rsidR=\"1\"/>",
         {XmlAction::Keep, {kW + " rsidR"}},
         "<a " + ns + " t='w:rsidR=\"x\" '/>"},
        {"namespace declarations never go",
         "<a xmlns=\"u:d\" xmlns:w=\"" + kW + "\" w:x=\"1\"/>",
         {XmlAction::Keep, {"xmlns", "xmlns:w", kW + " x"}},
         "<a xmlns=\"u:d\" xmlns:w=\"" + kW + "\"/>"},
        {"a prefix re-declared on the element",
         "<a xmlns:w=\"u:other\" w:x=\"1\" x=\"2\"/>",
         {XmlAction::Keep, {"u:other x"}},
         "<a xmlns:w=\"u:other\" x=\"2\"/>"},
        {"xml:space", "<a xml:space=\"preserve\" x=\"1\"/>", {XmlAction::Keep, {kXml + " space"}}, "<a x=\"1\"/>"},
        {"set in double quotes",
         "<a " + ns + " w:author=\"Jane Doe\" w:date=\"2024-01-02T03:04:05Z\"/>",
         {XmlAction::Keep, {}, {{kW + " author", "Author"}, {kW + " date", ""}}},
         "<a " + ns + " w:author=\"Author\" w:date=\"\"/>"},
        {"set in single quotes, escaped",
         "<a\tx='1'\ty='2'>t</a>",
         {XmlAction::Keep, {}, {{"x", "it's \"<&>\""}}},
         "<a\tx='it&apos;s &quot;&lt;&amp;&gt;&quot;'\ty='2'>t</a>"},
        {"set keeps CR, tab and line feed as references",
         "<a x=\"1\"/>",
         {XmlAction::Keep, {}, {{"x", "a\r\nb\tc"}}},
         "<a x=\"a&#13;&#10;b&#9;c\"/>"},
        {"set and drop together",
         "<a x=\"1\" y=\"2\" z=\"3\"/>",
         {XmlAction::Keep, {"z", "y"}, {{"x", "9"}, {"y", "8"}}},
         "<a x=\"9\"/>"},
        {"set on an emptied element", "<a x=\"1\">t<b/></a>", {XmlAction::Empty, {}, {{"x", "2"}}}, "<a x=\"2\"></a>"},
        {"attributes of a dropped element do not matter",
         "<r><a x=\"1\"/></r>",
         {XmlAction::Drop, {"x"}, {{"x", "2"}}},
         "<r></r>"},
        {"unwrapped tags go whatever they hold",
         "<r><a x=\"1\">t</a></r>",
         {XmlAction::Unwrap, {"x"}, {{"x", "2"}}},
         "<r>t</r>"},
    };
    for (const auto& c : cases) {
        const XmlHandlers handlers{.Start = [&c](const XmlStart& element) {
            const bool a = element.Name == "a" || element.Name.ends_with(" a");
            return a ? c.decision : XmlDecision{};
        }};
        auto edited = EditXml("p.xml", c.input, handlers);
        ASSERT_TRUE(edited.ok()) << c.name << ": " << edited.message();
        EXPECT_EQ(*edited, c.expected) << c.name;
    }
}

TEST(XmlEdit, HearsNamesWithNamespacesAndNothingInsideDroppedOrEmptied) {
    const std::string input =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"" +
        kW +
        "\" xmlns=\"u:default\">"
        "<w:body><w:p w:rsidR=\"00A1\" xml:space=\"preserve\" plain='a&amp;b&#13;'>"
        "<w:ins w:author=\"Jo\"><w:t>in&lt;s</w:t></w:ins>"
        "<w:del w:author=\"Jo\"><w:t>gone</w:t></w:del>"
        "<w:comment><w:t>emptied</w:t></w:comment>"
        "<w:t><![CDATA[a<b]]>&#xE9;</w:t>"
        "<inner xmlns:w=\"u:other\"><w:x/></inner>"
        "<w:sectPr/></w:p></w:body></w:document>";
    const Rules rules{
        {kW + " ins", {XmlAction::Unwrap}}, {kW + " del", {XmlAction::Drop}}, {kW + " comment", {XmlAction::Empty}}};
    const std::vector<std::string> expected = {
        "start 0 " + kW + " document",
        "start 1 " + kW + " body",
        "start 2 " + kW + " p [" + kW + " rsidR]=[00A1] [" + kXml + " space]=[preserve] [plain]=[a&b\r]",
        "start 3 " + kW + " ins [" + kW + " author]=[Jo]",
        "start 4 " + kW + " t",
        "text [in<s]",
        "end " + kW + " t",
        "end " + kW + " ins",
        "start 3 " + kW + " del [" + kW + " author]=[Jo]",
        "start 3 " + kW + " comment",
        "end " + kW + " comment",
        "start 3 " + kW + " t",
        "text [a<b\xC3\xA9]",
        "end " + kW + " t",
        "start 3 u:default inner",
        "start 4 u:other x",
        "end u:other x",
        "end u:default inner",
        "start 3 " + kW + " sectPr",
        "end " + kW + " sectPr",
        "end " + kW + " p",
        "end " + kW + " body",
        "end " + kW + " document",
    };

    Heard edited;
    auto result = EditXml("word/document.xml", input, edited.handlers(rules));
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(joinText(edited.Lines), expected);

    Heard read;
    ASSERT_TRUE(ReadXml("word/document.xml", input, read.handlers(rules)).ok());
    EXPECT_EQ(joinText(read.Lines), expected);
}

// Parts as Word, Excel and LibreOffice write them, with what a re-serialiser
// loses: declarations only mc:Ignorable names, xml:space, &#13;, CRLF, a
// byte order mark, single quotes, empty-element tags, a prefix re-declared.
const struct RealPart {
    std::string name, text;
} kRealParts[] = {
    {"word/document.xml",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
     "<w:document xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
     "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
     "xmlns:w=\"" +
         kW +
         "\" xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
         "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" mc:Ignorable=\"w14 w15 wp14\">"
         "<w:body><w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00A1\" w:rsidRDefault=\"00B2\">"
         "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t xml:space='preserve'>a&#13;b &amp; c</w:t></w:r>"
         "<w:ins w:id=\"0\" w:author=\"Jane Doe\" w:date=\"2024-03-01T10:00:00Z\"><w:r><w:t>new</w:t></w:r></w:ins>"
         "<w:del w:id=\"1\" w:author=\"Jane Doe\" w:date=\"2024-03-01T10:00:00Z\"><w:r><w:delText>old</w:delText>"
         "</w:r></w:del><w:bookmarkStart w:id=\"2\" w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"2\"/></w:p>"
         "<w:sectPr w:rsidR=\"00A1\"><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>"},
    {"xl/sharedStrings.xml",
     "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\">\n"
     "  <si><t xml:space=\"preserve\">  lead and trail  </t></si>\n"
     "  <si><r><rPr><b/></rPr><t>x&lt;y</t></r><phoneticPr fontId=\"1\"/></si>\n"
     "</sst>\n"},
    {"content.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
     "<!-- generated --><?editor keep?><office:body><office:text>"
     "<text:p text:style-name=\"P1\">A<text:s text:c=\"3\"/>B<office:annotation><dc:creator>Jane</dc:creator>"
     "<text:p>note</text:p></office:annotation><![CDATA[ <raw> ]]></text:p>"
     "<text:p xmlns:text=\"urn:example:redeclared\"><text:span>other</text:span></text:p>"
     "</office:text></office:body></office:document-content>"},
};

TEST(XmlEditKeep, EveryPartComesBackByteForByte) {
    for (const auto& part : kRealParts) {
        Heard heard;
        const Rules none;
        auto edited = EditXml(part.name, part.text, heard.handlers(none));
        ASSERT_TRUE(edited.ok()) << part.name << ": " << edited.message();
        EXPECT_EQ(*edited, part.text) << part.name;
        EXPECT_FALSE(heard.Lines.empty()) << part.name;
    }
}

TEST(XmlEditKeep, OnlyTheTargetedNodesOfARealPartChange) {
    const std::string& part = kRealParts[0].text;
    const Rules rules{
        {kW + " ins", {XmlAction::Unwrap}},
        {kW + " del", {XmlAction::Drop}},
        {kW + " p", {XmlAction::Keep, {kW + " rsidR", kW + " rsidRDefault"}}},
        {kW + " sectPr", {XmlAction::Keep, {kW + " rsidR"}}},
    };
    auto edited = EditXml("word/document.xml", part, byName(rules));
    ASSERT_TRUE(edited.ok()) << edited.message();
    std::string expected = part;
    for (const std::string cut : {
             " w:rsidR=\"00A1\" w:rsidRDefault=\"00B2\"",
             "<w:ins w:id=\"0\" w:author=\"Jane Doe\" w:date=\"2024-03-01T10:00:00Z\">",
             "</w:ins>",
             "<w:del w:id=\"1\" w:author=\"Jane Doe\" w:date=\"2024-03-01T10:00:00Z\"><w:r><w:delText>old"
             "</w:delText></w:r></w:del>",
             " w:rsidR=\"00A1\"",
         }) {
        const size_t at = expected.find(cut);
        ASSERT_NE(at, std::string::npos) << cut;
        expected.erase(at, cut.size());
    }
    EXPECT_EQ(*edited, expected);
}

TEST(XmlEditRefuse, DocumentTypeDeclarationsAndEntities) {
    testing::TempDir dir;
    const std::string secret = dir / "secret.txt";
    testing::WriteFile(secret, "the secret");
    const std::string laughs =
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<r>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</r>";
    const struct {
        std::string name, input;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r/>"},
        {"billion laughs", laughs},
        {"external entity", "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r>&s;</r>"},
        {"external subset", "<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r/>"},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><r/>"},
    };
    const std::string expected = "document part word/document.xml: document type declarations are not allowed";
    for (const auto& c : cases) {
        Heard heard;
        const Rules none;
        auto edited = EditXml("word/document.xml", c.input, heard.handlers(none));
        ASSERT_FALSE(edited.ok()) << c.name;
        EXPECT_EQ(edited.message(), expected) << c.name;
        const Status read = ReadXml("word/document.xml", c.input, heard.handlers(none));
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.message(), expected) << c.name;
        EXPECT_EQ(heard.Lines, std::vector<std::string>{}) << c.name;
    }
}

TEST(XmlEditRefuse, MalformedPartsNameThePartAndLine) {
    const struct {
        std::string input, expected;
    } cases[] = {
        {"", "document part xl/workbook.xml: not well-formed XML (line 1): no element found"},
        {"<r>\n<a></b>\n</r>", "document part xl/workbook.xml: not well-formed XML (line 2): mismatched tag"},
        {"<r>\n\n<a>", "document part xl/workbook.xml: not well-formed XML (line 3): no element found"},
        {"<r>&nope;</r>", "document part xl/workbook.xml: not well-formed XML (line 1): undefined entity"},
        {"<r/><s/>", "document part xl/workbook.xml: not well-formed XML (line 1): junk after document element"},
        {"<r a=\"1\" a=\"2\"/>", "document part xl/workbook.xml: not well-formed XML (line 1): duplicate attribute"},
        {"<r xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\"/>",
         "document part xl/workbook.xml: not well-formed XML (line 1): duplicate attribute"},
        {"<p:r/>", "document part xl/workbook.xml: not well-formed XML (line 1): unbound prefix"},
        {"<r>\xFF</r>", "document part xl/workbook.xml: not well-formed XML (line 1): not well-formed (invalid token)"},
        {"<r>&#1;</r>",
         "document part xl/workbook.xml: not well-formed XML (line 1): reference to invalid character number"},
        {"<r xmlns:p=\"a b\"/>", "document part xl/workbook.xml: not well-formed XML (line 1): syntax error"},
    };
    for (const auto& c : cases) {
        auto edited = EditXml("xl/workbook.xml", c.input, {});
        ASSERT_FALSE(edited.ok()) << c.input;
        EXPECT_EQ(edited.message(), c.expected);
        const Status read = ReadXml("xl/workbook.xml", c.input, {});
        ASSERT_FALSE(read.ok()) << c.input;
        EXPECT_EQ(read.message(), c.expected);
    }
}

TEST(XmlEditRefuse, UnwrappingAnElementThatDeclaresNamespaces) {
    // Its content would be left with a prefix nothing declares.
    const std::string input = "<r><w:ins xmlns:w=\"" + kW + "\"><w:t>x</w:t></w:ins></r>";
    const Rules rules{{kW + " ins", {XmlAction::Unwrap}}};
    auto edited = EditXml("word/document.xml", input, byName(rules));
    ASSERT_FALSE(edited.ok());
    EXPECT_EQ(edited.message(),
              "document part word/document.xml: element w:ins declares namespaces and cannot be unwrapped");
    // Reading only follows the decision; an element inside one that declares
    // namespaces unwraps.
    EXPECT_TRUE(ReadXml("word/document.xml", input, byName(rules)).ok());
    const std::string inner = "<r xmlns:w=\"" + kW + "\"><w:ins><w:t>x</w:t></w:ins></r>";
    auto unwrapped = EditXml("word/document.xml", inner, byName(rules));
    ASSERT_TRUE(unwrapped.ok()) << unwrapped.message();
    EXPECT_EQ(*unwrapped, "<r xmlns:w=\"" + kW + "\"><w:t>x</w:t></r>");
}

TEST(XmlEditRefuse, HandlerExceptionsComeOutOfTheWalk) {
    XmlHandlers handlers{.Text = [](std::string_view) -> void { throw std::runtime_error("from the handler"); }};
    EXPECT_THROW((void)EditXml("p.xml", "<r>t</r>", handlers), std::runtime_error);
    EXPECT_THROW((void)ReadXml("p.xml", "<r>t</r>", handlers), std::runtime_error);
}

// UTF-16 little endian of an ASCII text.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) out += {c, '\0'};
    return out;
}

TEST(XmlEditEncodings, CutsInOtherEncodingsAttributeEditsOnlyInUtf8) {
    const std::string bom = "\xFF\xFE";
    const Rules none;
    const Rules drop{{"a", {XmlAction::Drop}}, {"b", {XmlAction::Unwrap}}};
    const Rules dropAttribute{{"a", {XmlAction::Keep, {"x"}}}};
    const Rules setAttribute{{"a", {XmlAction::Keep, {}, {{"x", "2"}}}}};
    const struct {
        std::string name, input;
        const Rules& rules;
        std::string expected;  // empty: the error below
    } cases[] = {
        {"UTF-16 kept", bom + utf16le("<r><a x=\"1\">t</a></r>"), none, bom + utf16le("<r><a x=\"1\">t</a></r>")},
        {"UTF-16 cut", bom + utf16le("<r><b>u</b><a x=\"1\">t</a></r>"), drop, bom + utf16le("<r>u</r>")},
        {"UTF-16 without a mark", utf16le("<r><a x=\"1\"/></r>"), drop, utf16le("<r></r>")},
        {"UTF-16 attribute", bom + utf16le("<r><a x=\"1\"/></r>"), dropAttribute, ""},
        {"Latin-1 cut", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9<a/></r>", drop,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>"},
        {"Latin-1 attribute", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a x=\"1\"/></r>", setAttribute, ""},
        {"UTF-8 declared in lower case", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a x=\"1\"/>", setAttribute,
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><a x=\"2\"/>"},
    };
    for (const auto& c : cases) {
        auto edited = EditXml("p.xml", c.input, byName(c.rules));
        if (c.expected.empty()) {
            ASSERT_FALSE(edited.ok()) << c.name;
            EXPECT_EQ(edited.message(), "document part p.xml: attributes are edited only in UTF-8 parts") << c.name;
        } else {
            ASSERT_TRUE(edited.ok()) << c.name << ": " << edited.message();
            EXPECT_EQ(*edited, c.expected) << c.name;
        }
    }

    // Names and text come decoded to UTF-8 whatever the part's encoding.
    Heard heard;
    ASSERT_TRUE(ReadXml("p.xml", bom + utf16le("<r xmlns=\"u:d\" k=\"v\">t</r>"), heard.handlers(none)).ok());
    EXPECT_EQ(heard.Lines, (std::vector<std::string>{"start 0 u:d r [k]=[v]", "text [t]", "end u:d r"}));
}

TEST(XmlEditEscape, Table) {
    const struct {
        std::string input, expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"&amp;", "&amp;amp;"},
        {"line\r\nnext\tcolumn", "line&#13;\nnext\tcolumn"},
        {"caf\xC3\xA9 \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xF0\x9F\x93\xB7"},
        {"nul\0bell\x07"s,
         "nul\xEF\xBF\xBD"
         "bell\xEF\xBF\xBD"},
        {"bad\xFFutf8", "bad\xEF\xBF\xBDutf8"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeXml(c.input), c.expected) << c.input;
}

TEST(XmlEditEscape, AnotherReaderReadsBackTheTextAndTheAttributeValue) {
    // EscapeXml for character data, SetAttributes for the value.
    const std::string text = "a&b<c>d\"e'f\r\ng\th\xC3\xA9";
    const XmlHandlers handlers{.Start = [&](const XmlStart&) {
        return XmlDecision{XmlAction::Keep, {}, {{"x", text}}};
    }};
    auto edited = EditXml("p.xml", "<r x=''>" + EscapeXml(text) + "</r>", handlers);
    ASSERT_TRUE(edited.ok()) << edited.message();

    testing::TempDir dir;
    const std::string path = dir / "p.xml";
    testing::WriteFile(path, *edited);
    const std::string read = testing::Capture(
        "python3 -c 'import sys, json, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print(json.dumps([r.get(\"x\"), r.text]))' " +
        testing::ShellQuote(path));
    const std::string value = R"("a&b<c>d\"e'f\r\ng\th\u00e9")";
    EXPECT_EQ(read, "[" + value + ", " + value + "]\n");
}

}  // namespace
}  // namespace nimbrel::package
