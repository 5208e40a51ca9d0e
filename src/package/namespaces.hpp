/*
 * Gives the rules one spelling for each XML vocabulary they match, so an element is recognised by
 * its namespace URI whatever prefix a document binds to it. The constants are compared with the
 * URI half of a name from the reader, or go through Name to make a whole one. Both halves must
 * match byte for byte, so a changed character here makes a rule quietly stop matching instead of
 * failing. The first group serves the OOXML parts and the second the OpenDocument ones, though kDc
 * is needed by both.
 */
#pragma once
// The namespaces of the parts Nimbrel reads, as the XML reader names
// elements: the URI, a space, the local name.
#include <string>
#include <string_view>

namespace nimbrel::package::detail::ns {

// OOXML
inline constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kW14 = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr std::string_view kW15 = "http://schemas.microsoft.com/office/word/2012/wordml";
inline constexpr std::string_view kW16Cex = "http://schemas.microsoft.com/office/word/2018/wordml/cex";
// Qualifies the attributes, such as r:id, with which a part points at a relationship; the
// Relationship elements they point at are in kPackageRelationships.
inline constexpr std::string_view kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view kExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view kCustomProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
// Both core.xml and OpenDocument take their creator element from here, so a match on this URI
// alone does not tell which is being read: the parent has to be looked at too.
inline constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kDcTerms = "http://purl.org/dc/terms/";
inline constexpr std::string_view kS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kX15Ac = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac";
inline constexpr std::string_view kXr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
inline constexpr std::string_view kThreaded = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
inline constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kP14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";
inline constexpr std::string_view kP15 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
inline constexpr std::string_view kP188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
inline constexpr std::string_view kPowerPointCommand =
    "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
inline constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";

// OpenDocument
inline constexpr std::string_view kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
inline constexpr std::string_view kConfig = "urn:oasis:names:tc:opendocument:xmlns:config:1.0";
inline constexpr std::string_view kOfficeOoo = "http://openoffice.org/2009/office";
inline constexpr std::string_view kLoExt = "urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0";
inline constexpr std::string_view kManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
inline constexpr std::string_view kXLink = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view kVersionList = "http://openoffice.org/2001/versions-list";

// Joins with exactly one space, the one the rules split at again: "urn:x" and "date" give "urn:x
// date". An empty local name leaves the space at the end, which makes the result a prefix that
// local names can be appended to.
inline std::string Name(std::string_view uri, std::string_view local) {
    std::string name(uri);
    name += ' ';
    name += local;
    return name;
}

// Word's names that the rules meet on every element, made once.
inline const std::string kWordParagraph = Name(kW, "p");
// Calling Name at each use instead would build a new string for every element of a document's
// body.
inline const std::string kWordParagraphProperties = Name(kW, "pPr");
inline const std::string kWordRunProperties = Name(kW, "rPr");
inline const std::string kWordDeletion = Name(kW, "del");
inline const std::string kWordAuthor = Name(kW, "author");
inline const std::string kWordDate = Name(kW, "date");

}  // namespace nimbrel::package::detail::ns
