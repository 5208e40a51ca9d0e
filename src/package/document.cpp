/*
 * Finds and removes metadata in Office and OpenDocument packages. Both entry points begin with
 * walk, which tells the kind of package, loads its relationships and runs the XML parts into one
 * Survey. ReadDocument turns that survey and the archive's own traits into findings. CleanDocument
 * derives from it the parts to remove and the relationships to drop, edits the XML parts that
 * stay, and writes the result. The survey has to be complete before the first edit, because what
 * it found in one part steers what is done to others. Nothing is written to the target path until
 * every change has been worked out.
 */
#include "package/document.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>

#include "base/new_file.hpp"
#include "base/paths.hpp"
#include "package/part_rules.hpp"
#include "package/relationships.hpp"
#include "package/xml_edit.hpp"

namespace nimbrel::package {

using detail::PartContext;
using detail::Relationship;
using detail::RelationshipMap;
using detail::Survey;

namespace {

enum class Kind { Ooxml, OpenDocument };

using Removes = std::function<bool(std::string_view)>;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
// substr stops at the end of the text, so a prefix longer than the text simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// VML drawings are not always well-formed XML and hold no personal data of
// their own: they are copied, or removed with the comments they draw.
bool isXmlPart(std::string_view name) { return endsWith(name, ".xml") || endsWith(name, ".rels"); }

// Pictures and objects stored inside the package.
bool isEmbedded(std::string_view name) {
    // Office folders sit below another one, as in "word/media/image1.png", so they are looked for
    // anywhere in the name. "Pictures/" is at the root of a package and must start it.
    return name.find("/media/") != std::string_view::npos || name.find("/embeddings/") != std::string_view::npos ||
           startsWith(name, "Pictures/");
}
// An embedded object (rather than a picture): one Nimbrel cannot clean fails the document.
bool isEmbeddedObject(std::string_view name) { return name.find("/embeddings/") != std::string_view::npos; }
// An OpenDocument package keeps each earlier version whole, as a package of its own.
bool isEarlierVersion(const ZipEntry& e) { return startsWith(e.Name, "Versions/") && !e.IsFolder(); }

Result<Kind> kindOf(const Archive& archive) {
    // The Office marker is tried first, so a package that holds both files is handled as an Office
    // one.
    if (archive.Find("[Content_Types].xml")) return Kind::Ooxml;
    if (archive.Find("META-INF/manifest.xml")) return Kind::OpenDocument;
    return MakeError(std::string(kDamaged) + "neither an Office nor an OpenDocument package");
}

// The relationships of `part` by id, for the rules that report a target.
std::map<std::string, std::string> targetsOf(const RelationshipMap& rels, const std::string& part) {
    std::map<std::string, std::string> targets;
    const auto found = rels.BySource.find(part);
    if (found == rels.BySource.end()) return targets;
    // If an id occurs twice in one part, the later target replaces the earlier.
    for (const auto& r : found->second) targets[r.Id] = r.Target;
    return targets;
}

// What walk learns and the later steps work from. Rels stays empty for an OpenDocument package, so
// lookups by relationship find nothing there.
struct Walked {
    Kind What;
    RelationshipMap Rels;
    Survey Found;
};

// Reads every XML part of the package into one survey.
Result<Walked> walk(const Archive& archive) {
    auto kind = kindOf(archive);
    if (!kind) return kind.error();
    Walked walked{*kind, {}, {}};
    if (*kind == Kind::Ooxml) {
        auto rels = detail::ReadRelationships(archive);
        if (!rels) return rels.error();
        walked.Rels = std::move(*rels);
    }
    // The manifest comes first: in an encrypted package every other part is
    // ciphertext.
    std::vector<const ZipEntry*> parts;
    if (const ZipEntry* manifest = archive.Find("META-INF/manifest.xml")) parts.push_back(manifest);
    for (const auto& entry : archive.Entries())
        if (isXmlPart(entry.Name) && entry.Name != "META-INF/manifest.xml") parts.push_back(&entry);
    for (const ZipEntry* entry : parts) {
        auto xml = archive.Read(*entry);
        if (!xml) return xml.error();
        // This pass hands the rules no removed parts and no removal test; what they find gathers
        // in the one survey shared by all parts.
        PartContext part{entry->Name, targetsOf(walked.Rels, entry->Name), {}, nullptr};
        if (Status read = ReadXml(entry->Name, *xml, detail::PartRules(part, walked.Found, {})); !read)
            return read.error();
        // Checked after each part, so that an encrypted manifest ends the walk before ciphertext
        // is parsed as XML.
        if (walked.Found.Encrypted) return MakeError(kEncrypted);
    }
    return walked;
}

std::string dosDateText(const ZipEntry& e) {
    char text[32];
    // The date packs years since 1980, month and day into 7, 4 and 5 bits, the time packs hours,
    // minutes and two-second steps into 5, 6 and 5. Date 0x5821 with time 0x53CA gives 44, 1, 1
    // and 10, 30, 10, which prints as 2024-01-01 10:30:20.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (e.DosDate >> 9), (e.DosDate >> 5) & 15,
                  e.DosDate & 31, e.DosTime >> 11, (e.DosTime >> 5) & 63, (e.DosTime & 31) * 2);
    return text;
}

std::string counted(size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Parts found by what points at them: the package's relationships of these
// kinds, and the ODF folders of these names.
std::vector<std::string> partsOfType(const RelationshipMap& rels, std::initializer_list<std::string_view> kinds) {
    // External and empty targets are passed over, and a target that several parts share is listed
    // once, where it was first met.
    std::vector<std::string> parts;
    for (const auto& [source, list] : rels.BySource)
        for (const auto& r : list)
            if (!r.External && !r.Target.empty())
                for (const auto kind : kinds)
                    if (r.IsOfType(kind) && std::find(parts.begin(), parts.end(), r.Target) == parts.end())
                        parts.push_back(r.Target);
    return parts;
}

std::vector<std::string> entriesUnder(const Archive& archive, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& e : archive.Entries())
        if (startsWith(e.Name, prefix) && !e.IsFolder()) names.push_back(e.Name);
    return names;
}

std::vector<std::string> thumbnailsOf(const Archive& archive, const Walked& walked) {
    // Office packages name the thumbnail through a relationship, while OpenDocument ones keep it
    // in a fixed folder.
    if (walked.What == Kind::Ooxml) return partsOfType(walked.Rels, {"thumbnail"});
    return entriesUnder(archive, "Thumbnails/");
}

std::vector<std::string> versionsOf(const Archive& archive, const Walked& walked) {
    if (walked.What == Kind::Ooxml) return {};
    auto names = entriesUnder(archive, "Versions/");
    // The index of the versions goes with them, and is listed first, but only when the archive has
    // it.
    if (archive.Find("VersionList.xml")) names.insert(names.begin(), "VersionList.xml");
    return names;
}

std::vector<std::string> customXmlOf(const Walked& walked) {
    return walked.What == Kind::Ooxml ? partsOfType(walked.Rels, {"customXml"}) : std::vector<std::string>{};
}

// External targets that name a place on a computer or network rather than a
// web address.
std::vector<std::string> localExternalTargets(const RelationshipMap& rels) {
    std::vector<std::string> targets;
    for (const auto& [source, list] : rels.BySource)
        for (const auto& r : list) {
            // Attached templates are left out because they have a finding of their own.
            if (!r.External || r.IsOfType("attachedTemplate")) continue;
            const bool web = startsWith(r.Target, "http://") || startsWith(r.Target, "https://") ||
                             startsWith(r.Target, "mailto:") || startsWith(r.Target, "#");
            // What is left, such as a drive path or a network share, is listed once however many
            // parts link to it.
            if (!web && std::find(targets.begin(), targets.end(), r.Target) == targets.end())
                targets.push_back(r.Target);
        }
    return targets;
}

std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (const auto& v : values) out += (out.empty() ? "" : "; ") + v;
    return out;
}

std::vector<Finding> findingsOf(const Archive& archive, const Walked& walked) {
    const Survey& s = walked.Found;
    std::vector<Finding> out;
    // Empty values are dropped here, so the calls below need no test of their own for lists that
    // turned out empty. With `removable` false the finding is reported as one a clean cannot take
    // away.
    const auto add = [&](std::string tag, std::string label, std::string value, bool removable = true) {
        if (!value.empty()) out.push_back({std::move(tag), std::move(label), std::move(value), removable});
    };
    // The count needs its own test: "0 comments" is not an empty text, so `add` would let it
    // through.
    if (s.Comments > 0)
        add("Comments", "Comments",
            counted(static_cast<size_t>(s.Comments), "comment", "comments") +
                (s.CommentTexts.Empty() ? "" : ": " + s.CommentTexts.Joined(" | ")));
    add("CommentAuthors", "Comment authors", s.CommentAuthors.Joined());
    add("CommentInitials", "Comment initials", s.CommentInitials.Joined());
    add("CommentDates", "Comment dates", s.CommentDates.Joined());
    if (s.Changes > 0)
        add("TrackedChanges", "Tracked changes", counted(static_cast<size_t>(s.Changes), "change", "changes"));
    add("DeletedText", "Deleted text (tracked)", s.DeletedText.Joined(" | "));
    add("ChangeAuthors", "Change authors", s.ChangeAuthors.Joined());
    add("ChangeDates", "Change dates", s.ChangeDates.Joined());
    add("People", "People and account ids", s.People.Joined());
    if (s.SessionIds > 0)
        add("EditingSessionIds", "Editing-session ids",
            counted(static_cast<size_t>(s.SessionIds), "id", "ids") +
                " tying the document to the sessions that edited it");
    add("AttachedTemplate", "Attached template", s.Templates.Joined());
    add("WorkbookPath", "Workbook folder", s.WorkbookPaths.Joined());
    add("FileSharingUser", "File sharing user", s.SharingUsers.Joined());
    add("Printers", "Printers", s.Printers.Joined());
    // Printer settings come from two places, the survey of the XML parts and the relationships
    // that point at separate settings parts; both end up in one finding.
    std::vector<std::string> printerParts = s.PrinterSettings.Values();
    for (const auto& part : partsOfType(walked.Rels, {"printerSettings"})) printerParts.push_back(part);
    add("PrinterSettings", "Printer settings", joined(printerParts));
    // The tag is built by the same function that removedParts uses, so a removal by tag matches
    // the property reported. The "(empty)" text keeps a property without a value from being
    // dropped by `add`.
    for (const auto& [name, value] : s.CustomProperties)
        add(detail::CustomPropertyTag(name), "Custom property \u201c" + name + "\u201d",
            value.empty() ? "(empty)" : value);
    // Data bound to content controls is the document's content, and stays.
    add("CustomXmlParts", "Custom XML data", joined(customXmlOf(walked)), !s.DataBound);
    add("Thumbnail", "Thumbnail", joined(thumbnailsOf(archive, walked)));
    add("VersionHistory", "Earlier versions", joined(versionsOf(archive, walked)));
    add("DocumentVariables", "Document variables", s.DocumentVariables.Joined());
    std::vector<std::string> embedded;
    for (const auto& e : archive.Entries())
        if (isEmbedded(e.Name)) embedded.push_back(e.Name);
    // Not removable by tag: a clean offers each of these files to the plan's CleanEmbedded
    // instead.
    add("EmbeddedFiles", "Embedded files", joined(embedded), false);
    add("ExternalLinks", "External links", joined(localExternalTargets(walked.Rels)), false);
    // The flag follows the condition in removedParts, which keeps connections that are in use.
    add("DataConnections", "Data connections", s.DataConnections.Joined(), !s.ConnectionsUsed);

    std::vector<std::string> dates;
    // `dated` counts every entry whose date is not the DOS epoch, but at most five different dates
    // are listed. Twelve entries that share one date read "12 entries dated" and that date once.
    size_t dated = 0, extra = 0;
    for (const auto& e : archive.Entries()) {
        if (!e.AtDosEpoch()) {
            ++dated;
            const std::string text = dosDateText(e);
            if (std::find(dates.begin(), dates.end(), text) == dates.end() && dates.size() < 5) dates.push_back(text);
        }
        // An entry with both traits still counts once.
        if (e.HasExtraFields || e.HasHostAttributes) ++extra;
    }
    if (dated > 0)
        add("ZipEntryDates", "Archive entry dates", counted(dated, "entry", "entries") + " dated " + joined(dates));
    if (extra > 0)
        add("ZipExtraFields", "Archive extra fields",
            counted(extra, "entry", "entries") +
                " with extra fields (times, owner ids) or the host system's attributes");
    add("ArchiveComment", "Archive comment", archive.Comment());
    return out;
}

// The parts a clean removes, each part once.
std::set<std::string> removedParts(const Archive& archive, const Walked& walked, const Removes& removes) {
    // The set grows in steps that build on one another: parts named by tags, then parts only those
    // point at, then the relationship parts of everything removed, and last the OpenDocument
    // folders left without files.
    std::set<std::string> removed;
    const auto take = [&](const std::vector<std::string>& parts) { removed.insert(parts.begin(), parts.end()); };
    const RelationshipMap& rels = walked.Rels;
    if (removes("Comments")) {
        take(partsOfType(rels, {"comments", "commentsExtended", "commentsIds", "commentsExtensible", "threadedComment",
                                "commentAuthors", "authors", "person"}));
        // A sheet's VML drawing draws its comments' boxes.
        for (const auto& [source, list] : rels.BySource) {
            const bool comments = std::any_of(list.begin(), list.end(), [](const Relationship& r) {
                return r.IsOfType("comments") || r.IsOfType("threadedComment");
            });
            // The VML drawing of a part without comments is left alone, as it may draw something
            // else.
            if (!comments) continue;
            for (const auto& r : list)
                if (r.IsOfType("vmlDrawing") && !r.External) removed.insert(r.Target);
        }
    }
    if (removes("People")) take(partsOfType(rels, {"people"}));
    // Any one of the three tags takes these parts whole, because a shared workbook keeps its
    // changes together with their authors and dates.
    if (removes("TrackedChanges") || removes("ChangeAuthors") || removes("ChangeDates"))
        take(partsOfType(rels, {"revisionHeaders", "revisionLog", "usernames"}));
    if (removes("PrinterSettings")) take(partsOfType(rels, {"printerSettings"}));
    if (removes("Thumbnail")) take(thumbnailsOf(archive, walked));
    if (removes("VersionHistory")) take(versionsOf(archive, walked));
    // Connections no query or pivot table uses can go without breaking any.
    if (removes("DataConnections") && !walked.Found.ConnectionsUsed) take(partsOfType(rels, {"connections"}));
    // Data bound to content controls is part of the document's content.
    if (removes("CustomXmlParts") && !walked.Found.DataBound) take(customXmlOf(walked));
    const auto& properties = walked.Found.CustomProperties;
    // The properties part goes only when every property in it is to go, named by tag or by plain
    // name; otherwise it stays and is edited like other XML parts. The test for emptiness is
    // needed because all_of is true for an empty list.
    if (walked.What == Kind::Ooxml && !properties.empty() &&
        std::all_of(properties.begin(), properties.end(),
                    [&](const auto& p) { return removes(detail::CustomPropertyTag(p.first)) || removes(p.first); }))
        take(partsOfType(rels, {"custom-properties"}));

    // What only removed parts point at goes with them, and so do their own
    // relationship parts.
    for (bool grew = true; grew;) {
        grew = false;
        // Rebuilt in each round, since a part just removed no longer holds on to its targets. If
        // removed A points at B and B alone at C, the first round takes B while C is still kept
        // through it, the second takes C, and the third finds nothing and ends the loop.
        std::set<std::string> kept;
        for (const auto& [source, list] : rels.BySource)
            if (!removed.count(source))
                for (const auto& r : list)
                    if (!r.External) kept.insert(r.Target);
        for (const auto& [source, list] : rels.BySource) {
            if (!removed.count(source)) continue;
            // Targets that are not in the archive are ignored. Only a newly inserted part asks for
            // another round, so the loop ends once the set stops growing.
            for (const auto& r : list)
                if (!r.External && !r.Target.empty() && !kept.count(r.Target) && archive.Find(r.Target) &&
                    removed.insert(r.Target).second)
                    grew = true;
        }
    }
    // Done after the loop, when the set of removed sources is final.
    for (const auto& [source, relsPart] : rels.RelsPartOf)
        if (removed.count(source)) removed.insert(relsPart);
    // ODF lists folders in its manifest too.
    if (walked.What == Kind::OpenDocument)
        for (const char* folder : {"Thumbnails/", "Versions/"}) {
            const std::vector<std::string> inside = entriesUnder(archive, folder);
            // A folder entry goes only when every file below it does. all_of would also accept an
            // empty list, hence the first test.
            if (!inside.empty() &&
                std::all_of(inside.begin(), inside.end(), [&](const std::string& n) { return removed.count(n) > 0; }))
                removed.insert(folder);
        }
    return removed;
}

// Each part's relationships that the clean drops, by the part they belong to.
std::map<std::string, std::set<std::string>> droppedRelationships(const Walked& walked,
                                                                  const std::set<std::string>& removed,
                                                                  const Removes& removes) {
    std::map<std::string, std::set<std::string>> dropped;
    for (const auto& [source, list] : walked.Rels.BySource)
        for (const auto& r : list) {
            // A relationship to a removed part would point at nothing. An attached template is
            // dropped by its type instead, since its target may lie outside the package and so
            // never be among the removed parts.
            const bool gone = (!r.External && removed.count(r.Target)) ||
                              (r.IsOfType("attachedTemplate") && removes("AttachedTemplate"));
            if (gone) dropped[source].insert(r.Id);
        }
    return dropped;
}

// Tells whether the archive-level options alone would alter anything. CleanDocument asks this when
// no part has changed, to choose between copying the file and writing it anew. Comments on single
// entries count too, not just the archive's own.
bool changedByOptions(const Archive& archive, const WriteOptions& options) {
    if (options.DropComment && !archive.Comment().empty()) return true;
    return std::any_of(archive.Entries().begin(), archive.Entries().end(), [&](const ZipEntry& e) {
        return (options.ResetDates && !e.AtDosEpoch()) ||
               (options.DropExtraFields && (e.HasExtraFields || e.HasHostAttributes)) ||
               (options.DropComment && !e.Comment.empty());
    });
}

Status copyWhole(const std::string& from, const std::string& to) {
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return SystemError("open", from, errno);
    // O_EXCL makes the open fail when something already exists at the target, so a file is never
    // overwritten, and O_NOFOLLOW refuses a symbolic link there. On failure nothing is unlinked,
    // because whatever is there was not made by this call. Mode 0600 limits the new file to its
    // owner.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return SystemError("open", to, errno);
    if (Status copied = CopyAll(Context::Background(), in.get(), out.get(), from, to); !copied) {
        (void)::unlink(to.c_str());
        return copied;
    }
    // A write error may show only at close, so the result is checked, and a copy that failed this
    // way is removed like one that failed midway.
    if (out.Close() != 0) {
        (void)::unlink(to.c_str());
        return SystemError("close", to, errno);
    }
    return {};
}

}  // namespace

Result<Reading> ReadDocument(const Archive& archive) {
    auto walked = walk(archive);
    if (!walked) return walked.error();
    Reading reading;
    reading.Findings = findingsOf(archive, *walked);
    for (const auto& e : archive.Entries()) {
        // Folder entries hold no bytes of their own, so only files are listed.
        if (isEmbedded(e.Name) && !e.IsFolder()) reading.Embedded.push_back(e.Name);
        if (walked->What == Kind::OpenDocument && isEarlierVersion(e)) reading.Versions.push_back(e.Name);
    }
    return reading;
}

Status CleanDocument(const Archive& source, const CleanPlan& plan, const std::string& path) {
    auto walked = walk(source);
    if (!walked) return walked.error();
    // A plan without a removal test removes nothing by tag.
    const Removes removes = [&](std::string_view tag) { return plan.Removes && plan.Removes(tag); };
    const std::set<std::string> removed = removedParts(source, *walked, removes);
    // Needs the finished set of removed parts, since a relationship is dropped when its target is
    // among them.
    const auto dropped = droppedRelationships(*walked, removed, removes);

    std::vector<std::pair<std::string, EntryChange>> changes;
    for (const auto& entry : source.Entries()) {
        // Tested before folders are skipped, because removedParts may name folder entries as well.
        if (removed.count(entry.Name)) {
            changes.emplace_back(entry.Name, EntryChange{EntryChange::Kind::Remove});
            continue;
        }
        if (entry.IsFolder()) continue;
        if (isXmlPart(entry.Name)) {
            auto xml = source.Read(entry);
            if (!xml) return xml.error();
            PartContext part{entry.Name, targetsOf(walked->Rels, entry.Name), {}, &removed};
            // Marks the survey left for this part are passed on to the editing rules; a part
            // without any keeps the context's default.
            if (const auto marks = walked->Found.Marked.find(entry.Name); marks != walked->Found.Marked.end())
                part.Marked = &marks->second;
            std::string owner;
            // A relationships part uses the dropped ids of the part it belongs to, any other part
            // its own. The relationship and the references to it are thus edited from the same set
            // of ids. `of` may refer to `owner`, which therefore has to live as long.
            const std::string& of = detail::SourceOfRelsPart(entry.Name, owner) ? owner : entry.Name;
            if (const auto found = dropped.find(of); found != dropped.end()) part.DroppedRelationships = found->second;
            // The rules need a survey to write to, but the findings were complete before this
            // pass, so what is gathered here is not used.
            Survey ignored;
            auto edited = EditXml(entry.Name, *xml, detail::PartRules(part, ignored, removes));
            if (!edited) return edited.error();
            // Only parts whose text differs are recorded, which lets an untouched package be
            // recognised at the end.
            if (*edited != *xml)
                changes.emplace_back(entry.Name, EntryChange{EntryChange::Kind::Replace, std::move(*edited)});
            continue;
        }
        // An earlier version is a whole package, so it goes to the plan's own cleaner. An error
        // there fails the whole clean rather than leaving that version as it was.
        if (walked->What == Kind::OpenDocument && isEarlierVersion(entry) && plan.CleanVersion) {
            auto bytes = source.Read(entry);
            if (!bytes) return bytes.error();
            auto cleaned = plan.CleanVersion(entry.Name, *bytes);
            if (!cleaned) return cleaned.error();
            if (*cleaned != *bytes)
                changes.emplace_back(entry.Name, EntryChange{EntryChange::Kind::Replace, std::move(*cleaned)});
            continue;
        }
        if (isEmbedded(entry.Name) && plan.CleanEmbedded) {
            auto bytes = source.Read(entry);
            if (!bytes) return bytes.error();
            auto cleaned = plan.CleanEmbedded(entry.Name, *bytes);
            if (!cleaned) return cleaned.error();
            // No error but also no bytes means the file could not be cleaned. A picture then stays
            // as it is, while an embedded object stops the clean.
            if (!*cleaned) {
                if (isEmbeddedObject(entry.Name))
                    return MakeError("embedded file " + entry.Name + " could not be cleaned");
                continue;
            }
            // The first star opens the result, the second the optional inside it, which the test
            // above has shown to be filled.
            if (**cleaned != *bytes)
                changes.emplace_back(entry.Name, EntryChange{EntryChange::Kind::Replace, std::move(**cleaned)});
        }
    }
    WriteOptions options;
    options.ResetDates = removes("ZipEntryDates");
    // Extra fields hold times of their own (UTC modification and access times).
    options.DropExtraFields = removes("ZipExtraFields") || removes("ZipEntryDates");
    options.DropComment = removes("ArchiveComment");
    // A package the clean leaves as it was is copied byte for byte: rewriting
    // it would change its layout and nothing else.
    if (changes.empty() && !changedByOptions(source, options)) return copyWhole(source.Path(), path);
    return WritePackage(source, changes, options, path);
}

}  // namespace nimbrel::package
