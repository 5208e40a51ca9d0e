#include "package/xml_edit.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/utf8.hpp"

namespace nimbrel::package {

const std::string* XmlStart::Attribute(std::string_view name) const {
    for (const auto& attribute : Attributes)
        if (attribute.Name == name) return &attribute.Value;
    return nullptr;
}

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// A name as expat reports it with triplets: "URI local prefix", "URI local"
// (an element in a default namespace) or "local". Expat refuses a namespace
// URI holding the separator, so the spaces split it without doubt.
struct SplitName {
    std::string_view Name;  // without the prefix
    std::string_view Local;
    std::string_view Prefix;
};

SplitName splitName(std::string_view triplet) {
    const size_t first = triplet.find(' ');
    if (first == std::string_view::npos) return {triplet, triplet, {}};
    const size_t second = triplet.find(' ', first + 1);
    if (second == std::string_view::npos) return {triplet, triplet.substr(first + 1), {}};
    return {triplet.substr(0, second), triplet.substr(first + 1, second - first - 1), triplet.substr(second + 1)};
}

std::string qualifiedName(const SplitName& name) {
    if (name.Prefix.empty()) return std::string(name.Local);
    std::string out(name.Prefix);
    out += ':';
    out += name.Local;
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One attribute in the raw text of a start tag, offsets into the tag.
struct RawAttribute {
    std::string_view QualifiedName;
    size_t Begin = 0;  // the white space before the name
    size_t ValueBegin = 0;
    size_t ValueEnd = 0;  // the closing quote
};

// The attributes of a start tag that expat has accepted, in their order.
// Namespace declarations are among them; callers look up only the names
// expat reported as attributes, which never include a declaration.
std::vector<RawAttribute> scanTag(std::string_view tag) {
    std::vector<RawAttribute> out;
    size_t pos = 1;  // past '<'
    while (pos < tag.size() && !isSpace(tag[pos]) && tag[pos] != '/' && tag[pos] != '>') ++pos;
    while (pos < tag.size()) {
        RawAttribute attribute;
        attribute.Begin = pos;
        while (pos < tag.size() && isSpace(tag[pos])) ++pos;
        if (pos >= tag.size() || tag[pos] == '/' || tag[pos] == '>') break;
        const size_t nameBegin = pos;
        while (pos < tag.size() && !isSpace(tag[pos]) && tag[pos] != '=') ++pos;
        attribute.QualifiedName = tag.substr(nameBegin, pos - nameBegin);
        while (pos < tag.size() && (isSpace(tag[pos]) || tag[pos] == '=')) ++pos;
        if (pos >= tag.size()) break;
        const char quote = tag[pos];
        attribute.ValueBegin = ++pos;
        pos = tag.find(quote, pos);
        if (pos == std::string_view::npos) break;
        attribute.ValueEnd = pos++;
        out.push_back(attribute);
    }
    return out;
}

// Characters XML 1.0 cannot hold even as a reference.
bool isXmlChar(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// The reference written in place of `c`, or nullptr. `attribute` also
// writes tab and line feed as references: a reader turns them into spaces in
// an attribute value.
const char* reference(char32_t c, bool attribute) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        case '\r':
            return "&#13;";
        case '\t':
            return attribute ? "&#9;" : nullptr;
        case '\n':
            return attribute ? "&#10;" : nullptr;
        default:
            return nullptr;
    }
}

std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t begin = pos;
        const char32_t c = utf8::Decode(text, pos);
        const bool invalidByte = c == utf8::kReplacement && pos - begin == 1;
        if (const char* ref = reference(c, attribute))
            out += ref;
        else if (invalidByte || !isXmlChar(c))
            utf8::Append(out, utf8::kReplacement);
        else
            out.append(text.substr(begin, pos - begin));
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether the part is UTF-16, as expat tells it from the first bytes.
bool isUtf16(std::string_view xml) {
    using namespace std::string_view_literals;
    return startsWith(xml, "\xFE\xFF"sv) || startsWith(xml, "\xFF\xFE"sv) || startsWith(xml, "\0<"sv) ||
           startsWith(xml, "<\0"sv);
}

bool isUtf8Name(const char* encoding) {
    const std::string_view name = encoding;
    return name.size() == 5 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 't' && (name[2] | 0x20) == 'f' &&
           name[3] == '-' && name[4] == '8';
}

// One walk over a part: the handlers' decisions applied to a copy of the
// input when writing. Cuts and replacements come in document order, so the
// output is built in one pass: `copied_` is how far the input is copied.
class Walk {
public:
    Walk(std::string_view partName, std::string_view xml, const XmlHandlers& handlers, bool writing)
        : partName_(partName), xml_(xml), handlers_(handlers), writing_(writing) {}

    Result<std::string> Run() {
        if (xml_.size() > static_cast<size_t>(INT_MAX)) return fail("too large to read");
        Parser parser(XML_ParserCreateNS(nullptr, ' '));
        if (!parser) return fail("out of memory");
        parser_ = parser.get();
        XML_SetReturnNSTriplet(parser_, XML_TRUE);
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, onStart, onEnd);
        XML_SetCharacterDataHandler(parser_, onText);
        XML_SetStartNamespaceDeclHandler(parser_, onNamespaceDecl);
        XML_SetXmlDeclHandler(parser_, onXmlDecl);
        // A document type declaration stops the walk before any entity is
        // declared; external entities could not load in any case.
        XML_SetStartDoctypeDeclHandler(parser_, onDoctype);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetExternalEntityRefHandler(parser_, onExternalEntity);
        if (writing_) out_.reserve(xml_.size());
        utf8_ = !isUtf16(xml_);

        const bool parsed = XML_Parse(parser_, xml_.data(), static_cast<int>(xml_.size()), XML_TRUE) != 0;
        if (exception_) std::rethrow_exception(exception_);
        if (error_) return std::move(*error_);
        if (!parsed) {
            return fail("not well-formed XML (line " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
                        "): " + XML_ErrorString(XML_GetErrorCode(parser_)));
        }
        if (writing_) out_.append(xml_.substr(copied_));
        return std::move(out_);
    }

private:
    struct Frame {
        XmlAction Action;
        size_t TagBegin;
        size_t TagEnd;
    };

    Error fail(const std::string& what) const {
        return MakeError("document part " + std::string(partName_) + ": " + what);
    }

    void stop(Error error) {
        if (!error_) error_ = std::move(error);
        XML_StopParser(parser_, XML_FALSE);
    }

    // Runs one event; a handler's exception is carried past expat's C frames
    // and thrown again from Run().
    template <class F>
    static void guard(void* data, F&& event) {
        auto* walk = static_cast<Walk*>(data);
        if (walk->error_ || walk->exception_) return;
        try {
            event(*walk);
        } catch (...) {
            walk->exception_ = std::current_exception();
            XML_StopParser(walk->parser_, XML_FALSE);
        }
    }

    std::pair<size_t, size_t> eventRange() const {
        const auto begin = static_cast<size_t>(XML_GetCurrentByteIndex(parser_));
        return {begin, begin + static_cast<size_t>(XML_GetCurrentByteCount(parser_))};
    }

    // Copies the input up to `begin`, writes `text` in place of [begin, end).
    void replace(size_t begin, size_t end, std::string_view text = {}) {
        if (!writing_) return;
        out_.append(xml_.substr(copied_, begin - copied_));
        out_.append(text);
        copied_ = end;
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
        guard(data, [&](Walk& walk) { walk.start(name, atts); });
    }
    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        guard(data, [&](Walk& walk) { walk.end(name); });
    }
    static void XMLCALL onText(void* data, const XML_Char* text, int length) {
        guard(data, [&](Walk& walk) {
            if (walk.skipDepth_ == 0 && walk.handlers_.Text)
                walk.handlers_.Text(std::string_view(text, static_cast<size_t>(length)));
        });
    }
    // Declarations come just before the start of the element that holds them.
    static void XMLCALL onNamespaceDecl(void* data, const XML_Char*, const XML_Char*) {
        guard(data, [](Walk& walk) { walk.declarations_ = true; });
    }
    static void XMLCALL onXmlDecl(void* data, const XML_Char*, const XML_Char* encoding, int) {
        guard(data, [&](Walk& walk) {
            if (encoding && !isUtf8Name(encoding)) walk.utf8_ = false;
        });
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        guard(data, [](Walk& walk) { walk.stop(walk.fail("document type declarations are not allowed")); });
    }
    static int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) {
        return XML_STATUS_ERROR;
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        const bool declarations = std::exchange(declarations_, false);
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return;
        }
        const auto [tagBegin, tagEnd] = eventRange();
        XmlStart element;
        element.Name = splitName(name).Name;
        element.Depth = static_cast<int>(frames_.size());
        element.Offset = tagBegin;
        for (const XML_Char** att = atts; att[0]; att += 2)
            element.Attributes.push_back({std::string(splitName(att[0]).Name), att[1]});
        XmlDecision decision = handlers_.Start ? handlers_.Start(element) : XmlDecision{};
        frames_.push_back({decision.Action, tagBegin, tagEnd});
        switch (decision.Action) {
            case XmlAction::Keep:
            case XmlAction::Empty:
                if (writing_ && (!decision.DropAttributes.empty() || !decision.SetAttributes.empty()))
                    editTag(tagBegin, tagEnd, atts, decision);
                break;
            case XmlAction::JoinNext:
                if (writing_ && declarations)
                    return stop(fail("element " + qualifiedName(splitName(name)) +
                                     " declares namespaces and cannot be joined"));
                if (writing_ && (!decision.DropAttributes.empty() || !decision.SetAttributes.empty()))
                    editTag(tagBegin, tagEnd, atts, decision);
                // <a/> opens instead, for what joins it to close.
                else if (isEmptyElementTag(tagBegin, tagEnd))
                    replace(tagEnd - 2, tagEnd, ">");
                break;
            case XmlAction::JoinPrevious:
                if (writing_ && declarations)
                    return stop(fail("element " + qualifiedName(splitName(name)) +
                                     " declares namespaces and cannot be joined"));
                replace(tagBegin, tagEnd,
                        isEmptyElementTag(tagBegin, tagEnd) ? "</" + qualifiedName(splitName(name)) + ">" : "");
                break;
            case XmlAction::Unwrap:
                // What is inside may use the prefixes the tag declares.
                if (writing_ && declarations)
                    return stop(fail("element " + qualifiedName(splitName(name)) +
                                     " declares namespaces and cannot be unwrapped"));
                replace(tagBegin, tagEnd);
                break;
            case XmlAction::Drop:
                break;
        }
        if (decision.Action == XmlAction::Drop || decision.Action == XmlAction::Empty) skipDepth_ = 1;
    }

    void end(const XML_Char* name) {
        if (skipDepth_ > 1) {
            --skipDepth_;
            return;
        }
        skipDepth_ = 0;
        const Frame frame = frames_.back();
        frames_.pop_back();
        // For an empty-element tag <a/> the end event is empty and sits just
        // after the start tag.
        const auto [tagBegin, tagEnd] = eventRange();
        switch (frame.Action) {
            case XmlAction::Keep:
                break;
            case XmlAction::Drop:
                replace(frame.TagBegin, tagEnd);
                return;
            case XmlAction::Unwrap:
                replace(tagBegin, tagEnd);
                break;
            case XmlAction::Empty:
                replace(frame.TagEnd, tagBegin);
                break;
            case XmlAction::JoinNext:
                replace(tagBegin, tagEnd);
                break;
            case XmlAction::JoinPrevious:
                break;
        }
        if (handlers_.End) handlers_.End(splitName(name).Name);
    }

    bool isEmptyElementTag(size_t tagBegin, size_t tagEnd) const {
        return tagEnd - tagBegin >= 2 && xml_.substr(tagEnd - 2, 2) == "/>";
    }

    // Rewrites the start tag [tagBegin, tagEnd): each attribute to drop goes
    // with the white space before it, each new value goes in the attribute's
    // own quotes, and every other byte of the tag stays.
    void editTag(size_t tagBegin, size_t tagEnd, const XML_Char** atts, const XmlDecision& decision) {
        struct Change {
            size_t Begin, End;
            std::string Text;
        };
        std::vector<Change> changes;
        std::vector<RawAttribute> raw;
        const std::string_view tag = xml_.substr(tagBegin, tagEnd - tagBegin);
        for (; atts[0]; atts += 2) {
            const SplitName split = splitName(atts[0]);
            const std::string_view name = split.Name;
            const bool drop = std::find(decision.DropAttributes.begin(), decision.DropAttributes.end(), name) !=
                              decision.DropAttributes.end();
            const auto set = std::find_if(decision.SetAttributes.begin(), decision.SetAttributes.end(),
                                          [&](const auto& entry) { return entry.first == name; });
            if (!drop && set == decision.SetAttributes.end()) continue;
            // Office and OpenDocument parts are UTF-8; a tag in another
            // encoding is neither scanned nor written here.
            if (!utf8_) return stop(fail("attributes are edited only in UTF-8 parts"));
            if (raw.empty()) raw = scanTag(tag);
            const std::string qualified = qualifiedName(split);
            const auto found = std::find_if(raw.begin(), raw.end(),
                                            [&](const RawAttribute& a) { return a.QualifiedName == qualified; });
            if (found == raw.end()) return stop(fail("attribute " + qualified + " not found in its tag"));
            if (drop)
                changes.push_back({found->Begin, found->ValueEnd + 1, {}});
            else
                changes.push_back({found->ValueBegin, found->ValueEnd, escape(set->second, true)});
        }
        if (changes.empty()) return;
        std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.Begin < b.Begin; });
        std::string edited;
        edited.reserve(tag.size());
        size_t copied = 0;
        for (const Change& change : changes) {
            edited.append(tag.substr(copied, change.Begin - copied));
            edited.append(change.Text);
            copied = change.End;
        }
        edited.append(tag.substr(copied));
        replace(tagBegin, tagEnd, edited);
    }

    std::string_view partName_;
    std::string_view xml_;
    const XmlHandlers& handlers_;
    const bool writing_;
    XML_Parser parser_ = nullptr;
    bool utf8_ = true;
    // The element about to start declares namespaces.
    bool declarations_ = false;
    std::vector<Frame> frames_;
    // 0 outside a dropped or emptied element; inside one, 1 plus how deep
    // in it the walk is.
    int skipDepth_ = 0;
    std::string out_;
    size_t copied_ = 0;
    std::optional<Error> error_;
    std::exception_ptr exception_;
};

}  // namespace

Result<std::string> EditXml(std::string_view partName, std::string_view xml, const XmlHandlers& handlers) {
    return Walk(partName, xml, handlers, true).Run();
}

Status ReadXml(std::string_view partName, std::string_view xml, const XmlHandlers& handlers) {
    auto walked = Walk(partName, xml, handlers, false).Run();
    if (!walked) return walked.error();
    return {};
}

std::string EscapeXml(std::string_view text) { return escape(text, false); }

}  // namespace nimbrel::package
