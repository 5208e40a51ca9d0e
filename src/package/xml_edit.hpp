#pragma once
// A streaming XML reader and editor (expat): an edited part is the original
// text with only the chosen elements, tags and attributes cut out or changed;
// every other byte is copied as it was. A part with a document type
// declaration is refused, so no entity is ever declared or loaded.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::package {

// Element and attribute names as namespace URI and local name joined by a
// space: "http://schemas.openxmlformats.org/wordprocessingml/2006/main del".
// Unprefixed attributes have no namespace: just the local name.
struct XmlAttribute {
    std::string Name;
    std::string Value;  // decoded
};

struct XmlStart {
    std::string Name;
    std::vector<XmlAttribute> Attributes;
    // 0 for the root element.
    int Depth = 0;
    // Where the start tag begins in the part's bytes: the same in every walk
    // of the same part, so a reading walk can mark elements for an editing one.
    size_t Offset = 0;

    // The attribute's decoded value, or nullptr.
    const std::string* Attribute(std::string_view name) const;
};

enum class XmlAction {
    Keep,
    // The element goes: its tags and everything inside them.
    Drop,
    // Its start and end tags go; what is inside them stays. Editing fails on
    // an element that declares namespaces, as its content may use them.
    Unwrap,
    // Its tags stay and everything inside them goes: <a>x</a> becomes <a></a>.
    Empty,
    // The two halves of joining two sibling elements of one name, the second
    // following the first: JoinNext's end tag goes, JoinPrevious's start tag
    // goes (an empty-element tag <a/> becomes the end tag </a>), and what is
    // in them ends up in one element.
    JoinNext,
    JoinPrevious,
};

struct XmlDecision {
    XmlAction Action = XmlAction::Keep;
    // Attributes (by namespaced name) taken out of a kept or emptied start tag,
    // each with the white space before it. Namespace declarations are not
    // attributes here and always stay.
    std::vector<std::string> DropAttributes = {};
    // Attribute values (by namespaced name) replaced in a kept or emptied
    // start tag, written escaped in the attribute's own quotes. An attribute
    // the tag does not have is not added; one also in DropAttributes goes.
    // Attributes are edited only in UTF-8 parts (what Office and OpenDocument
    // write): in a part in another encoding such an edit is an error.
    std::vector<std::pair<std::string, std::string>> SetAttributes = {};
};

// What a reader or editor hears. Nothing is heard from inside a dropped or
// emptied element; End comes for every element whose Start was heard and
// that was not dropped. Any of the three may be empty.
struct XmlHandlers {
    std::function<XmlDecision(const XmlStart& element)> Start;
    std::function<void(std::string_view name)> End;
    // Character data, decoded (CDATA included), in pieces as expat gives it.
    std::function<void(std::string_view text)> Text;
};

// The part `xml` with the handlers' decisions applied. `partName` names the
// part in errors: "document part word/document.xml: ...". A part in which
// every decision is Keep comes back byte for byte the same.
Result<std::string> EditXml(std::string_view partName, std::string_view xml, const XmlHandlers& handlers);

// The same walk, for reading only: decisions are followed (a dropped
// element's content is not heard) but nothing is written.
Status ReadXml(std::string_view partName, std::string_view xml, const XmlHandlers& handlers);

// The text escaped for character data or an attribute value: & < > " ' as
// entities, carriage return as &#13;. Tab and line feed stay as they are,
// which an attribute value reads back as spaces (SetAttributes writes them
// as references). A character XML cannot hold (other control characters,
// U+FFFE, U+FFFF, an invalid UTF-8 byte) becomes U+FFFD.
std::string EscapeXml(std::string_view text);

}  // namespace nimbrel::package
