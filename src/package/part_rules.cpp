/*
 * Decides, element by element, what metadata an Office or OpenDocument XML part holds and what a
 * clean does to it. PartRules ties one State to three handlers: Start picks a rule by namespace
 * and parent and returns the decision, Text feeds the innermost open element that gathers, and End
 * files the gathered value in the survey. They share a stack of open elements, so events must
 * arrive in document order. Some decisions depend on text or elements that come later; these are
 * marked by offset in one walk and carried out by ApplyMark in a later walk over the same bytes.
 */
#include "package/part_rules.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "package/namespaces.hpp"

namespace nimbrel::package::detail {

namespace {

using ns::Name;

// What an element's text is gathered into, when it ends.
enum class Capture {
    // The element gathers nothing itself; text inside it goes to the nearest ancestor that does.
    None,
    CommentText,
    CommentAuthor,
    CommentInitials,
    CommentDate,
    ChangeAuthor,
    ChangeDate,
    DeletedText,
    CustomProperty,
    Printer,
    ExcelAuthor,
    // A run of a workbook note, which starts with its author's name.
    NoteRun,
    // Kept apart from Printer because only its presence is reported, and under another tag.
    PrinterSetup,
};

// One open element, pushed by Start and popped by End, so the stack's size is the depth of the
// next element to start. A dropped element gets no frame, which relies on the reader sending no
// end for it.
struct Frame {
    std::string Name;
    Capture Gather = Capture::None;
    std::string Text;
    // A custom property's name.
    std::string Key;
    // The offset the reader gave at the start, kept because a verdict reached in End has to mark
    // the element where it began.
    size_t Offset = 0;
    // A Word paragraph whose mark is a tracked deletion.
    bool MarkDeleted = false;
};

// Splits at the first space, which works because a URI holds none. A name without a space has no
// namespace, like the plain attribute "Id", and is returned whole. The view points into the
// argument and must not outlive it.
std::string_view localOf(std::string_view name) {
    const auto space = name.find(' ');
    return space == std::string_view::npos ? name : name.substr(space + 1);
}

// Empty for a name without a namespace, which therefore equals none of the constants in ns.
std::string_view uriOf(std::string_view name) {
    const auto space = name.find(' ');
    return space == std::string_view::npos ? std::string_view{} : name.substr(0, space);
}

// Strips both ends and turns each inner stretch of whitespace into one space, so a name broken
// over indented lines equals the same name on one line: "\n Chief \t Editor " gives "Chief
// Editor". The casts matter, since isspace is undefined for the negative values that UTF-8 bytes
// can have as plain char.
std::string trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string out;
    bool space = false;
    for (size_t i = begin; i < end; ++i) {
        const bool isSpace = std::isspace(static_cast<unsigned char>(text[i]));
        if (isSpace && space) continue;
        space = isSpace;
        out += isSpace ? ' ' : text[i];
    }
    return out;
}

// Word's tracked changes: the element kinds that count as one change, and the
// markers that belong to one.
bool isWordChange(std::string_view local) {
    // A customXml range is counted at its start; its end is among the markers below, so that one
    // range is not counted twice.
    static const std::set<std::string_view> kChanges = {"ins",
                                                        "del",
                                                        "moveFrom",
                                                        "moveTo",
                                                        "rPrChange",
                                                        "pPrChange",
                                                        "sectPrChange",
                                                        "tblPrChange",
                                                        "tblGridChange",
                                                        "tcPrChange",
                                                        "trPrChange",
                                                        "tblPrExChange",
                                                        "numberingChange",
                                                        "cellIns",
                                                        "cellDel",
                                                        "cellMerge",
                                                        "customXmlInsRangeStart",
                                                        "customXmlDelRangeStart",
                                                        "customXmlMoveFromRangeStart",
                                                        "customXmlMoveToRangeStart"};
    return kChanges.count(local) > 0;
}
bool isWordChangeMarker(std::string_view local) {
    // These go when changes are accepted but add nothing to the count. The moveFrom and moveTo
    // range starts are here because the moveFrom and moveTo elements are counted already.
    static const std::set<std::string_view> kMarkers = {
        "moveFromRangeStart",   "moveFromRangeEnd",     "moveToRangeStart",          "moveToRangeEnd",
        "customXmlInsRangeEnd", "customXmlDelRangeEnd", "customXmlMoveFromRangeEnd", "customXmlMoveToRangeEnd"};
    return kMarkers.count(local) > 0;
}
// Accepting a change keeps what these hold and drops the rest.
bool acceptKeepsContent(std::string_view local) { return local == "ins" || local == "moveTo"; }

// core.xml's elements by ExifTool's names of them, so that the category
// table decides what a clean takes.
std::string corePropertyTag(std::string_view local) {
    // A name without an entry gets a capital first letter, as "lastModifiedBy" becomes
    // "LastModifiedBy", while "created" has to be looked up to become "CreateDate". A named
    // element thus has a tag in any case, and the plan is asked about it.
    static const std::map<std::string_view, std::string_view> kNames = {{"created", "CreateDate"},
                                                                        {"modified", "ModifyDate"},
                                                                        {"lastPrinted", "LastPrinted"},
                                                                        {"revision", "RevisionNumber"}};
    const auto found = kNames.find(local);
    if (found != kNames.end()) return std::string(found->second);
    std::string tag(local);
    if (!tag.empty()) tag[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(tag[0])));
    return tag;
}

// app.xml's elements that say who, where, when or with what: the rest are
// counts the application keeps consistent with each other.
std::string extendedPropertyTag(std::string_view local) {
    // An empty result means the element is left alone: Pages and Words have no entry, so they stay
    // whatever the plan says.
    static const std::map<std::string_view, std::string_view> kNames = {{"Company", "Company"},
                                                                        {"Manager", "Manager"},
                                                                        {"Template", "Template"},
                                                                        {"TotalTime", "TotalEditTime"},
                                                                        {"Application", "Application"},
                                                                        {"AppVersion", "AppVersion"},
                                                                        {"HyperlinkBase", "HyperlinkBase"}};
    const auto found = kNames.find(local);
    return found == kNames.end() ? std::string() : std::string(found->second);
}

// meta.xml's elements by ExifTool's names of them.
std::string odfMetaTag(std::string_view uri, std::string_view local) {
    // The two namespaces are looked up apart because the match is on the local name. Anything in
    // neither, or unlisted like meta:document-statistic, gets an empty tag and is kept.
    if (uri == ns::kDc) {
        if (local == "creator") return "Creator";
        if (local == "date") return "Date";
        if (local == "title") return "Title";
        if (local == "subject") return "Subject";
        if (local == "description") return "Description";
        return {};
    }
    if (uri != ns::kMeta) return {};
    static const std::map<std::string_view, std::string_view> kNames = {{"initial-creator", "Initial-creator"},
                                                                        {"creation-date", "Creation-date"},
                                                                        {"printed-by", "Printed-by"},
                                                                        {"print-date", "Print-date"},
                                                                        {"editing-cycles", "Editing-cycles"},
                                                                        {"editing-duration", "Editing-duration"},
                                                                        {"generator", "Generator"},
                                                                        {"keyword", "Keywords"}};
    const auto found = kNames.find(local);
    return found == kNames.end() ? std::string() : std::string(found->second);
}

// What one walk over one part carries from event to event. Part is what the caller knows
// beforehand and Found is where results go; both are references, so they have to outlive the walk.
// A reading and a clean run the same rules and differ in what Removes answers and what Part brings
// along.
struct State {
    const PartContext& Part;
    Survey& Found;
    std::function<bool(std::string_view)> Removes;
    std::vector<Frame> Stack;
    // A paragraph whose deleted mark joins it to the next, if that is one.
    struct PendingJoin {
        // The offset identifies the paragraph to mark, and the depth its siblings: only an element
        // at the same depth can be joined to it.
        size_t Offset;
        size_t Depth;
    };
    std::optional<PendingJoin> Joining;
    // The joined paragraph, whose own properties give way to the first's.
    std::optional<PendingJoin> JoinedProperties;

    // An empty function takes nothing, which turns the rules into a pure reading.
    bool Takes(std::string_view tag) const { return Removes && Removes(tag); }

    // Records a verdict for a later walk to look up by offset. Take paragraphs A, B and C where
    // the marks of A and B are deleted: B becomes JoinPrevious when it starts and is marked
    // JoinNext when C starts. The two together make Unwrap, so B's content ends up between A's
    // start tag and C's end tag.
    void MarkElement(size_t offset, XmlAction action, std::string tag) {
        Mark& m = Found.Marked[Part.Name][offset];
        // A paragraph joined to both neighbours loses both its tags.
        const bool both = (m.Action == XmlAction::JoinNext && action == XmlAction::JoinPrevious) ||
                          (m.Action == XmlAction::JoinPrevious && action == XmlAction::JoinNext);
        m.Action = both ? XmlAction::Unwrap : action;
        m.Tag = std::move(tag);
    }

    // The reading walk's bookkeeping for the joins of deleted paragraph marks.
    void NoteJoins(const XmlStart& e) {
        // Runs before the new element is pushed, so the top of the stack is its parent.
        const size_t depth = static_cast<size_t>(e.Depth);
        if (JoinedProperties && depth == JoinedProperties->Depth + 1) {
            if (e.Name == ns::kWordParagraphProperties) MarkElement(e.Offset, XmlAction::Drop, "TrackedChanges");
            JoinedProperties.reset();
        }
        // The next element at the paragraph's own depth settles the matter: a paragraph is joined,
        // while anything else, such as a table, ends the wait without a join.
        if (Joining && depth == Joining->Depth) {
            if (e.Name == ns::kWordParagraph) {
                MarkElement(Joining->Offset, XmlAction::JoinNext, "TrackedChanges");
                MarkElement(e.Offset, XmlAction::JoinPrevious, "TrackedChanges");
                // Kept so that the second paragraph's pPr, one level down, can be marked too;
                // otherwise the merged paragraph would have a second set of properties in the
                // middle of its content.
                JoinedProperties = PendingJoin{e.Offset, depth};
            }
            Joining.reset();
        }
        // Only the exact path p, pPr, rPr, del speaks of the paragraph mark. A del that wraps runs
        // sits outside the properties and deletes just those runs.
        const size_t n = Stack.size();
        if (e.Name == ns::kWordDeletion && n >= 3 && Stack[n - 1].Name == ns::kWordRunProperties &&
            Stack[n - 2].Name == ns::kWordParagraphProperties && Stack[n - 3].Name == ns::kWordParagraph)
            Stack[n - 3].MarkDeleted = true;
    }

    void ApplyMark(const XmlStart& e, XmlDecision& d) const {
        // An element already dropped stays dropped. Otherwise the mark's tag is put to the plan,
        // because a mark says what can be done to the element and not that it is wanted. Offsets
        // are the key, so both walks have to see the same bytes.
        if (!Part.Marked || d.Action == XmlAction::Drop) return;
        const auto found = Part.Marked->find(e.Offset);
        if (found != Part.Marked->end() && Takes(found->second.Tag)) d.Action = found->second.Action;
    }

    const Frame* Parent() const { return Stack.empty() ? nullptr : &Stack.back(); }
    bool Within(std::string_view name) const {
        return std::any_of(Stack.begin(), Stack.end(), [&](const Frame& f) { return f.Name == name; });
    }

    // Every attribute that is one editing session's id.
    void SessionIds(const XmlStart& e, XmlDecision& d) {
        // The prefix test catches rsidR, rsidRPr, rsidP and their kin at once. Ids are counted
        // whether or not the plan takes them.
        for (const auto& a : e.Attributes) {
            const auto uri = uriOf(a.Name);
            const auto local = localOf(a.Name);
            const bool id = (uri == ns::kW && local.substr(0, 4) == "rsid") ||
                            (uri == ns::kW14 && (local == "paraId" || local == "textId")) ||
                            (uri == ns::kOfficeOoo && (local == "rsid" || local == "paragraph-rsid"));
            if (!id) continue;
            ++Found.SessionIds;
            if (Takes("EditingSessionIds")) d.DropAttributes.push_back(a.Name);
        }
    }

    // An element pointing at a relationship the clean drops goes with it; a
    // sheet's page setup keeps its settings and only loses the printer's.
    bool PointsAtDropped(const XmlStart& e, XmlDecision& d) {
        // Comes ahead of the other rules, because a kept element whose r:id names a vanished
        // relationship would leave the part inconsistent. With rId1 dropped, an element whose
        // r:embed is rId1 goes too, while a pageSetup with an orientation and that r:id loses only
        // the r:id and carries on to its usual rule.
        if (Part.DroppedRelationships.empty()) return false;
        for (const auto& a : e.Attributes) {
            if (uriOf(a.Name) != ns::kR || !Part.DroppedRelationships.count(a.Value)) continue;
            if (localOf(e.Name) == "pageSetup") {
                d.DropAttributes.push_back(a.Name);
                return false;
            }
            d.Action = XmlAction::Drop;
            return true;
        }
        return false;
    }

    // Reports an attribute's value and, if the plan takes its tag, removes it. A required
    // attribute is set to an empty string, since a part without it would be invalid; an optional
    // one goes altogether. So a required author of "Ann" becomes "", while an optional date
    // disappears. The value is collected before the plan is asked, and an attribute that is
    // missing is not created.
    void DropOrBlank(XmlDecision& d, const XmlStart& e, const std::string& attribute, std::string_view tag,
                     Collected& into, bool required) {
        const std::string* value = e.Attribute(attribute);
        if (!value) return;
        if (!value->empty()) into.Add(*value);
        if (!Takes(tag)) return;
        if (required)
            d.SetAttributes.emplace_back(attribute, "");
        else
            d.DropAttributes.push_back(attribute);
    }

    XmlDecision Start(const XmlStart& e) {
        XmlDecision d;
        Frame frame{e.Name};
        frame.Offset = e.Offset;
        if (e.Attribute("connectionId")) Found.ConnectionsUsed = true;
        // NoteJoins and Decide need the stack as it was before this element, and ApplyMark follows
        // Decide so that a mark can override its choice. SessionIds comes last because the ids on
        // a dropped element are neither counted nor edited.
        NoteJoins(e);
        Decide(e, d, frame);
        ApplyMark(e, d);
        if (d.Action != XmlAction::Drop) SessionIds(e, d);
        // The frame carries what Decide chose to gather. An emptied element gets a bare one
        // instead, so that its end still has a frame to pop but files no value.
        if (d.Action != XmlAction::Drop && d.Action != XmlAction::Empty)
            Stack.push_back(std::move(frame));
        else if (d.Action == XmlAction::Empty)
            Stack.push_back(Frame{e.Name});
        return d;
    }

    void Decide(const XmlStart& e, XmlDecision& d, Frame& frame) {
        if (PointsAtDropped(e, d)) return;
        const std::string_view uri = uriOf(e.Name);
        const std::string_view local = localOf(e.Name);
        if (uri == ns::kW) return Word(e, d, frame, local);
        if (uri == ns::kS) return Excel(e, d, frame, local);
        if (uri == ns::kP || uri == ns::kP188) return PowerPoint(e, d, frame, uri, local);
        if (uri == ns::kPackageRelationships) return Relationship(e, d, local);
        if (uri == ns::kContentTypes) return ContentType(e, d, local);
        if (uri == ns::kManifest) return Manifest(e, d, local);
        // core.xml is recognised by the parent because its children come from several namespaces.
        // The test must precede the OpenDocument dispatch at the end, which would otherwise claim
        // dc:creator.
        if (e.Depth == 1 && Parent() && Parent()->Name == Name(ns::kCoreProperties, "coreProperties"))
            return CoreProperty(d, local);
        if (e.Depth == 1 && Parent() && Parent()->Name == Name(ns::kExtendedProperties, "Properties")) {
            const std::string tag = extendedPropertyTag(local);
            if (!tag.empty() && Takes(tag)) d.Action = XmlAction::Drop;
            return;
        }
        if (uri == ns::kCustomProperties && local == "property") return CustomProperty(e, d, frame, "name");
        if (uri == ns::kW15 && local == "person") {
            if (const auto* author = e.Attribute(Name(ns::kW15, "author"))) Found.People.Add(*author);
            return;
        }
        // Word's and PowerPoint's account of who someone is: a provider and a
        // user id (an Active Directory SID, an account name).
        if ((uri == ns::kW15 || uri == ns::kP15) && local == "presenceInfo") {
            // Word qualifies these two attributes and PowerPoint does not. Name with an empty
            // local part gives the URI and its space, ready for either attribute name to be
            // appended.
            const std::string prefix = uri == ns::kW15 ? Name(ns::kW15, "") : std::string();
            const auto* provider = e.Attribute(prefix + "providerId");
            const auto* user = e.Attribute(prefix + "userId");
            // Provider "AD" with user "ann" is recorded as "AD ann"; a provider alone identifies
            // nobody and is not recorded.
            if (user) Found.People.Add((provider ? *provider + " " : std::string()) + *user);
            if (Takes("People")) d.Action = XmlAction::Drop;
            return;
        }
        // A modern comment names its slide by the slide's creation id.
        // A cleaned one reads 0, which names no slide.
        if (const std::string* id = uri == ns::kPowerPointCommand ? e.Attribute("cId") : nullptr; id && *id != "0") {
            // Since 0 is passed over by the condition, a cleaned part that is read again counts no
            // id here.
            ++Found.SessionIds;
            if (Takes("EditingSessionIds")) d.SetAttributes.emplace_back("cId", "0");
        }
        if (uri == ns::kW16Cex && local == "commentExtensible") {
            DropOrBlank(d, e, Name(ns::kW16Cex, "dateUtc"), "CommentDates", Found.CommentDates, false);
            return;
        }
        if (uri == ns::kX15Ac && local == "absPath") {
            if (const auto* url = e.Attribute("url")) Found.WorkbookPaths.Add(*url);
            if (Takes("WorkbookPath")) d.Action = XmlAction::Drop;
            return;
        }
        if (uri == ns::kXr && local == "revisionPtr") {
            ++Found.SessionIds;
            if (Takes("EditingSessionIds")) d.Action = XmlAction::Drop;
            return;
        }
        if (uri == ns::kThreaded) return Threaded(e, d, frame, local);
        if (uri == ns::kVersionList && local == "version-entry") {
            // An entry in the list of versions is reported among the change authors and dates.
            // Both attributes are emptied and stay in place.
            DropOrBlank(d, e, Name(ns::kVersionList, "creator"), "ChangeAuthors", Found.ChangeAuthors, true);
            DropOrBlank(d, e, Name(ns::kDc, "date-time"), "ChangeDates", Found.ChangeDates, true);
            return;
        }
        if (uri == ns::kP14 && local == "creationId") {
            ++Found.SessionIds;
            if (Takes("EditingSessionIds")) d.Action = XmlAction::Drop;
            return;
        }
        // An element that matches nothing up to here or in this list is kept as it is, and its
        // text can still be gathered by an ancestor.
        if (uri == ns::kOffice || uri == ns::kText || uri == ns::kTable || uri == ns::kMeta || uri == ns::kDc ||
            uri == ns::kConfig || uri == ns::kLoExt || uri == ns::kOfficeOoo)
            return OpenDocument(e, d, frame, uri, local);
    }

    void Word(const XmlStart& e, XmlDecision& d, Frame& frame, std::string_view local) {
        const std::string& author = ns::kWordAuthor;
        const std::string& date = ns::kWordDate;
        if (isWordChange(local) || isWordChangeMarker(local)) {
            if (isWordChange(local)) ++Found.Changes;
            // The del of a paragraph mark holds no text; Collected ignores the empty value that
            // results.
            if (local == "del" || local == "moveFrom") frame.Gather = Capture::DeletedText;
            // Accepting an ins removes only its tags, so its runs stay, whereas a del goes with
            // all it holds. The author and date need no blanking in this case, because they go
            // with the tag that carries them.
            if (Takes("TrackedChanges")) {
                d.Action = acceptKeepsContent(local) ? XmlAction::Unwrap : XmlAction::Drop;
                return;
            }
            DropOrBlank(d, e, author, "ChangeAuthors", Found.ChangeAuthors, true);
            DropOrBlank(d, e, date, "ChangeDates", Found.ChangeDates, false);
            return;
        }
        if (local == "comment") {
            ++Found.Comments;
            frame.Gather = Capture::CommentText;
            DropOrBlank(d, e, author, "CommentAuthors", Found.CommentAuthors, true);
            DropOrBlank(d, e, Name(ns::kW, "initials"), "CommentInitials", Found.CommentInitials, false);
            DropOrBlank(d, e, date, "CommentDates", Found.CommentDates, false);
            return;
        }
        // These anchors refer to comments by id and would point at nothing once the comments are
        // taken.
        if (local == "commentRangeStart" || local == "commentRangeEnd" || local == "commentReference") {
            if (Takes("Comments")) d.Action = XmlAction::Drop;
            return;
        }
        // Dropping the list takes its rsid entries along in one step; when the list stays, the
        // next rule counts them one by one.
        if (local == "rsids") {
            if (Takes("EditingSessionIds")) d.Action = XmlAction::Drop;
            return;
        }
        if (local == "rsidRoot" || local == "rsid" || local == "nsid") {
            ++Found.SessionIds;
            if (Takes("EditingSessionIds")) d.Action = XmlAction::Drop;
            return;
        }
        if (local == "attachedTemplate") {
            // The element holds just a relationship id, and the template's path is that
            // relationship's target. An id without a match is not reported, but the element is
            // still dropped if the plan says so.
            if (const auto* id = e.Attribute(Name(ns::kR, "id"))) {
                const auto target = Part.Relationships.find(*id);
                if (target != Part.Relationships.end()) Found.Templates.Add(target->second);
            }
            if (Takes("AttachedTemplate")) d.Action = XmlAction::Drop;
            return;
        }
        if (local == "docVars") {
            if (Takes("DocumentVariables")) d.Action = XmlAction::Drop;
            return;
        }
        // Name "Client" with value "North" is recorded as "Client = North". When the plan takes
        // the variables, docVars goes whole and its entries are not visited.
        if (local == "docVar") {
            const auto* name = e.Attribute(Name(ns::kW, "name"));
            const auto* value = e.Attribute(Name(ns::kW, "val"));
            if (name) Found.DocumentVariables.Add(*name + (value ? " = " + *value : std::string()));
            return;
        }
        if (local == "dataBinding") Found.DataBound = true;
    }

    void Excel(const XmlStart& e, XmlDecision& d, Frame& frame, std::string_view local) {
        if (local == "author" && Parent() && localOf(Parent()->Name) == "authors") {
            frame.Gather = Capture::ExcelAuthor;
            // Emptied and not dropped, because a comment refers to its author by position in this
            // list: without the first entry, authorId 1 would point at what used to be the third.
            if (Takes("CommentAuthors")) d.Action = XmlAction::Empty;
            return;
        }
        if (local == "comment" && Parent() && localOf(Parent()->Name) == "commentList") {
            ++Found.Comments;
            frame.Gather = Capture::CommentText;
            return;
        }
        // The name r is also used for runs outside notes, hence the search up the stack. End
        // compares the run with the known authors and then hands its text on to the comment around
        // it.
        if (local == "r" && Within(Name(ns::kS, "commentList"))) {
            frame.Gather = Capture::NoteRun;
            return;
        }
        if (local == "fileSharing") {
            DropOrBlank(d, e, "userName", "FileSharingUser", Found.SharingUsers, false);
            return;
        }
        if (local == "header" && Parent() && localOf(Parent()->Name) == "headers") {
            ++Found.Changes;
            if (const auto* user = e.Attribute("userName")) Found.ChangeAuthors.Add(*user);
            if (const auto* when = e.Attribute("dateTime")) Found.ChangeDates.Add(*when);
            return;
        }
        if (local == "connection") {
            // Name and source file make one entry: "Sales" and "sales.csv" give "Sales:
            // sales.csv", and either one alone stands without the colon.
            std::string text;
            if (const auto* name = e.Attribute("name")) text = *name;
            if (const auto* file = e.Attribute("sourceFile")) text += (text.empty() ? "" : ": ") + *file;
            if (!text.empty()) Found.DataConnections.Add(text);
            return;
        }
        // The details are in a child whose name depends on the kind of connection. Each attribute
        // with a value becomes an entry of its own.
        if (local == "dbPr" || local == "olapPr" || local == "webPr" || local == "textPr") {
            for (const char* key : {"connection", "url", "sourceFile", "command"})
                if (const auto* value = e.Attribute(key); value && !value->empty()) Found.DataConnections.Add(*value);
        }
    }

    void Threaded(const XmlStart& e, XmlDecision& d, Frame& frame, std::string_view local) {
        if (local == "threadedComment") {
            ++Found.Comments;
            frame.Gather = Capture::CommentText;
            DropOrBlank(d, e, "dT", "CommentDates", Found.CommentDates, false);
            return;
        }
        if (local == "person") {
            // The display name is reported both as a person and, by the next call, as a comment
            // author, but it is the People tag that blanks it. The entry itself stays, because
            // threaded comments point at it by id.
            if (const auto* name = e.Attribute("displayName")) Found.People.Add(*name);
            DropOrBlank(d, e, "displayName", "People", Found.CommentAuthors, true);
            Collected ids;
            DropOrBlank(d, e, "userId", "People", ids, false);
            DropOrBlank(d, e, "providerId", "People", ids, false);
            for (const auto& id : ids.Values()) Found.People.Add(id);
        }
    }

    void PowerPoint(const XmlStart& e, XmlDecision& d, Frame& frame, std::string_view uri, std::string_view local) {
        if ((uri == ns::kP && local == "cmAuthor") || (uri == ns::kP188 && local == "author")) {
            DropOrBlank(d, e, "name", "CommentAuthors", Found.CommentAuthors, true);
            // The last argument tells the formats apart: initials are emptied in the older one,
            // which requires them, and removed in the newer one.
            DropOrBlank(d, e, "initials", "CommentInitials", Found.CommentInitials, uri == ns::kP);
            Collected ids;
            DropOrBlank(d, e, "userId", "People", ids, false);
            DropOrBlank(d, e, "providerId", "People", ids, false);
            for (const auto& id : ids.Values()) Found.People.Add(id);
            return;
        }
        if (local == "cm") {
            ++Found.Comments;
            frame.Gather = Capture::CommentText;
            DropOrBlank(d, e, uri == ns::kP ? "dt" : "created", "CommentDates", Found.CommentDates, false);
            return;
        }
        // A reply lies inside its cm but has a gathering frame of its own, so its text is reported
        // apart from the comment's. It does not raise the comment count.
        if (uri == ns::kP188 && local == "reply") {
            frame.Gather = Capture::CommentText;
            DropOrBlank(d, e, "created", "CommentDates", Found.CommentDates, false);
        }
    }

    void CoreProperty(XmlDecision& d, std::string_view local) {
        if (Takes(corePropertyTag(local))) d.Action = XmlAction::Drop;
    }

    // Serves OOXML's property and OpenDocument's user-defined elements, which keep the name in
    // different attributes. The value is text, possibly in a child element, that climbs to this
    // frame and is recorded by End. A dropped property gets no frame and so no such record, which
    // is why its name is recorded here with an empty value.
    void CustomProperty(const XmlStart& e, XmlDecision& d, Frame& frame, const std::string& nameAttribute) {
        const auto* name = e.Attribute(nameAttribute);
        frame.Gather = Capture::CustomProperty;
        frame.Key = name ? *name : std::string();
        // Both spellings are put to the plan, so "Doc ID" is dropped for "CustomPropertyDocID" as
        // well as for "Doc ID".
        if (Takes(CustomPropertyTag(frame.Key)) || Takes(frame.Key)) {
            Found.CustomProperties.emplace_back(frame.Key, std::string());
            d.Action = XmlAction::Drop;
        }
    }

    void OpenDocument(const XmlStart& e, XmlDecision& d, Frame& frame, std::string_view uri, std::string_view local) {
        const Frame* up = Parent();
        const std::string_view upLocal = up ? localOf(up->Name) : std::string_view{};
        // meta.xml
        if (up && up->Name == Name(ns::kOffice, "meta")) {
            if (uri == ns::kMeta && local == "user-defined")
                return CustomProperty(e, d, frame, Name(ns::kMeta, "name"));
            if (uri == ns::kMeta && local == "template") {
                if (const auto* href = e.Attribute(Name(ns::kXLink, "href"))) Found.Templates.Add(*href);
                // Either tag takes the whole element, link and date together; taking TemplateDate
                // alone leaves the link.
                if (Takes("AttachedTemplate") || Takes("TemplateHref")) d.Action = XmlAction::Drop;
                // ExifTool's TemplateDate: when the template was last saved.
                else if (e.Attribute(Name(ns::kMeta, "date")) && Takes("TemplateDate"))
                    d.DropAttributes.push_back(Name(ns::kMeta, "date"));
                return;
            }
            const std::string tag = odfMetaTag(uri, local);
            if (!tag.empty() && Takes(tag)) d.Action = XmlAction::Drop;
            return;
        }
        // settings.xml
        if (uri == ns::kConfig && local == "config-item") {
            const auto* name = e.Attribute(Name(ns::kConfig, "name"));
            if (!name) return;
            // An empty one names no printer: only a reading of its value tells,
            // so the reading walk marks the ones to drop.
            if (*name == "PrinterName") {
                frame.Gather = Capture::Printer;
            } else if (*name == "PrinterSetup") {
                frame.Gather = Capture::PrinterSetup;
            } else if (*name == "RsidRoot" || *name == "Rsid") {
                ++Found.SessionIds;
                if (Takes("EditingSessionIds")) d.Action = XmlAction::Drop;
            }
            return;
        }
        if ((uri == ns::kOffice || uri == ns::kOfficeOoo) && local == "annotation") {
            ++Found.Comments;
            frame.Gather = Capture::CommentText;
            if (Takes("Comments")) d.Action = XmlAction::Drop;
            return;
        }
        if (uri == ns::kOffice && local == "annotation-end") {
            if (Takes("Comments")) d.Action = XmlAction::Drop;
            return;
        }
        // Applies to direct children of the annotation. Their own captures keep names and dates
        // out of the comment's text, since text goes to the innermost frame that gathers.
        if (upLocal == "annotation" && (uriOf(up->Name) == ns::kOffice || uriOf(up->Name) == ns::kOfficeOoo)) {
            if (uri == ns::kDc && local == "creator") {
                frame.Gather = Capture::CommentAuthor;
                if (Takes("CommentAuthors")) d.Action = XmlAction::Drop;
            } else if ((uri == ns::kDc && local == "date") || (uri == ns::kMeta && local == "date-string")) {
                frame.Gather = Capture::CommentDate;
                if (Takes("CommentDates")) d.Action = XmlAction::Drop;
            } else if ((uri == ns::kLoExt && local == "sender-initials") ||
                       (uri == ns::kMeta && local == "creator-initials")) {
                frame.Gather = Capture::CommentInitials;
                if (Takes("CommentInitials")) d.Action = XmlAction::Drop;
            }
            return;
        }
        // In a text document this block holds the deleted passages, while inserted ones stand in
        // the body between change markers. Removing the block here and the markers in the last
        // rule therefore accepts the changes.
        if (local == "tracked-changes" && (uri == ns::kText || uri == ns::kTable)) {
            if (Takes("TrackedChanges")) d.Action = XmlAction::Drop;
            return;
        }
        if ((uri == ns::kText && local == "changed-region") ||
            (uri == ns::kTable &&
             (local == "cell-content-change" || local == "insertion" || local == "deletion" || local == "movement"))) {
            ++Found.Changes;
            // An insertion has no earlier content to report, whereas a cell-content-change, for
            // one, holds the cell's previous value.
            if (uri == ns::kTable && local != "insertion") frame.Gather = Capture::DeletedText;
            return;
        }
        if (uri == ns::kText && local == "deletion") {
            frame.Gather = Capture::DeletedText;
            return;
        }
        // A change's author and date are required: emptied, not dropped.
        if (upLocal == "change-info" && uri == ns::kDc) {
            if (local == "creator") {
                frame.Gather = Capture::ChangeAuthor;
                if (Takes("ChangeAuthors")) d.Action = XmlAction::Empty;
            } else if (local == "date") {
                frame.Gather = Capture::ChangeDate;
                if (Takes("ChangeDates")) d.Action = XmlAction::Empty;
            }
            return;
        }
        if (uri == ns::kText && (local == "change" || local == "change-start" || local == "change-end")) {
            if (Takes("TrackedChanges")) d.Action = XmlAction::Drop;
        }
    }

    void Relationship(const XmlStart& e, XmlDecision& d, std::string_view local) {
        if (local != "Relationship") return;
        const auto* id = e.Attribute("Id");
        // The Id of a Relationship has no namespace, so PointsAtDropped does not see it and the
        // match is made here.
        if (id && Part.DroppedRelationships.count(*id)) d.Action = XmlAction::Drop;
    }

    void ContentType(const XmlStart& e, XmlDecision& d, std::string_view local) {
        // An Override speaks of a single part, while a Default covers an extension that other
        // parts may share, so it stays. PartName begins with a slash that the set's names lack:
        // "/word/comments.xml" is looked up as "word/comments.xml".
        if (local != "Override" || !Part.RemovedParts) return;
        const auto* part = e.Attribute("PartName");
        if (part && !part->empty() && Part.RemovedParts->count(part->substr(part->front() == '/' ? 1 : 0)))
            d.Action = XmlAction::Drop;
    }

    void Manifest(const XmlStart& e, XmlDecision& d, std::string_view local) {
        // Noted ahead of the early return, so that a walk without a list of removed parts sees it
        // too.
        if (local == "encryption-data") Found.Encrypted = true;
        if (local != "file-entry" || !Part.RemovedParts) return;
        const auto* path = e.Attribute(Name(ns::kManifest, "full-path"));
        if (!path) return;
        // A folder's entry goes when everything in it goes.
        if (Part.RemovedParts->count(*path)) d.Action = XmlAction::Drop;
    }

    void Text(std::string_view piece) {
        // Searches outwards from the innermost element; the first frame that gathers takes the
        // piece, and those further out do not get it. Pieces are appended because child elements
        // can split one text into several.
        for (auto it = Stack.rbegin(); it != Stack.rend(); ++it)
            if (it->Gather != Capture::None) {
                it->Text += piece;
                return;
            }
    }

    void End(std::string_view name) {
        if (Stack.empty()) return;
        Frame frame = std::move(Stack.back());
        Stack.pop_back();
        // The container closed before another paragraph came, so there is nothing to join: the
        // last paragraph of a table cell must not run into the text after the table.
        if (Joining && Stack.size() < Joining->Depth) Joining.reset();
        // With the frame popped, the stack's size is the paragraph's own depth. Under document and
        // body that is 2, the same depth its next sibling will report.
        if (frame.MarkDeleted) Joining = PendingJoin{frame.Offset, Stack.size()};
        const std::string_view local = localOf(name);
        // A paragraph's end separates the texts gathered around it.
        if ((local == "p" || local == "h") && !Stack.empty()) Text(" ");
        const std::string value = trimmed(frame.Text);
        switch (frame.Gather) {
            case Capture::None:
                break;
            case Capture::CommentText:
                Found.CommentTexts.Add(value);
                break;
            case Capture::CommentAuthor:
            case Capture::ExcelAuthor:
                Found.CommentAuthors.Add(value);
                break;
            case Capture::CommentInitials:
                Found.CommentInitials.Add(value);
                break;
            case Capture::CommentDate:
                Found.CommentDates.Add(value);
                break;
            case Capture::ChangeAuthor:
                Found.ChangeAuthors.Add(value);
                break;
            case Capture::ChangeDate:
                Found.ChangeDates.Add(value);
                break;
            case Capture::DeletedText:
                Found.DeletedText.Add(value);
                break;
            case Capture::Printer:
                if (!value.empty()) MarkElement(frame.Offset, XmlAction::Drop, "Printers");
                Found.Printers.Add(value);
                break;
            case Capture::PrinterSetup:
                if (value.empty()) break;
                MarkElement(frame.Offset, XmlAction::Drop, "PrinterSettings");
                // Names the part and not the value, so repeated items in one part collapse into a
                // single entry.
                Found.PrinterSettings.Add("PrinterSetup in " + Part.Name);
                break;
            // The run "Ann:" is marked when "Ann" is among the authors found so far, which relies
            // on the author list standing before the notes in the part. A clean that empties the
            // authors collects no names, so it cannot repeat this test and depends on the mark
            // from the reading. A lone colon is too short to match.
            case Capture::NoteRun:
                // A note starts with its author's name in a run of its own.
                if (value.size() > 1 && value.back() == ':' &&
                    std::count(Found.CommentAuthors.Values().begin(), Found.CommentAuthors.Values().end(),
                               value.substr(0, value.size() - 1)) > 0)
                    MarkElement(frame.Offset, XmlAction::Drop, "CommentAuthors");
                // Passes the text on untrimmed to the enclosing comment, which would otherwise
                // miss it; spaces at the edges of runs are kept, so words do not stick together.
                Text(frame.Text);
                break;
            case Capture::CustomProperty:
                // A property the clean drops was recorded when it was dropped.
                Found.CustomProperties.emplace_back(frame.Key, value);
                break;
        }
    }
};

}  // namespace

// Keeps values in order of first appearance. Empty and repeated ones are ignored, so callers can
// add what they find without testing it.
void Collected::Add(std::string value) {
    if (value.empty() || !seen_.insert(value).second) return;
    values_.push_back(std::move(value));
}

// Add lets no empty value in, so an empty result can only mean that nothing has been written and
// no separator is due: A and B with ", " give "A, B".
std::string Collected::Joined(std::string_view separator) const {
    std::string out;
    for (const auto& value : values_) {
        if (!out.empty()) out += separator;
        out += value;
    }
    return out;
}

// Drops whatever isalnum rejects, so "Doc ID" and "Doc-ID" both give "CustomPropertyDocID", and a
// plan that takes this tag takes both properties. A name with no letter or digit gives the bare
// "CustomProperty".
std::string CustomPropertyTag(std::string_view name) {
    std::string tag = "CustomProperty";
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) tag += c;
    return tag;
}

// The three handlers share one State, which lives as long as any of them does. It refers to part
// and survey without copying them, so the caller must keep both alive while the handlers are in
// use. The stack starts empty and nothing resets the pending joins, so each walk over a part needs
// a call of its own.
XmlHandlers PartRules(const PartContext& part, Survey& survey, std::function<bool(std::string_view)> removes) {
    auto state = std::make_shared<State>(State{part, survey, std::move(removes), {}});
    return {[state](const XmlStart& e) { return state->Start(e); },
            [state](std::string_view name) { state->End(name); },
            [state](std::string_view piece) { state->Text(piece); }};
}

}  // namespace nimbrel::package::detail
