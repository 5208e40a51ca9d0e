#pragma once
// The rules for every XML part of a package: what each element reveals (into
// a Survey) and, when a clean takes that away, what becomes of the element.
// Rules go by element and attribute names, never by part names, so a
// document embedded as a folder of parts (ODF's "Object 1/") is read the same.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/xml_edit.hpp"

namespace nimbrel::package::detail {

// Values found across the package, each kept once, in the order found.
class Collected {
public:
    void Add(std::string value);
    bool Empty() const { return values_.empty(); }
    size_t Size() const { return values_.size(); }
    const std::vector<std::string>& Values() const { return values_; }
    // "a; b; c"
    std::string Joined(std::string_view separator = "; ") const;

private:
    std::vector<std::string> values_;
    std::set<std::string> seen_;
};

// What an editing walk does to an element a reading walk marked, when the
// clean takes what `Tag` names.
struct Mark {
    XmlAction Action = XmlAction::Keep;
    std::string Tag;
};
// Marks by the element's offset in its part.
using Marks = std::map<size_t, Mark>;

struct Survey {
    int Comments = 0;
    Collected CommentTexts, CommentAuthors, CommentInitials, CommentDates;
    int Changes = 0;
    Collected ChangeAuthors, ChangeDates, DeletedText;
    Collected People;
    int SessionIds = 0;
    Collected Templates, WorkbookPaths, SharingUsers, Printers, PrinterSettings;
    // Name and value of each custom property, in the order found.
    std::vector<std::pair<std::string, std::string>> CustomProperties;
    Collected DocumentVariables, DataConnections;
    // Content controls bound to custom XML data (Word's w:dataBinding).
    bool DataBound = false;
    // A query, table or pivot cache that uses a workbook's data connection.
    bool ConnectionsUsed = false;
    // ODF encryption data in the manifest.
    bool Encrypted = false;
    // Elements to edit that only a reading of what follows them can tell,
    // by part: paragraphs that accepting a deleted paragraph mark joins, a
    // note's run that repeats its author's name.
    std::map<std::string, Marks> Marked;
};

// The finding tag of a custom property: "CustomProperty" and the name's
// letters and digits. A clean takes the property when it takes this tag or
// the name itself, which is how ExifTool names it ("XML:ReviewDate").
std::string CustomPropertyTag(std::string_view name);

// What a part's rules know of the package around it.
struct PartContext {
    std::string Name;
    // The part's own relationships: id to target (a part name, or an
    // external target as written).
    std::map<std::string, std::string> Relationships;
    // Relationship ids of this part that the clean drops: elements that point
    // at them go with them. For a ".rels" part, its Relationship elements of
    // these ids go.
    std::set<std::string> DroppedRelationships;
    // Parts the clean removes (content-type overrides and manifest entries go).
    const std::set<std::string>* RemovedParts = nullptr;
    // The part's marks from the reading walk.
    const Marks* Marked = nullptr;
};

// Reads one part into `survey` (with `removes` empty) or decides its edit
// (with `removes` set); `survey` and `part` outlive the handlers.
XmlHandlers PartRules(const PartContext& part, Survey& survey, std::function<bool(std::string_view)> removes);

}  // namespace nimbrel::package::detail
