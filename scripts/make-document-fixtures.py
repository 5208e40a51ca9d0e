#!/usr/bin/env python3
"""Writes the Office and OpenDocument fixtures and what a cleaned copy of each
must hold (documents.json), for scripts/make-fixtures.sh.

The Office packages are written here from hand-written XML; the OpenDocument
ones are flat XML converted by LibreOffice, with what it cannot make headless
added afterwards (a printer, a version history). Every package is stored with
its entries dated ZIP_DATE, so running the script again gives the same bytes.
LibreOffice then reads every document back: its text export must give the
lines documents.json promises, and it must see the comments, changes and
videos. movie.pptx holds the video fixtures clip.mp4 and track.mp4 (made
first, in the folder --videos names) as PowerPoint embeds videos.

documents.json lists, per fixture, the visible text (tracked changes
accepted, comments left out), every secret by the category whose clean must
remove it, the parts each category removes, and for every part the categories
that may change it: a clean of none of them must leave its bytes as they are.

Usage: make-document-fixtures.py --out DIR --work DIR --videos DIR --convert PATH --exiftool PATH
"""
import argparse
import base64
import hashlib
import hmac
import io
import json
import os
import re
import struct
import subprocess
import sys
import zipfile
import zlib
from xml.etree import ElementTree

# Entry dates of every package: a moment that is not 1980-01-01 00:00, the
# date of no moment, so a timestamps clean has a date to remove.
ZIP_DATE = (2024, 3, 5, 14, 30, 0)
# The categories a clean removes, and "all_only": what only "Remove All" removes.
CATEGORIES = ["gps", "author", "camera", "software", "company", "comments", "timestamps", "all_only"]
# The Office password of locked.docx and locked.odt.
PASSWORD = "quarry-lock"

args = None


def die(message):
    sys.exit("make-document-fixtures: " + message)


def fixed_bytes(label, size):
    """Bytes that look random and never change: a salt, a key, an id."""
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{label}-{counter}".encode()).digest()
        counter += 1
    return out[:size]


# ---------------------------------------------------------------- ZIP
def zip_info(name, method, extra=b"", unix=False):
    info = zipfile.ZipInfo(name, date_time=ZIP_DATE)
    info.compress_type = method
    info.extra = extra
    if unix:
        # As Info-ZIP writes on Linux: Unix host, mode 0644 (0755 for folders).
        info.create_system = 3
        info.external_attr = ((0o40755 if name.endswith("/") else 0o100644) << 16) | (0x10 if name.endswith("/") else 0)
    else:
        # As Office writes: DOS host, no attribute bits.
        info.create_system = 0
        info.external_attr = 0
    return info


def write_zip(path, entries, unix=False, extra=b""):
    """entries: (name, bytes, method) in order. A name ending in / is a folder."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, method in entries:
            z.writestr(zip_info(name, method, extra, unix), data, compress_type=method, compresslevel=6)


def unix_extra():
    """The extra fields Info-ZIP adds on Linux: UT (modification time) and ux (uid/gid 1000)."""
    mtime = 1709649000  # 2024-03-05 14:30:00 UTC
    ut = struct.pack("<HHBI", 0x5455, 5, 1, mtime)
    ux = struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000)
    return ut + ux


def read_zip(path):
    with zipfile.ZipFile(path) as z:
        return [(i, z.read(i.filename)) for i in z.infolist()]


# ---------------------------------------------------------------- expectations
class Fixture:
    """A fixture's promises: its visible text, its secrets and the parts that go."""

    def __init__(self, name, kind, reader):
        self.name, self.kind, self.reader = name, kind, reader
        self.secrets = []  # (category, value, also)
        self.removed = {}  # category -> [part]
        self.may_go = {}  # part -> categories whose clean may remove it as well
        self.text = []
        self.shown = []  # LibreOffice's text of the document as it is (changes shown)
        self.pictures = []
        self.path = None
        self.twin = None
        self.annotations = 0  # what LibreOffice must see in it
        self.changes = 0
        self.media = 0
        # part -> categories whose clean may change its bytes where no
        # secret's text shows it (a video's header dates are numbers)
        self.may_change = {}
        self.videos = {}  # part -> the video fixture embedded there

    def secret(self, category, value, also=()):
        assert category in CATEGORIES, category
        self.secrets.append((category, value, tuple(also)))
        return value

    def remove(self, category, *parts):
        self.removed.setdefault(category, []).extend(parts)


# ---------------------------------------------------------------- pictures
def make_jpeg(path, gradient, size="48x48"):
    subprocess.run([args.convert, "-size", size, "gradient:" + gradient, "-strip", "-quality", "80", path],
                   check=True)


def tag(path, *tags):
    subprocess.run([args.exiftool, "-q", "-q", "-overwrite_original", *tags, path], check=True)


def jpeg_scan(data):
    """A JPEG's entropy-coded data and everything after it: from its first SOS
    marker on. A metadata clean leaves these bytes as they are."""
    pos = 2
    while pos + 4 <= len(data):
        if data[pos] != 0xFF:
            die("not a JPEG segment")
        marker = data[pos + 1]
        if marker == 0xDA:
            return data[pos:]
        pos += 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
    die("no scan in the JPEG")


def devmode(printer):
    """A Windows DEVMODEW as Word and Excel store printer settings: the
    printer's name in UTF-16, A4 portrait, 600 dpi."""
    name = printer.encode("utf-16-le").ljust(64, b"\0")
    head = struct.pack("<HHHHI", 0x0401, 0x0600, 220, 48, 0x0001FF1F)
    paper = struct.pack("<8h", 1, 9, 0, 0, 100, 1, 7, 600)
    more = struct.pack("<5h", 1, 1, 600, 3, 1)
    form = "A4".encode("utf-16-le").ljust(64, b"\0")
    body = name + head + paper + more + form
    body = body.ljust(220, b"\0")
    private = b"PRIV" + fixed_bytes("devmode-" + printer, 44)
    return body + private


# ---------------------------------------------------------------- OOXML
XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_R = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument"
NS_MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"


def content_types(defaults, overrides):
    out = XML_DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    for ext, ctype in defaults:
        out += f'<Default Extension="{ext}" ContentType="{ctype}"/>'
    for part, ctype in overrides:
        out += f'<Override PartName="/{part}" ContentType="{ctype}"/>'
    return out + "</Types>"


def rels(items):
    """items: (id, type, target[, external])."""
    out = XML_DECL + f'<Relationships xmlns="{NS_PKG_R}">'
    for item in items:
        rid, rtype, target = item[:3]
        if not rtype.startswith("http"):
            rtype = f"{NS_R}/{rtype}"
        mode = ' TargetMode="External"' if len(item) > 3 and item[3] else ""
        out += f'<Relationship Id="{rid}" Type="{rtype}" Target="{target}"{mode}/>'
    return out + "</Relationships>"


def core_props(title, subject, creator, keywords, description, modified_by, revision, printed, created, modified):
    return (XML_DECL + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/'
            'core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            f'<dc:title>{title}</dc:title>'
            + (f'<dc:subject>{subject}</dc:subject>' if subject else "")
            + f'<dc:creator>{creator}</dc:creator>'
            + (f'<cp:keywords>{keywords}</cp:keywords>' if keywords else "")
            + (f'<dc:description>{description}</dc:description>' if description else "")
            + f'<cp:lastModifiedBy>{modified_by}</cp:lastModifiedBy><cp:revision>{revision}</cp:revision>'
            + (f'<cp:lastPrinted>{printed}</cp:lastPrinted>' if printed else "")
            + f'<dcterms:created xsi:type="dcterms:W3CDTF">{created}</dcterms:created>'
            f'<dcterms:modified xsi:type="dcterms:W3CDTF">{modified}</dcterms:modified></cp:coreProperties>')


def app_props(body):
    return (XML_DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" '
            'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">' + body + '</Properties>')


def heading_pairs(kind, titles):
    parts = "".join(f"<vt:lpstr>{t}</vt:lpstr>" for t in titles)
    return (f'<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>{kind}</vt:lpstr></vt:variant>'
            f'<vt:variant><vt:i4>{len(titles)}</vt:i4></vt:variant></vt:vector></HeadingPairs>'
            f'<TitlesOfParts><vt:vector size="{len(titles)}" baseType="lpstr">{parts}</vt:vector></TitlesOfParts>')


def custom_props(props):
    out = (XML_DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
           'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">')
    for pid, (name, value) in enumerate(props, 2):
        out += (f'<property fmtid="{{D5CDD505-2E9C-101B-9397-08002B2CF9AE}}" pid="{pid}" name="{name}">'
                f'<vt:lpwstr>{value}</vt:lpwstr></property>')
    return out + "</Properties>"


THEME = (XML_DECL + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">'
         '<a:themeElements><a:clrScheme name="Office">'
         + "".join(f'<a:{k}><a:srgbClr val="{v}"/></a:{k}>' for k, v in (
             ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "44546A"), ("lt2", "E7E6E6"), ("accent1", "4472C4"),
             ("accent2", "ED7D31"), ("accent3", "A5A5A5"), ("accent4", "FFC000"), ("accent5", "5B9BD5"),
             ("accent6", "70AD47"), ("hlink", "0563C1"), ("folHlink", "954F72")))
         + '</a:clrScheme><a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
         '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst>'
         + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:fillStyleLst><a:lnStyleLst>'
         + '<a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3
         + '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3
         + '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3
         + '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')

W_NS = ('xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" '
        f'xmlns:mc="{NS_MC}" xmlns:o="urn:schemas-microsoft-com:office:office" xmlns:r="{NS_R}" '
        'xmlns:wp14="http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing" '
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
        'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
        'xmlns:w15="http://schemas.microsoft.com/office/word/2012/wordml" '
        'xmlns:w16cex="http://schemas.microsoft.com/office/word/2018/wordml/cex" '
        'xmlns:w16cid="http://schemas.microsoft.com/office/word/2016/wordml/cid" '
        'mc:Ignorable="w14 w15 w16cex w16cid wp14"')


def run(text, rpr="", tag_name="w:t"):
    space = ' xml:space="preserve"' if text != text.strip() else ""
    return f'<w:r>{rpr}<{tag_name}{space}>{text}</{tag_name}></w:r>'


def report_docx(build, work):
    fx = Fixture("report.docx", "docx", "writer")
    s = fx.secret
    evelyn = s("author", "Evelyn Marsh")
    tobias = s("author", "Tobias Lindqvist")
    priya = s("author", "Priya Raman", also=["comments"])
    evelyn_initials = s("author", "E.Ma.", also=["comments"])
    priya_initials = s("author", "P.Ra.", also=["comments"])
    evelyn_sid = s("author", "S-1-5-21-3623811015-3361044348-30300820-1013", also=["comments"])
    priya_sid = s("author", "S-1-5-21-3623811015-3361044348-30300820-1044", also=["comments"])
    template = s("author", r"C:\Users\jane\AppData\Roaming\Microsoft\Templates\Normal.dotm")
    rsid_root, rsid_b, rsid_c = s("author", "00E1A7F3"), s("author", "004B9D21"), s("author", "00C7E5B8")
    para_id, text_id = s("author", "3A1F0C27"), s("author", "5B2E4D19")
    # Comments: Word writes the local time with a Z; commentsExtensible's UTC
    # time beside it gives the time zone away.
    c1_date = s("timestamps", "2023-05-01T10:12:00Z", also=["comments"])
    c2_date = s("timestamps", "2023-05-02T09:14:00Z", also=["comments"])
    c1_utc = s("timestamps", "2023-05-01T08:12:00Z", also=["comments"])
    c2_utc = s("timestamps", "2023-05-02T07:14:00Z", also=["comments"])
    ins_date = s("timestamps", "2023-05-02T11:03:00Z", also=["comments"])
    del_date = s("timestamps", "2023-05-02T11:05:00Z", also=["comments"])
    move_date = s("timestamps", "2023-05-02T11:20:00Z", also=["comments"])
    rpr_date = s("timestamps", "2023-05-02T11:31:00Z", also=["comments"])
    mark_date = s("timestamps", "2023-05-02T11:42:00Z", also=["comments"])
    created = s("timestamps", "2023-04-11T09:15:00Z")
    modified = s("timestamps", "2023-05-02T16:40:00Z")
    printed = s("timestamps", "2023-05-03T08:05:00Z")
    total_time = s("timestamps", "8317")
    c1_text = s("comments", "Check the gravel tonnage against the permit")
    c2_text = s("comments", "Confirmed by the weighbridge tickets")
    deleted = s("comments", "crumbling tarmac and ")
    subject = s("comments", "Zephyr audit")
    keywords = s("comments", "zephyr, heron")
    description = s("comments", "Prepared for the Heron board")
    application = s("software", "Microsoft Office Word")
    app_version = s("software", "16.0000")
    company = s("company", "Quarrystone Holdings")
    manager = s("company", "Dominic Ashe")
    printer = s("company", "LaserJet 4250 Floor3-East")
    prop_name, prop_value = s("all_only", "ProjectCode"), s("all_only", "Falcon-7731")
    prop2_name, prop2_value = s("all_only", "ReviewRound"), s("all_only", "Quince-4410")
    var_name, var_value = s("all_only", "ClientRef"), s("all_only", "Larkspur-2290")
    s("all_only", "docProps/thumbnail.jpeg")
    # The photo's own metadata, which the picture's clean removes.
    photographer = s("author", "Hollis Brandt")
    camera = s("camera", "COOLPIX P950")
    photo_software = s("software", "PhotoStudio 9.3")
    # Another program's toolkit, which a clean that keeps software entries keeps.
    # The photo's XMP holds only its position besides the toolkit, and ExifTool
    # drops an XMP packet left empty, the toolkit in its header with it.
    photo_toolkit = s("software", "Adobe XMP Core 5.6-c140", also=["gps"])
    photo_date = s("timestamps", "2023:05:14 16:02:09")
    latitude, longitude = s("gps", "53,16.464N"), s("gps", "1,40.266W")

    photo = os.path.join(work, "gate.jpeg")
    make_jpeg(photo, "olive-wheat")
    tag(photo, "-GPSLatitude=53.2744", "-GPSLatitudeRef=N", "-GPSLongitude=1.6711", "-GPSLongitudeRef=W",
        f"-XMP-exif:GPSLatitude={latitude}", f"-XMP-exif:GPSLongitude={longitude}",
        f"-EXIF:Artist={photographer}", "-Make=Nikon", f"-Model={camera}", f"-Software={photo_software}",
        f"-DateTimeOriginal={photo_date}", f"-XMP-x:XMPToolkit={photo_toolkit}")
    thumbnail = os.path.join(work, "thumbnail.jpeg")
    make_jpeg(thumbnail, "gray90-gray40", "32x45")

    def change(kind, cid, author, date, body):
        return f'<w:{kind} w:id="{cid}" w:author="{author}" w:date="{date}">{body}</w:{kind}>'

    def para(body, pid, tid, rsid=rsid_root, ppr=""):
        return (f'<w:p w14:paraId="{pid}" w14:textId="{tid}" w:rsidR="{rsid}" w:rsidRDefault="{rsid_root}" '
                f'w:rsidP="{rsid}">{ppr}{body}</w:p>')

    ref = '<w:rPr><w:rStyle w:val="CommentReference"/></w:rPr>'
    picture = (
        '<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0" wp14:anchorId="6D1F2A3B" '
        'wp14:editId="1C2D3E4F"><wp:extent cx="457200" cy="457200"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
        '<wp:docPr id="1" name="Picture 1"/><wp:cNvGraphicFramePr><a:graphicFrameLocks '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" noChangeAspect="1"/></wp:cNvGraphicFramePr>'
        '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData '
        'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic '
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="1" '
        'name="gate.jpeg"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId9"/><a:stretch>'
        '<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="457200" '
        'cy="457200"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>'
        '</a:graphic></wp:inline></w:drawing></w:r>')

    # Each paragraph in two forms: as the fixture holds it, and with its
    # changes accepted and comments left out (LibreOffice reads the second
    # form back as the text documents.json promises).
    paragraphs = [
        (para(run("Site survey of the ") + '<w:commentRangeStart w:id="0"/><w:commentRangeStart w:id="1"/>'
              + run("north quarry") + '<w:commentRangeEnd w:id="0"/>'
              + f'<w:r>{ref}<w:commentReference w:id="0"/></w:r><w:commentRangeEnd w:id="1"/>'
              + f'<w:r>{ref}<w:commentReference w:id="1"/></w:r>' + run("."), para_id, text_id),
         para(run("Site survey of the north quarry."), para_id, text_id)),
        (para(run("The access road needs ")
              + change("del", 10, evelyn, del_date,
                       f'<w:r w:rsidDel="{rsid_b}">' + f'<w:delText xml:space="preserve">{deleted}</w:delText></w:r>')
              + run("new drainage")
              + change("ins", 11, tobias, ins_date, f'<w:r w:rsidR="{rsid_c}"><w:t xml:space="preserve"> before winter'
                                                    '</w:t></w:r>')
              + run("."), "3A1F0C28", "5B2E4D1A", rsid_b),
         para(run("The access road needs new drainage before winter."), "3A1F0C28", "5B2E4D1A", rsid_b)),
        (para(f'<w:moveFromRangeStart w:id="12" w:author="{evelyn}" w:date="{move_date}" w:name="move134060402"/>'
              + change("moveFrom", 13, evelyn, move_date, run("Budget review follows in June. "))
              + '<w:moveFromRangeEnd w:id="12"/>' + run("Crews start in May."), "3A1F0C29", "5B2E4D1B"),
         para(run("Crews start in May."), "3A1F0C29", "5B2E4D1B")),
        (para(run("Survey closes in July.")
              + f'<w:moveToRangeStart w:id="14" w:author="{evelyn}" w:date="{move_date}" w:name="move134060402"/>'
              + change("moveTo", 15, evelyn, move_date, run(" Budget review follows in June."))
              + '<w:moveToRangeEnd w:id="14"/>', "3A1F0C2A", "5B2E4D1C"),
         para(run("Survey closes in July. Budget review follows in June."), "3A1F0C2A", "5B2E4D1C")),
        (para(run("Total cost stays within the estimate.",
                  f'<w:rPr><w:b/><w:rPrChange w:id="16" w:author="{tobias}" w:date="{rpr_date}"><w:rPr/></w:rPrChange>'
                  '</w:rPr>'), "3A1F0C2B", "5B2E4D1D", rsid_c),
         para(run("Total cost stays within the estimate.", "<w:rPr><w:b/></w:rPr>"), "3A1F0C2B", "5B2E4D1D", rsid_c)),
        # A deleted paragraph mark: accepting it joins this paragraph and the next.
        (para(run("Contact the site office"), "3A1F0C2C", "5B2E4D1E",
              ppr=f'<w:pPr><w:rPr><w:del w:id="17" w:author="{evelyn}" w:date="{mark_date}"/></w:rPr></w:pPr>')
         + para(run(" for access badges."), "3A1F0C2D", "5B2E4D1F"),
         para(run("Contact the site office for access badges."), "3A1F0C2C", "5B2E4D1E")),
        (para(run("Photo of the gate:") + picture, "3A1F0C2E", "5B2E4D20"),
         para(run("Photo of the gate:") + picture, "3A1F0C2E", "5B2E4D20")),
    ]
    fx.text = ["Site survey of the north quarry.", "The access road needs new drainage before winter.",
               "Crews start in May.", "Survey closes in July. Budget review follows in June.",
               "Total cost stays within the estimate.", "Contact the site office for access badges.",
               "Photo of the gate:"]
    fx.shown = ["Site survey of the north quarry.",
                "The access road needs crumbling tarmac and new drainage before winter.",
                "Budget review follows in June. Crews start in May.",
                "Survey closes in July. Budget review follows in June.",
                "Total cost stays within the estimate.", "Contact the site office", " for access badges.",
                "Photo of the gate:"]
    fx.annotations, fx.changes = 2, 6
    sect = (f'<w:sectPr w:rsidR="{rsid_root}"><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
            'w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/>'
            '<w:docGrid w:linePitch="360"/></w:sectPr>')

    def document(accepted):
        body = "".join(p[1] if accepted else p[0] for p in paragraphs)
        return XML_DECL + f'<w:document {W_NS}><w:body>{body}{sect}</w:body></w:document>'

    comment_para = (f'<w:pPr><w:pStyle w:val="CommentText"/></w:pPr><w:r>{ref}<w:annotationRef/></w:r>')
    comments = (XML_DECL + f'<w:comments {W_NS}>'
                f'<w:comment w:id="0" w:author="{evelyn}" w:date="{c1_date}" w:initials="{evelyn_initials}">'
                f'<w:p w14:paraId="1A2B3C4D" w14:textId="77777777" w:rsidR="{rsid_b}" w:rsidRDefault="{rsid_b}">'
                f'{comment_para}{run(c1_text)}</w:p></w:comment>'
                f'<w:comment w:id="1" w:author="{priya}" w:date="{c2_date}" w:initials="{priya_initials}">'
                f'<w:p w14:paraId="5E6F7A8B" w14:textId="77777777" w:rsidR="{rsid_c}" w:rsidRDefault="{rsid_c}">'
                f'{comment_para}{run(c2_text)}</w:p></w:comment></w:comments>')
    comments_ex = (XML_DECL + f'<w15:commentsEx {W_NS}><w15:commentEx w15:paraId="1A2B3C4D" w15:done="0"/>'
                   '<w15:commentEx w15:paraId="5E6F7A8B" w15:paraIdParent="1A2B3C4D" w15:done="0"/></w15:commentsEx>')
    comments_ids = (XML_DECL + f'<w16cid:commentsIds {W_NS}><w16cid:commentId w16cid:paraId="1A2B3C4D" '
                    'w16cid:durableId="6C1E2F30"/><w16cid:commentId w16cid:paraId="5E6F7A8B" '
                    'w16cid:durableId="2D4B6A81"/></w16cid:commentsIds>')
    comments_cex = (XML_DECL + f'<w16cex:commentsExtensible {W_NS}><w16cex:commentExtensible '
                    f'w16cex:durableId="6C1E2F30" w16cex:dateUtc="{c1_utc}"/><w16cex:commentExtensible '
                    f'w16cex:durableId="2D4B6A81" w16cex:dateUtc="{c2_utc}"/></w16cex:commentsExtensible>')

    def person(name, provider, user):
        return (f'<w15:person w15:author="{name}"><w15:presenceInfo w15:providerId="{provider}" '
                f'w15:userId="{user}"/></w15:person>')

    people = (XML_DECL + f'<w15:people {W_NS}>' + person(evelyn, "AD", evelyn_sid) + person(priya, "AD", priya_sid)
              + person(tobias, "None", tobias) + '</w15:people>')
    settings = (XML_DECL + f'<w:settings {W_NS}><w:zoom w:percent="100"/><w:attachedTemplate r:id="rId1"/>'
                '<w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/><w:compat>'
                '<w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/>'
                f'</w:compat><w:docVars><w:docVar w:name="{var_name}" w:val="{var_value}"/></w:docVars><w:rsids>'
                f'<w:rsidRoot w:val="{rsid_root}"/><w:rsid w:val="{rsid_b}"/><w:rsid w:val="{rsid_c}"/>'
                f'<w:rsid w:val="{rsid_root}"/></w:rsids><w:themeFontLang w:val="en-GB"/>'
                '<w:decimalSymbol w:val="."/><w:listSeparator w:val=","/></w:settings>')
    styles = (XML_DECL + f'<w:styles {W_NS}><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" '
              'w:hAnsiTheme="minorHAnsi"/><w:sz w:val="22"/><w:lang w:val="en-GB"/></w:rPr></w:rPrDefault>'
              '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>'
              '</w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
              '<w:qFormat/></w:style><w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
              '<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style>'
              '<w:style w:type="character" w:styleId="CommentReference"><w:name w:val="annotation reference"/>'
              '<w:basedOn w:val="DefaultParagraphFont"/><w:rPr><w:sz w:val="16"/></w:rPr></w:style>'
              '<w:style w:type="paragraph" w:styleId="CommentText"><w:name w:val="annotation text"/>'
              '<w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="20"/></w:rPr></w:style></w:styles>')
    font_table = (XML_DECL + f'<w:fonts {W_NS}><w:font w:name="Calibri"><w:panose1 w:val="020F0502020204030204"/>'
                  '<w:charset w:val="00"/><w:family w:val="swiss"/><w:pitch w:val="variable"/></w:font></w:fonts>')
    doc_rels = rels([
        ("rId1", "styles", "styles.xml"), ("rId2", "settings", "settings.xml"), ("rId3", "fontTable", "fontTable.xml"),
        ("rId4", "theme", "theme/theme1.xml"), ("rId5", "comments", "comments.xml"),
        ("rId6", "http://schemas.microsoft.com/office/2011/relationships/commentsExtended", "commentsExtended.xml"),
        ("rId7", "http://schemas.microsoft.com/office/2016/09/relationships/commentsIds", "commentsIds.xml"),
        ("rId8", "http://schemas.microsoft.com/office/2018/08/relationships/commentsExtensible",
         "commentsExtensible.xml"),
        ("rId9", "image", "media/image1.jpeg"),
        ("rId10", "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml"),
        ("rId11", "printerSettings", "printerSettings/printerSettings1.bin")])
    wml = CT + ".wordprocessingml"
    overrides = [
        ("word/document.xml", wml + ".document.main+xml"), ("word/styles.xml", wml + ".styles+xml"),
        ("word/settings.xml", wml + ".settings+xml"), ("word/fontTable.xml", wml + ".fontTable+xml"),
        ("word/theme/theme1.xml", CT + ".theme+xml"), ("word/comments.xml", wml + ".comments+xml"),
        ("word/commentsExtended.xml", wml + ".commentsExtended+xml"), ("word/commentsIds.xml", wml + ".commentsIds+xml"),
        ("word/commentsExtensible.xml", wml + ".commentsExtensible+xml"), ("word/people.xml", wml + ".people+xml"),
        ("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
        ("docProps/app.xml", CT + ".extended-properties+xml"), ("docProps/custom.xml", CT + ".custom-properties+xml")]
    defaults = [("bin", wml + ".printerSettings"), ("jpeg", "image/jpeg"),
                ("rels", "application/vnd.openxmlformats-package.relationships+xml"), ("xml", "application/xml")]
    app = app_props(f'<Template>Normal.dotm</Template><TotalTime>{total_time}</TotalTime><Pages>1</Pages>'
                    f'<Words>52</Words><Characters>298</Characters><Application>{application}</Application>'
                    '<DocSecurity>0</DocSecurity><Lines>2</Lines><Paragraphs>1</Paragraphs><ScaleCrop>false</ScaleCrop>'
                    f'<Manager>{manager}</Manager><Company>{company}</Company><LinksUpToDate>false</LinksUpToDate>'
                    '<CharactersWithSpaces>349</CharactersWithSpaces><SharedDoc>false</SharedDoc>'
                    f'<HyperlinksChanged>false</HyperlinksChanged><AppVersion>{app_version}</AppVersion>')
    core = core_props("Site survey", subject, evelyn, keywords, description, tobias, 9, printed, created, modified)
    root_rels = rels([
        ("rId3", "extended-properties", "docProps/app.xml"),
        ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         "docProps/core.xml"),
        ("rId4", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
         "docProps/thumbnail.jpeg"),
        ("rId1", "officeDocument", "word/document.xml"),
        ("rId5", "custom-properties", "docProps/custom.xml")])
    settings_rels = rels([("rId1", "attachedTemplate", "file:///" + template, True)])

    def package(document_xml):
        entries = [
            ("[Content_Types].xml", content_types(defaults, overrides)), ("_rels/.rels", root_rels),
            ("docProps/thumbnail.jpeg", open(thumbnail, "rb").read()),
            ("word/document.xml", document_xml), ("word/_rels/document.xml.rels", doc_rels),
            ("word/comments.xml", comments), ("word/commentsExtended.xml", comments_ex),
            ("word/commentsIds.xml", comments_ids), ("word/commentsExtensible.xml", comments_cex),
            ("word/theme/theme1.xml", THEME), ("word/printerSettings/printerSettings1.bin", devmode(printer)),
            ("word/media/image1.jpeg", open(photo, "rb").read()), ("word/settings.xml", settings),
            ("word/_rels/settings.xml.rels", settings_rels), ("word/styles.xml", styles),
            ("word/people.xml", people), ("word/fontTable.xml", font_table),
            ("docProps/core.xml", core), ("docProps/app.xml", app),
            ("docProps/custom.xml", custom_props([(prop_name, prop_value), (prop2_name, prop2_value)])),
        ]
        return [(n, d.encode() if isinstance(d, str) else d,
                 zipfile.ZIP_STORED if n.endswith((".jpeg",)) else zipfile.ZIP_DEFLATED) for n, d in entries]

    fx.path = os.path.join(build, fx.name)
    write_zip(fx.path, package(document(False)))
    fx.twin = os.path.join(work, "twins", "report-accepted.docx")
    write_zip(fx.twin, package(document(True)))
    fx.remove("comments", "word/comments.xml", "word/commentsExtended.xml", "word/commentsIds.xml",
              "word/commentsExtensible.xml")
    fx.remove("company", "word/printerSettings/printerSettings1.bin")
    fx.remove("all_only", "docProps/custom.xml", "docProps/thumbnail.jpeg")
    fx.may_go["word/people.xml"] = ["author", "comments"]
    fx.pictures = ["word/media/image1.jpeg"]
    return fx


SML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def budget_xlsx(build, work):
    fx = Fixture("budget.xlsx", "xlsx", "calc")
    s = fx.secret
    evelyn = s("author", "Evelyn Marsh")
    tobias = s("author", "Tobias Lindqvist")
    priya = s("author", "Priya Raman", also=["comments"])
    sharer = s("author", "Marta Quill")
    evelyn_sid = s("author", "S-1-5-21-3623811015-3361044348-30300820-1013", also=["comments"])
    priya_account = s("author", "priya.raman@quarrystone.example", also=["comments"])
    abs_path = s("author", "C:\\Users\\jane\\Documents\\Budgets\\")
    document_id = s("author", "5A7C1E3B-8F2D-4C6A-9B1E-3D5F7A9C2E41")
    last_save = s("author", "9D3E6B2A-41C7-4F88-A1D2-6E0B5C7F3A19")
    t1_date = s("timestamps", "2023-05-04T13:22:41.18", also=["comments"])
    t2_date = s("timestamps", "2023-05-05T08:01:12.55", also=["comments"])
    created = s("timestamps", "2023-03-20T08:00:00Z")
    modified = s("timestamps", "2023-05-05T08:30:00Z")
    printed = s("timestamps", "2023-05-05T07:55:00Z")
    legacy_text = s("comments", "Quote from Hartley Aggregates expires soon")
    t1_text = s("comments", "Fencing price includes the gates")
    t2_text = s("comments", "Gates are quoted separately")
    subject = s("comments", "Osprey review")
    application = s("software", "Microsoft Excel")
    app_version = s("software", "16.0300")
    company = s("company", "Quarrystone Holdings")
    manager = s("company", "Dominic Ashe")
    printer = s("company", "Canon iR-ADV C5535 Annex")
    prop_name, prop_value = s("all_only", "CostCentre"), s("all_only", "Osprey-5128")
    # A data connection's string with a user and a password: content the
    # workbook may need, so only "Remove All" takes it (its user may go with
    # the author's names).
    user = s("all_only", "User ID=jane", also=["author"])
    password = s("all_only", "Password=hunter2", also=["author"])
    server = s("all_only", "ledger01.quarrystone.local", also=["author"])

    strings = ["Item", "Cost", "Gravel", "Fencing", "Total"]
    fx.text = ["Item,Cost", "Gravel,1200", "Fencing,450", "Total,1650"]
    fx.shown = fx.text
    fx.annotations = 2

    xr = ('xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
          'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
          'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" '
          'xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3" '
          'xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6" '
          'xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10" '
          'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"')
    workbook = (XML_DECL + f'<workbook xmlns="{SML}" xmlns:r="{NS_R}" xmlns:mc="{NS_MC}" '
                f'mc:Ignorable="x15 xr xr6 xr10 xr2" {xr}><fileVersion appName="xl" lastEdited="7" lowestEdited="7" '
                f'rupBuild="26328"/><fileSharing userName="{sharer}"/><workbookPr defaultThemeVersion="166925"/>'
                '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
                '<mc:Choice Requires="x15"><x15ac:absPath xmlns:x15ac="http://schemas.microsoft.com/office/'
                f'spreadsheetml/2010/11/ac" url="{abs_path}"/></mc:Choice></mc:AlternateContent>'
                f'<xr:revisionPtr revIDLastSave="0" documentId="13_ncr:1_{{{document_id}}}" xr6:coauthVersionLast="47" '
                f'xr6:coauthVersionMax="47" xr10:uidLastSave="{{{last_save}}}"/><bookViews><workbookView xWindow="0" '
                'yWindow="0" windowWidth="28800" windowHeight="12300" xr2:uid="{00000000-000D-0000-FFFF-FFFF00000000}"/>'
                '</bookViews><sheets><sheet name="Budget" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/>'
                '</workbook>')

    def cell(ref, value):
        if isinstance(value, str):
            return f'<c r="{ref}" t="s"><v>{strings.index(value)}</v></c>'
        if isinstance(value, tuple):
            return f'<c r="{ref}"><f>{value[0]}</f><v>{value[1]}</v></c>'
        return f'<c r="{ref}"><v>{value}</v></c>'

    rows = [("Item", "Cost"), ("Gravel", 1200), ("Fencing", 450), ("Total", ("SUM(B2:B3)", 1650))]
    data = "".join(f'<row r="{n}" spans="1:2">' + cell(f"A{n}", a) + cell(f"B{n}", b) + "</row>"
                   for n, (a, b) in enumerate(rows, 1))
    sheet = (XML_DECL + f'<worksheet xmlns="{SML}" xmlns:r="{NS_R}" xmlns:mc="{NS_MC}" '
             f'mc:Ignorable="x14ac xr xr2 xr3" {xr} xr:uid="{{00000000-0001-0000-0000-000000000000}}">'
             '<dimension ref="A1:B4"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>'
             f'<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><sheetData>{data}</sheetData>'
             '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '<pageSetup paperSize="9" orientation="portrait" r:id="rId2"/><legacyDrawing r:id="rId1"/></worksheet>')
    thread_id = "{6B0F1A2C-3D4E-4F50-8A6B-7C8D9E0F1A2B}"
    reply_id = "{1E2D3C4B-5A69-4788-9A0B-C1D2E3F4A5B6}"
    priya_id = "{A5C1E3F7-2B4D-4F68-8A9C-0E1F2A3B4C5D}"
    evelyn_id = "{B6D2F408-3C5E-4079-9BAD-1F203B4C5D6E}"
    fallback = ("[Threaded comment]\n\nYour version of Excel allows you to read this threaded comment; however, any "
                "edits to it will get removed if the file is opened in a newer version of Excel. Learn more: "
                f"https://go.microsoft.com/fwlink/?linkid=870924\n\nComment:\n    {t1_text}\nReply:\n    {t2_text}")
    comments = (XML_DECL + f'<comments xmlns="{SML}" xmlns:mc="{NS_MC}" mc:Ignorable="xr" '
                'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision">'
                f'<authors><author>tc={thread_id}</author><author>{evelyn}</author></authors><commentList>'
                '<comment ref="B2" authorId="1" shapeId="0" xr:uid="{3F1E2D4C-5B6A-4978-8695-A4B3C2D1E0F9}"><text>'
                f'<r><rPr><b/><sz val="9"/><color indexed="81"/><rFont val="Tahoma"/><family val="2"/></rPr>'
                f'<t>{evelyn}:</t></r><r><rPr><sz val="9"/><color indexed="81"/><rFont val="Tahoma"/><family val="2"/>'
                f'</rPr><t xml:space="preserve">\n{legacy_text}</t></r></text></comment>'
                f'<comment ref="B3" authorId="0" shapeId="0" xr:uid="{thread_id}"><text><t>{fallback}</t></text>'
                '</comment></commentList></comments>')
    ns_tc = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments"
    threaded = (XML_DECL + f'<ThreadedComments xmlns="{ns_tc}" xmlns:x="{SML}">'
                f'<threadedComment ref="B3" dT="{t1_date}" personId="{priya_id}" id="{thread_id}"><text>{t1_text}</text>'
                f'</threadedComment><threadedComment ref="B3" dT="{t2_date}" personId="{evelyn_id}" id="{reply_id}" '
                f'parentId="{thread_id}"><text>{t2_text}</text></threadedComment></ThreadedComments>')
    persons = (XML_DECL + f'<personList xmlns="{ns_tc}" xmlns:x="{SML}">'
               f'<person displayName="{priya}" id="{priya_id}" userId="{priya_account}" providerId="AD"/>'
               f'<person displayName="{evelyn}" id="{evelyn_id}" userId="{evelyn_sid}" providerId="AD"/></personList>')

    def note_shape(number, row, column):
        return (f'<v:shape id="_x0000_s{1024 + number}" type="#_x0000_t202" style="position:absolute;margin-left:'
                f'107.25pt;margin-top:{1.5 + 15 * row}pt;width:108pt;height:59.25pt;z-index:{number};visibility:hidden" '
                'fillcolor="#ffffe1" o:insetmode="auto"><v:fill color2="#ffffe1"/><v:shadow on="t" color="black" '
                'obscured="t"/><v:path o:connecttype="none"/><v:textbox style="mso-direction-alt:auto"><div '
                'style="text-align:left"/></v:textbox><x:ClientData ObjectType="Note"><x:MoveWithCells/>'
                f'<x:SizeWithCells/><x:Anchor>2, 15, {row}, 2, 4, 15, {row + 4}, 2</x:Anchor><x:AutoFill>False'
                f'</x:AutoFill><x:Row>{row}</x:Row><x:Column>{column}</x:Column></x:ClientData></v:shape>')

    vml = ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
           'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" '
           'data="1"/></o:shapelayout><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" '
           'path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t" '
           'o:connecttype="rect"/></v:shapetype>' + note_shape(1, 1, 1) + note_shape(2, 2, 1) + '</xml>')
    shared = (XML_DECL + f'<sst xmlns="{SML}" count="5" uniqueCount="5">'
              + "".join(f"<si><t>{t}</t></si>" for t in strings) + "</sst>")
    styles = (XML_DECL + f'<styleSheet xmlns="{SML}"><fonts count="1"><font><sz val="11"/><color theme="1"/>'
              '<name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts><fills count="2"><fill>'
              '<patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>')
    connections = (XML_DECL + f'<connections xmlns="{SML}" xmlns:mc="{NS_MC}" mc:Ignorable="xr16" '
                   'xmlns:xr16="http://schemas.microsoft.com/office/spreadsheetml/2017/revision16">'
                   '<connection id="1" xr16:uid="{0C4D2E6F-8A1B-4C3D-9E5F-7A6B8C9D0E1F}" name="LedgerDB" type="5" '
                   'refreshedVersion="8" background="1" saveData="1"><dbPr connection="Provider=SQLOLEDB.1;'
                   f'Persist Security Info=True;{user};{password};Initial Catalog=Budget;Data Source={server}" '
                   'command="SELECT item, cost FROM costs" commandType="2"/></connection></connections>')
    app = app_props(f'<Application>{application}</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>'
                    + heading_pairs("Worksheets", ["Budget"]) + f'<Manager>{manager}</Manager><Company>{company}'
                    '</Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>false'
                    f'</HyperlinksChanged><AppVersion>{app_version}</AppVersion>')
    core = core_props("Budget", subject, evelyn, "", "", tobias, 4, printed, created, modified)
    sml_ct = CT + ".spreadsheetml"
    overrides = [
        ("xl/workbook.xml", sml_ct + ".sheet.main+xml"), ("xl/worksheets/sheet1.xml", sml_ct + ".worksheet+xml"),
        ("xl/styles.xml", sml_ct + ".styles+xml"), ("xl/sharedStrings.xml", sml_ct + ".sharedStrings+xml"),
        ("xl/comments1.xml", sml_ct + ".comments+xml"),
        ("xl/threadedComments/threadedComment1.xml", "application/vnd.ms-excel.threadedcomments+xml"),
        ("xl/persons/person.xml", "application/vnd.ms-excel.person+xml"),
        ("xl/connections.xml", sml_ct + ".connections+xml"),
        ("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
        ("docProps/app.xml", CT + ".extended-properties+xml"), ("docProps/custom.xml", CT + ".custom-properties+xml")]
    defaults = [("bin", sml_ct + ".printerSettings"), ("rels", "application/vnd.openxmlformats-package.relationships+xml"),
                ("vml", CT + ".vmlDrawing"), ("xml", "application/xml")]
    entries = [
        ("[Content_Types].xml", content_types(defaults, overrides)),
        ("_rels/.rels", rels([
            ("rId3", "extended-properties", "docProps/app.xml"),
            ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
             "docProps/core.xml"),
            ("rId1", "officeDocument", "xl/workbook.xml"), ("rId4", "custom-properties", "docProps/custom.xml")])),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", rels([
            ("rId1", "worksheet", "worksheets/sheet1.xml"), ("rId2", "styles", "styles.xml"),
            ("rId3", "sharedStrings", "sharedStrings.xml"), ("rId4", "connections", "connections.xml"),
            ("rId5", "http://schemas.microsoft.com/office/2017/10/relationships/person", "persons/person.xml")])),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/worksheets/_rels/sheet1.xml.rels", rels([
            ("rId1", "vmlDrawing", "../drawings/vmlDrawing1.vml"),
            ("rId2", "printerSettings", "../printerSettings/printerSettings1.bin"),
            ("rId3", "comments", "../comments1.xml"),
            ("rId4", "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment",
             "../threadedComments/threadedComment1.xml")])),
        ("xl/drawings/vmlDrawing1.vml", vml), ("xl/printerSettings/printerSettings1.bin", devmode(printer)),
        ("xl/comments1.xml", comments), ("xl/threadedComments/threadedComment1.xml", threaded),
        ("xl/persons/person.xml", persons), ("xl/sharedStrings.xml", shared), ("xl/styles.xml", styles),
        ("xl/connections.xml", connections), ("docProps/core.xml", core), ("docProps/app.xml", app),
        ("docProps/custom.xml", custom_props([(prop_name, prop_value)])),
    ]
    fx.path = os.path.join(build, fx.name)
    # Zipped as Info-ZIP does on Linux: Unix host and mode, UT and ux extra fields.
    write_zip(fx.path, [(n, d.encode() if isinstance(d, str) else d, zipfile.ZIP_DEFLATED) for n, d in entries],
              unix=True, extra=unix_extra())
    fx.remove("comments", "xl/comments1.xml", "xl/threadedComments/threadedComment1.xml",
              "xl/drawings/vmlDrawing1.vml")
    fx.remove("company", "xl/printerSettings/printerSettings1.bin")
    fx.remove("all_only", "docProps/custom.xml", "xl/connections.xml")
    fx.may_go["xl/persons/person.xml"] = ["author", "comments"]
    fx.may_go["xl/connections.xml"] = ["author"]
    return fx


PML_NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
          f'xmlns:r="{NS_R}" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
P188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main"


def two_slide_skeleton(group, clr_map):
    """The slide master, its blank layout and a presentation of two slides (rId2 and rId3)."""
    empty_tree = f'<p:cSld><p:spTree>{group}</p:spTree></p:cSld>'
    master = (XML_DECL + f'<p:sldMaster {PML_NS}>{empty_tree}{clr_map}<p:sldLayoutIdLst><p:sldLayoutId '
              'id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>')
    layout = (XML_DECL + f'<p:sldLayout {PML_NS} type="blank" preserve="1">{empty_tree}<p:clrMapOvr>'
              '<a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')
    presentation = (XML_DECL + f'<p:presentation {PML_NS} saveSubsetFonts="1"><p:sldMasterIdLst><p:sldMasterId '
                    'id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/>'
                    '<p:sldId id="257" r:id="rId3"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000" type="screen4x3"/>'
                    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>')
    return master, layout, presentation


def deck_pptx(build, work):
    fx = Fixture("deck.pptx", "pptx", "impress")
    s = fx.secret
    evelyn = s("author", "Evelyn Marsh")
    tobias = s("author", "Tobias Lindqvist")
    priya = s("author", "Priya Raman", also=["comments"])
    evelyn_initials = s("author", "E.Ma.", also=["comments"])
    priya_initials = s("author", "P.Ra.", also=["comments"])
    evelyn_sid = s("author", "S-1-5-21-3623811015-3361044348-30300820-1013", also=["comments"])
    priya_account = s("author", "priya.raman@quarrystone.example", also=["comments"])
    creation1, creation2 = s("author", "2873400512"), s("author", "1060297745")
    c1_date = s("timestamps", "2023-05-06T10:01:37.512", also=["comments"])
    c2_date = s("timestamps", "2023-05-06T11:45:10.120", also=["comments"])
    created = s("timestamps", "2023-04-28T15:00:00Z")
    modified = s("timestamps", "2023-05-06T12:10:00Z")
    total_time = s("timestamps", "2291")
    c1_text = s("comments", "Move the haul-road map to slide two")
    c2_text = s("comments", "The fencing photo is out of date")
    description = s("comments", "Talk for the Heron board")
    application = s("software", "Microsoft Office PowerPoint")
    app_version = s("software", "16.0000")
    company = s("company", "Quarrystone Holdings")
    manager = s("company", "Dominic Ashe")

    slides = [("Quarry expansion", "Phase one starts in May", creation1),
              ("Budget", "Gravel and fencing", creation2)]
    fx.text = [t for slide in slides for t in slide[:2]]
    fx.shown = fx.text
    fx.annotations = 1  # LibreOffice 7.4 reads the older comments only

    def text_box(shape_id, name, y, text):
        return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                f'<p:spPr><a:xfrm><a:off x="457200" y="{y}"/><a:ext cx="8229600" cy="914400"/></a:xfrm><a:prstGeom '
                'prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap="square"/><a:lstStyle/><a:p>'
                f'<a:r><a:rPr lang="en-GB" dirty="0"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')

    group = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>'
             '<a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>'
             '</p:grpSpPr>')
    clr_map = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
               'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
               'folHlink="folHlink"/>')

    def slide(title, body, creation, comment_rel):
        ext = (f'<p:ext uri="{{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}}"><p14:creationId '
               f'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" val="{creation}"/></p:ext>')
        if comment_rel:
            ext += (f'<p:ext uri="{{6950BFC3-D8DA-4A85-94F7-54DA5524770B}}"><p188:commentRel xmlns:p188="{P188}" '
                    f'r:id="{comment_rel}"/></p:ext>')
        return (XML_DECL + f'<p:sld {PML_NS}><p:cSld><p:spTree>{group}' + text_box(2, "Title 1", 457200, title)
                + text_box(3, "TextBox 2", 1828800, body) + '</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>'
                f'</p:clrMapOvr><p:extLst>{ext}</p:extLst></p:sld>')

    master, layout, presentation = two_slide_skeleton(group, clr_map)
    authors_legacy = (XML_DECL + f'<p:cmAuthorLst {PML_NS}><p:cmAuthor id="1" name="{evelyn}" '
                      f'initials="{evelyn_initials}" lastIdx="1" clrIdx="0"><p:extLst><p:ext '
                      'uri="{19B8F6BF-5375-455C-9EA6-DF929625EA0E}"><p15:presenceInfo '
                      f'xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main" userId="{evelyn_sid}" '
                      'providerId="AD"/></p:ext></p:extLst></p:cmAuthor></p:cmAuthorLst>')
    comment_legacy = (XML_DECL + f'<p:cmLst {PML_NS}><p:cm authorId="1" dt="{c1_date}" idx="1"><p:pos x="10" y="10"/>'
                      f'<p:text>{c1_text}</p:text><p:extLst><p:ext uri="{{C676402C-5697-4E1C-873F-D02D1690AC5C}}">'
                      '<p15:threadingInfo xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main" '
                      'timeZoneBias="-120"/></p:ext></p:extLst></p:cm></p:cmLst>')
    priya_id = "{3B8E5D21-6A4F-4C9B-B2E7-1F0A9D8C7E65}"
    authors_modern = (XML_DECL + f'<p188:authorLst {PML_NS} xmlns:p188="{P188}"><p188:author id="{priya_id}" '
                      f'name="{priya}" initials="{priya_initials}" userId="{priya_account}" providerId="AD"/>'
                      '</p188:authorLst>')
    modern_name = f"ppt/comments/modernComment_101_{int(creation2):X}.xml"
    comment_modern = (XML_DECL + f'<p188:cmLst {PML_NS} xmlns:p188="{P188}"><p188:cm '
                      f'id="{{7D2C4E91-0B3A-4F6E-9A85-C1D2E3F4A5B6}}" authorId="{priya_id}" created="{c2_date}">'
                      '<pc:sldMkLst xmlns:pc="http://schemas.microsoft.com/office/powerpoint/2013/main/command">'
                      f'<pc:docMk/><pc:sldMk cId="{creation2}" sldId="257"/></pc:sldMkLst><p188:txBody><a:bodyPr/>'
                      f'<a:lstStyle/><a:p><a:r><a:rPr lang="en-GB"/><a:t>{c2_text}</a:t></a:r></a:p></p188:txBody>'
                      '</p188:cm></p188:cmLst>')
    app = app_props(f'<TotalTime>{total_time}</TotalTime><Words>12</Words><Application>{application}</Application>'
                    '<PresentationFormat>On-screen Show (4:3)</PresentationFormat><Paragraphs>4</Paragraphs>'
                    '<Slides>2</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides><MMClips>0</MMClips>'
                    '<ScaleCrop>false</ScaleCrop>' + heading_pairs("Slide Titles", ["Quarry expansion", "Budget"])
                    + f'<Manager>{manager}</Manager><Company>{company}</Company><LinksUpToDate>false</LinksUpToDate>'
                    '<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>'
                    f'<AppVersion>{app_version}</AppVersion>')
    core = core_props("Quarry expansion", "", evelyn, "", description, tobias, 12, "", created, modified)
    pml = CT + ".presentationml"
    overrides = [
        ("ppt/presentation.xml", pml + ".presentation.main+xml"),
        ("ppt/slideMasters/slideMaster1.xml", pml + ".slideMaster+xml"),
        ("ppt/slideLayouts/slideLayout1.xml", pml + ".slideLayout+xml"),
        ("ppt/slides/slide1.xml", pml + ".slide+xml"), ("ppt/slides/slide2.xml", pml + ".slide+xml"),
        ("ppt/theme/theme1.xml", CT + ".theme+xml"), ("ppt/commentAuthors.xml", pml + ".commentAuthors+xml"),
        ("ppt/comments/comment1.xml", pml + ".comments+xml"), ("ppt/authors.xml", "application/vnd.ms-powerpoint.authors+xml"),
        (modern_name, "application/vnd.ms-powerpoint.comments+xml"),
        ("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
        ("docProps/app.xml", CT + ".extended-properties+xml")]
    defaults = [("rels", "application/vnd.openxmlformats-package.relationships+xml"), ("xml", "application/xml")]
    entries = [
        ("[Content_Types].xml", content_types(defaults, overrides)),
        ("_rels/.rels", rels([
            ("rId3", "extended-properties", "docProps/app.xml"),
            ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
             "docProps/core.xml"),
            ("rId1", "officeDocument", "ppt/presentation.xml")])),
        ("ppt/presentation.xml", presentation),
        ("ppt/_rels/presentation.xml.rels", rels([
            ("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "slide", "slides/slide1.xml"),
            ("rId3", "slide", "slides/slide2.xml"), ("rId4", "theme", "theme/theme1.xml"),
            ("rId5", "commentAuthors", "commentAuthors.xml"),
            ("rId6", "http://schemas.microsoft.com/office/2018/10/relationships/authors", "authors.xml")])),
        ("ppt/slides/slide1.xml", slide(*slides[0], None)),
        ("ppt/slides/_rels/slide1.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "comments", "../comments/comment1.xml")])),
        ("ppt/slides/slide2.xml", slide(*slides[1], "rId2")),
        ("ppt/slides/_rels/slide2.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
            ("rId2", "http://schemas.microsoft.com/office/2018/10/relationships/comments",
             "../comments/" + os.path.basename(modern_name))])),
        ("ppt/slideLayouts/slideLayout1.xml", layout),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels", rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")])),
        ("ppt/slideMasters/slideMaster1.xml", master),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml")])),
        ("ppt/theme/theme1.xml", THEME), ("ppt/commentAuthors.xml", authors_legacy),
        ("ppt/comments/comment1.xml", comment_legacy), ("ppt/authors.xml", authors_modern),
        (modern_name, comment_modern), ("docProps/core.xml", core), ("docProps/app.xml", app),
    ]
    fx.path = os.path.join(build, fx.name)
    write_zip(fx.path, [(n, d.encode(), zipfile.ZIP_DEFLATED) for n, d in entries])
    fx.remove("comments", "ppt/comments/comment1.xml", modern_name)
    fx.may_go["ppt/commentAuthors.xml"] = ["author", "comments"]
    fx.may_go["ppt/authors.xml"] = ["author", "comments"]
    return fx


def solid_png(width, height, rgb):
    """A PNG of one colour written here: its header, its pixels and nothing
    else, so that no metadata clean has anything in it to take."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    pixels = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def movie_pptx(build, work):
    """A deck with two phone and action-camera videos embedded as PowerPoint
    embeds them: the media part, a media and a video relationship from the
    slide, a poster picture and the playback timing. The videos are the video
    fixtures' own bytes."""
    fx = Fixture("movie.pptx", "pptx", "impress")
    s = fx.secret
    evelyn = s("author", "Evelyn Marsh")
    tobias = s("author", "Tobias Lindqvist")
    created = s("timestamps", "2023-06-03T09:00:00Z")
    modified = s("timestamps", "2023-06-04T17:25:00Z")
    application = s("software", "Microsoft Office PowerPoint")
    # clip.mp4 as ExifTool wrote it: the place in Keys and UserData (ISO 6709)
    # and XMP, the phone, its software, the owner, a comment and dated
    # creation with its time zone.
    s("gps", "+48.8584+002.2945+35.000/")
    s("gps", "48,51.504N")
    s("gps", "2,17.67E")
    s("author", "Jane Doe")
    s("camera", "Apple")
    s("camera", "iPhone 12")
    s("software", "Camera 16.5")
    s("software", "16.5")
    s("comments", "Holiday trip")
    s("timestamps", "2023-06-01T10:20:30+0200")
    s("timestamps", "2023-06-01T10:20:30")
    # track.mp4: the camera in UserData, and the UTC time of the first sample
    # of its GPS track, which only goes with the track. Its header dates are
    # numbers: a timestamps clean changes the part without a text to show it.
    s("camera", "HERO Test")
    s("gps", "230601082030.000")
    videos = [("ppt/media/media1.mp4", "clip.mp4"), ("ppt/media/media2.mp4", "track.mp4")]
    fx.may_change["ppt/media/media2.mp4"] = ["timestamps"]
    fx.videos = {part: source for part, source in videos}

    slides = [("Site walk", "The north gate at noon"), ("Haul road", "Filmed from the dumper")]
    fx.text = [t for slide in slides for t in slide]
    fx.shown = fx.text
    fx.media = len(videos)

    def text_box(shape_id, name, y, text):
        return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
                f'<p:spPr><a:xfrm><a:off x="457200" y="{y}"/><a:ext cx="8229600" cy="685800"/></a:xfrm><a:prstGeom '
                'prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr wrap="square"/><a:lstStyle/><a:p>'
                f'<a:r><a:rPr lang="en-GB" dirty="0"/><a:t>{text}</a:t></a:r></a:p></p:txBody></p:sp>')

    # As PowerPoint writes a video: the picture shape names the part twice,
    # through the video relationship (a:videoFile) and the media one
    # (p14:media), shows the poster picture, and the timing plays it on click.
    def video(shape_id, name):
        return (f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name="{name}"/><p:cNvPicPr><a:picLocks '
                'noChangeAspect="1"/></p:cNvPicPr><p:nvPr><a:videoFile r:link="rId3"/><p:extLst><p:ext '
                'uri="{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}"><p14:media '
                'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" r:embed="rId2"/></p:ext>'
                '</p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed="rId4"/><a:stretch><a:fillRect/>'
                '</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="2743200" y="2286000"/><a:ext cx="3657600" '
                'cy="2743200"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')

    timing = ('<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">'
              '<p:childTnLst><p:video><p:cMediaNode vol="80000"><p:cTn id="2" fill="hold" display="0"><p:stCondLst>'
              '<p:cond delay="indefinite"/></p:stCondLst></p:cTn><p:tgtEl><p:spTgt spid="4"/></p:tgtEl>'
              '</p:cMediaNode></p:video></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>')
    group = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>'
             '<a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm>'
             '</p:grpSpPr>')
    clr_map = ('<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
               'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
               'folHlink="folHlink"/>')

    def slide(number, title, body):
        return (XML_DECL + f'<p:sld {PML_NS}><p:cSld><p:spTree>{group}' + text_box(2, "Title 1", 457200, title)
                + text_box(3, "TextBox 2", 1371600, body) + video(4, f"media{number}")
                + f'</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>{timing}</p:sld>')

    def slide_rels(number):
        return rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"),
            ("rId2", "http://schemas.microsoft.com/office/2007/relationships/media", f"../media/media{number}.mp4"),
            ("rId3", "video", f"../media/media{number}.mp4"), ("rId4", "image", f"../media/image{number}.png")])

    master, layout, presentation = two_slide_skeleton(group, clr_map)
    app = app_props(f'<TotalTime>{s("timestamps", "8263")}</TotalTime><Words>14</Words><Application>{application}</Application>'
                    '<PresentationFormat>On-screen Show (4:3)</PresentationFormat><Paragraphs>4</Paragraphs>'
                    '<Slides>2</Slides><Notes>0</Notes><HiddenSlides>0</HiddenSlides><MMClips>2</MMClips>'
                    '<ScaleCrop>false</ScaleCrop>' + heading_pairs("Slide Titles", [t for t, _ in slides])
                    + '<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>'
                    '<HyperlinksChanged>false</HyperlinksChanged><AppVersion>16.0000</AppVersion>')
    core = core_props("Site walk", "", evelyn, "", "", tobias, 3, "", created, modified)
    pml = CT + ".presentationml"
    overrides = [
        ("ppt/presentation.xml", pml + ".presentation.main+xml"),
        ("ppt/slideMasters/slideMaster1.xml", pml + ".slideMaster+xml"),
        ("ppt/slideLayouts/slideLayout1.xml", pml + ".slideLayout+xml"),
        ("ppt/slides/slide1.xml", pml + ".slide+xml"), ("ppt/slides/slide2.xml", pml + ".slide+xml"),
        ("ppt/theme/theme1.xml", CT + ".theme+xml"),
        ("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
        ("docProps/app.xml", CT + ".extended-properties+xml")]
    defaults = [("mp4", "video/mp4"), ("png", "image/png"),
                ("rels", "application/vnd.openxmlformats-package.relationships+xml"), ("xml", "application/xml")]
    deflate, store = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    entries = [
        ("[Content_Types].xml", content_types(defaults, overrides), deflate),
        ("_rels/.rels", rels([
            ("rId3", "extended-properties", "docProps/app.xml"),
            ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
             "docProps/core.xml"),
            ("rId1", "officeDocument", "ppt/presentation.xml")]), deflate),
        ("ppt/presentation.xml", presentation, deflate),
        ("ppt/_rels/presentation.xml.rels", rels([
            ("rId1", "slideMaster", "slideMasters/slideMaster1.xml"), ("rId2", "slide", "slides/slide1.xml"),
            ("rId3", "slide", "slides/slide2.xml"), ("rId4", "theme", "theme/theme1.xml")]), deflate),
    ]
    for number, (title, body) in enumerate(slides, 1):
        entries += [(f"ppt/slides/slide{number}.xml", slide(number, title, body), deflate),
                    (f"ppt/slides/_rels/slide{number}.xml.rels", slide_rels(number), deflate)]
    entries += [
        ("ppt/slideLayouts/slideLayout1.xml", layout, deflate),
        ("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         rels([("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")]), deflate),
        ("ppt/slideMasters/slideMaster1.xml", master, deflate),
        ("ppt/slideMasters/_rels/slideMaster1.xml.rels", rels([
            ("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"), ("rId2", "theme", "../theme/theme1.xml")]),
         deflate),
        ("ppt/theme/theme1.xml", THEME, deflate),
    ]
    # Media are stored as they are: their bytes are compressed already.
    for number, (part, source) in enumerate(videos, 1):
        with open(os.path.join(args.videos, source), "rb") as f:
            entries.append((part, f.read(), store))
        entries.append((f"ppt/media/image{number}.png", solid_png(64, 48, (96, 96, 96)), store))
    entries += [("docProps/core.xml", core, deflate), ("docProps/app.xml", app, deflate)]
    fx.path = os.path.join(build, fx.name)
    write_zip(fx.path, [(n, d.encode() if isinstance(d, str) else d, m) for n, d, m in entries])
    return fx


# ---------------------------------------------------------------- OpenDocument
ODF_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
          'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
          'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
          'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
          'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" '
          'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
          'xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" '
          'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
          'xmlns:officeooo="http://openoffice.org/2009/office" '
          'xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"')
ODF_TYPES = {"odt": ("text", "writer8"), "ods": ("spreadsheet", "calc8"), "odp": ("presentation", "impress8")}


def flat_odf(kind, meta, body, styles=""):
    mimetype = "application/vnd.oasis.opendocument." + ODF_TYPES[kind][0]
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {ODF_NS} office:version="1.3" '
            f'office:mimetype="{mimetype}"><office:meta>{meta}</office:meta>{styles}<office:body>{body}'
            '</office:body></office:document>\n')


def odf_meta(s, dates):
    """The meta.xml of every ODF fixture: two people, a printer's user, five
    dates, an editing time, a template in the user's folder, two properties
    of the user's own. dates: creation, modification, print, template."""
    creation, modified, printed = (s("timestamps", d) for d in dates[:3])
    # The template's date goes with it when the author's path does.
    template_date = s("timestamps", dates[3], also=["author"])
    return (f'<meta:initial-creator>{s("author", "Evelyn Marsh")}</meta:initial-creator>'
            f'<dc:creator>{s("author", "Tobias Lindqvist")}</dc:creator>'
            f'<meta:creation-date>{creation}</meta:creation-date><dc:date>{modified}</dc:date>'
            f'<meta:printed-by>{s("author", "Marta Quill")}</meta:printed-by><meta:print-date>{printed}</meta:print-date>'
            f'<meta:editing-cycles>7</meta:editing-cycles>'
            f'<meta:editing-duration>{s("timestamps", "PT3H17M41S")}</meta:editing-duration>'
            '<meta:generator>WriteMaster/5.2$Windows_X86_64</meta:generator>'
            '<meta:template xlink:type="simple" xlink:actuate="onRequest" xlink:title="Survey" '
            f'xlink:href="{s("author", "file:///home/jane/Templates/Survey.ott")}" meta:date="{template_date}"/>'
            f'<dc:title>Field notes</dc:title><dc:subject>{s("comments", "Zephyr audit")}</dc:subject>'
            f'<dc:description>{s("comments", "Prepared for the Heron board")}</dc:description>'
            f'<meta:user-defined meta:name="{s("all_only", "ProjectCode")}">{s("all_only", "Falcon-7731")}'
            f'</meta:user-defined><meta:user-defined meta:name="{s("all_only", "ReviewRound")}">'
            f'{s("all_only", "Quince-4410")}</meta:user-defined>')


def odf_annotation(creator, date, initials, text, name=""):
    named = f' office:name="{name}"' if name else ""
    initials = f"<meta:creator-initials>{initials}</meta:creator-initials>" if initials else ""
    return (f'<office:annotation{named}><dc:creator>{creator}</dc:creator><dc:date>{date}</dc:date>{initials}'
            f'<text:p>{text}</text:p></office:annotation>')


def change_info(creator, date):
    return f"<office:change-info><dc:creator>{creator}</dc:creator><dc:date>{date}</dc:date></office:change-info>"


class OdfPlan:
    """What LibreOffice is given for one ODF fixture: the document as flat
    XML, its earlier version, and its form with the changes accepted."""

    def __init__(self, fx, flat, version, twin=None):
        self.fx, self.flat, self.version, self.twin = fx, flat, version, twin


def notes_odt():
    fx = Fixture("notes.odt", "odt", "writer")
    s = fx.secret
    meta = odf_meta(s, ("2023-04-12T09:15:00", "2023-05-02T16:41:12", "2023-05-03T08:06:00",
                            "2023-01-09T10:00:00"))
    priya = s("author", "Priya Raman", also=["comments"])
    initials = s("author", "P.Ra.", also=["comments"])
    note_date = s("timestamps", "2023-05-01T10:13:00", also=["comments"])
    del_date = s("timestamps", "2023-05-02T11:06:00", also=["comments"])
    ins_date = s("timestamps", "2023-05-02T11:04:00", also=["comments"])
    note = s("comments", "Add the borehole depths")
    deleted = s("comments", "crosses the unfenced spoil heap and ")
    rsid_root, rsid_edit = s("author", "0012d687"), s("author", "001a3c5e")
    styles = ('<office:styles><style:style style:name="Standard" style:family="paragraph" style:class="text">'
              f'<style:text-properties officeooo:rsid="{rsid_root}" officeooo:paragraph-rsid="{rsid_root}"/>'
              '</style:style></office:styles><office:automatic-styles><style:style style:name="P1" '
              'style:family="paragraph" style:parent-style-name="Standard"><style:text-properties '
              f'officeooo:rsid="{rsid_root}" officeooo:paragraph-rsid="{rsid_root}"/></style:style><style:style '
              f'style:name="T1" style:family="text"><style:text-properties officeooo:rsid="{rsid_edit}"/>'
              '</style:style></office:automatic-styles>')
    changes = ('<text:tracked-changes text:track-changes="true">'
               f'<text:changed-region xml:id="ct1" text:id="ct1"><text:deletion>'
               f'{change_info(s("author", "Evelyn Marsh"), del_date)}<text:p text:style-name="P1">{deleted}</text:p>'
               '</text:deletion></text:changed-region>'
               f'<text:changed-region xml:id="ct2" text:id="ct2"><text:insertion>'
               f'{change_info(s("author", "Tobias Lindqvist"), ins_date)}</text:insertion></text:changed-region>'
               '</text:tracked-changes>')

    def paragraphs(accepted):
        p = '<text:p text:style-name="P1">'
        if accepted:
            return (f'{p}Survey notes for the east pit.</text:p>{p}The haul road needs grading'
                    f'<text:span text:style-name="T1"> after rain</text:span>.</text:p>'
                    f'{p}Samples go to the lab on Friday.</text:p>')
        return (f'{p}Survey notes for the '
                + odf_annotation(priya, note_date, initials, note, "__Annotation__1_1")
                + 'east pit<office:annotation-end office:name="__Annotation__1_1"/>.</text:p>'
                f'{p}The haul road <text:change text:change-id="ct1"/>needs grading<text:change-start '
                'text:change-id="ct2"/><text:span text:style-name="T1"> after rain</text:span><text:change-end '
                f'text:change-id="ct2"/>.</text:p>{p}Samples go to the lab on Friday.</text:p>')

    fx.text = ["Survey notes for the east pit.", "The haul road needs grading after rain.",
               "Samples go to the lab on Friday."]
    fx.shown = ["Survey notes for the east pit.",
                "The haul road crosses the unfenced spoil heap and needs grading after rain.",
                "Samples go to the lab on Friday."]
    fx.annotations, fx.changes = 1, 2
    flat = flat_odf("odt", meta, f"<office:text>{changes}{paragraphs(False)}</office:text>", styles)
    twin = flat_odf("odt", meta, f"<office:text>{paragraphs(True)}</office:text>", styles)
    old = s("comments", "Early estimate mentions the collapsed culvert.")
    version = flat_odf("odt", "<dc:creator>Evelyn Marsh</dc:creator>",
                       f"<office:text><text:p>Survey notes for the east pit.</text:p><text:p>{old}</text:p>"
                       "</office:text>")
    return OdfPlan(fx, flat, version, twin)


def figures_ods():
    fx = Fixture("figures.ods", "ods", "calc")
    s = fx.secret
    meta = odf_meta(s, ("2023-03-21T08:00:00", "2023-05-05T08:31:00", "2023-05-05T07:56:00",
                            "2023-01-10T10:00:00"))
    # Calc keeps a note's date without its time, and no initials.
    note = odf_annotation(s("author", "Priya Raman", also=["comments"]),
                          s("timestamps", "2023-05-04T00:00:00", also=["comments"]), "",
                          s("comments", "Quote from Hartley Aggregates expires soon"))
    changes = ('<table:tracked-changes><table:cell-content-change table:id="ct1"><table:cell-address table:column="0" '
               'table:row="2" table:table="0"/>'
               + change_info(s("author", "Tobias Lindqvist"), s("timestamps", "2023-05-03T14:20:00", also=["comments"]))
               + '<table:previous><table:change-track-table-cell office:value-type="string"><text:p>'
               + s("comments", "Palisade panels") + '</text:p></table:change-track-table-cell></table:previous>'
               '</table:cell-content-change></table:tracked-changes>')

    def text_cell(text, extra=""):
        return f'<table:table-cell office:value-type="string">{extra}<text:p>{text}</text:p></table:table-cell>'

    def number_cell(value, extra="", formula=""):
        formula = f' table:formula="{formula}"' if formula else ""
        return (f'<table:table-cell{formula} office:value-type="float" office:value="{value}">{extra}'
                f'<text:p>{value}</text:p></table:table-cell>')

    rows = [text_cell("Item") + text_cell("Cost"), text_cell("Gravel") + number_cell(1200, note),
            text_cell("Fencing") + number_cell(450), text_cell("Total") + number_cell(1650, "", "of:=SUM([.B2:.B3])")]
    table = ('<table:table table:name="Budget"><table:table-column table:number-columns-repeated="2"/>'
             + "".join(f"<table:table-row>{r}</table:table-row>" for r in rows) + "</table:table>")
    fx.text = ["Item,Cost", "Gravel,1200", "Fencing,450", "Total,1650"]
    fx.shown = fx.text
    fx.annotations, fx.changes = 1, 1
    flat = flat_odf("ods", meta, f"<office:spreadsheet>{changes}{table}</office:spreadsheet>")
    old = s("comments", "Blasting charges")
    version = flat_odf("ods", "<dc:creator>Evelyn Marsh</dc:creator>",
                       '<office:spreadsheet><table:table table:name="Budget"><table:table-row>'
                       + text_cell(old) + number_cell(2300) + "</table:table-row></table:table></office:spreadsheet>")
    return OdfPlan(fx, flat, version)


def talk_odp():
    fx = Fixture("talk.odp", "odp", "impress")
    s = fx.secret
    meta = odf_meta(s, ("2023-04-28T15:01:00", "2023-05-06T12:11:00", "2023-05-06T09:30:00",
                            "2023-01-11T10:00:00"))
    note = ('<officeooo:annotation svg:x="1cm" svg:y="1cm" svg:width="1cm" svg:height="1cm">'
            f'<dc:creator>{s("author", "Priya Raman", also=["comments"])}</dc:creator>'
            f'<dc:date>{s("timestamps", "2023-05-06T11:46:00", also=["comments"])}</dc:date>'
            f'<meta:creator-initials>{s("author", "P.Ra.", also=["comments"])}</meta:creator-initials>'
            f'<text:p>{s("comments", "Add the haul-road map here")}</text:p></officeooo:annotation>')

    def frame(y, text):
        return (f'<draw:frame svg:x="2cm" svg:y="{y}cm" svg:width="24cm" svg:height="3cm"><draw:text-box>'
                f'<text:p>{text}</text:p></draw:text-box></draw:frame>')

    slides = [("Quarry expansion", "Phase one starts in May"), ("Budget", "Gravel and fencing")]
    pages = "".join(f'<draw:page draw:name="page{n}">' + frame(2, title) + frame(6, body) + (note if n == 1 else "")
                    + "</draw:page>" for n, (title, body) in enumerate(slides, 1))
    fx.text = [t for slide in slides for t in slide]
    fx.shown = fx.text
    fx.annotations = 1
    flat = flat_odf("odp", meta, f"<office:presentation>{pages}</office:presentation>")
    old = s("comments", "Phase one needs the blasting licence")
    version = flat_odf("odp", "<dc:creator>Evelyn Marsh</dc:creator>",
                       '<office:presentation><draw:page draw:name="page1">' + frame(2, old)
                       + "</draw:page></office:presentation>")
    return OdfPlan(fx, flat, version)


def soffice(profile, target, outdir, files):
    """One LibreOffice run converting files; returns the paths written."""
    os.makedirs(outdir, exist_ok=True)
    done = subprocess.run([args.soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to",
                           target, "--outdir", outdir, *files], capture_output=True, text=True, timeout=300)
    ext = target.split(":")[0]
    written = [os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + "." + ext) for f in files]
    missing = [w for w in written if not os.path.exists(w)]
    if done.returncode != 0 or missing:
        die(f"LibreOffice did not convert {missing or files} to {target}: {done.stdout}{done.stderr}")
    return written


def new_profile(work, name):
    """A LibreOffice profile of its own, which keeps URLs absolute: a
    template's path in the user's folder stays as written."""
    profile = os.path.join(work, name)
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                '<item oor:path="/org.openoffice.Office.Common/Save/URL"><prop oor:name="FileSystem" oor:op="fuse">'
                '<value>false</value></prop></item>\n</oor:items>\n')
    return profile


def job_setup(printer, driver):
    """A printer's settings as LibreOffice stores them (base64 in settings.xml):
    length, system, the printer's and the driver's names."""
    names = printer.encode().ljust(64, b"\0") + driver.encode().ljust(32, b"\0")
    data = struct.pack("<HH", 4 + len(names), 0x0003) + names
    return base64.b64encode(data).decode()


def settle_odf(path, fx=None, printer=None):
    """LibreOffice's package with what it leaves to chance fixed: the change
    ids it numbers from memory addresses, the editing-session ids it draws at
    start; and the printer it cannot know headless filled in."""
    entries = []
    for info, data in read_zip(path):
        if info.filename in ("content.xml", "styles.xml"):
            ids = []
            for found in re.findall(rb"\bct\d{6,}\b", data):
                if found not in ids:
                    ids.append(found)
            for n, found in enumerate(ids, 1):
                data = re.sub(rb"\b" + found + rb"\b", b"ct%d" % n, data)
        if info.filename == "settings.xml":
            if b'config:name="RsidRoot"' in data:
                data = re.sub(rb'(config:name="RsidRoot" config:type="int">)\d+', rb"\g<1>1234567", data)
                data = re.sub(rb'(config:name="Rsid" config:type="int">)\d+', rb"\g<1>1719390", data)
            if printer:
                name, setup = printer
                empty = b'<config:config-item config:name="PrinterName" config:type="string"/>'
                if empty not in data:
                    die(f"{path}: LibreOffice wrote no empty PrinterName")
                data = data.replace(empty, f'<config:config-item config:name="PrinterName" config:type="string">'
                                    f'{name}</config:config-item>'.encode())
                empty = b'<config:config-item config:name="PrinterSetup" config:type="base64Binary"/>'
                if empty not in data:
                    die(f"{path}: LibreOffice wrote no empty PrinterSetup")
                data = data.replace(empty, f'<config:config-item config:name="PrinterSetup" '
                                    f'config:type="base64Binary">{setup}</config:config-item>'.encode())
        entries.append((info.filename, data, info.compress_type))
    if entries[0][0] != "mimetype" or entries[0][2] != zipfile.ZIP_STORED:
        die(f"{path}: LibreOffice did not write mimetype first and stored")
    return entries


def with_versions(entries, kind, version_bytes, version_list):
    """Adds a version history as LibreOffice keeps one: VersionList.xml and the
    earlier document whole in Versions/Version1, both in the manifest."""
    mimetype = "application/vnd.oasis.opendocument." + ODF_TYPES[kind][0]
    out = []
    for name, data, method in entries:
        if name == "META-INF/manifest.xml":
            out.append(("VersionList.xml", version_list.encode(), zipfile.ZIP_DEFLATED))
            out.append(("Versions/Version1", version_bytes, zipfile.ZIP_DEFLATED))
            data = data.replace(b"</manifest:manifest>",
                                b' <manifest:file-entry manifest:full-path="VersionList.xml" manifest:media-type='
                                b'"text/xml"/>\n <manifest:file-entry manifest:full-path="Versions/Version1" '
                                b'manifest:media-type="' + mimetype.encode() + b'"/>\n</manifest:manifest>')
        out.append((name, data, method))
    return out


def odf_fixtures(build, work):
    plans = [notes_odt(), figures_ods(), talk_odp()]
    flat_dir = os.path.join(work, "flat")
    os.makedirs(flat_dir, exist_ok=True)
    profile = new_profile(work, "lo-make")
    made = {}
    for plan in plans:
        kind = plan.fx.kind
        base = os.path.splitext(plan.fx.name)[0]
        sources = []
        for suffix, text in (("", plan.flat), ("-v1", plan.version)):
            path = os.path.join(flat_dir, base + suffix + ".f" + kind)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            sources.append(path)
        if plan.twin:
            path = os.path.join(work, "twins", base + "-accepted.f" + kind)
            with open(path, "w", encoding="utf-8") as f:
                f.write(plan.twin)
            plan.fx.twin = path
        made[plan.fx.name] = soffice(profile, kind, os.path.join(work, "lo-out"), sources)
    fixtures = []
    for plan in plans:
        fx, s = plan.fx, plan.fx.secret
        document, earlier = made[fx.name]
        version_path = os.path.join(work, "version-" + fx.name)
        write_zip(version_path, settle_odf(earlier))
        printer = s("company", "Finance LaserJet 4")
        setup = s("company", job_setup(printer, "SGENPRT"))
        entries = settle_odf(document, fx, (printer, setup))
        meta = next(d for n, d, _ in entries if n == "meta.xml").decode()
        s("software", re.search(r"<meta:generator>([^<]+)</meta:generator>", meta).group(1))
        if fx.kind == "odt":
            s("author", "1234567")
            s("author", "1719390")
        version_list = ('<?xml version="1.0" encoding="UTF-8"?>\n<VL:version-list '
                        'xmlns:VL="http://openoffice.org/2001/versions-list" xmlns:dc="http://purl.org/dc/elements/1.1/">'
                        '<VL:version-entry VL:title="Version1" '
                        f'VL:comment="{s("comments", "Snapshot before the site walk")}" '
                        f'VL:creator="{s("author", "Evelyn Marsh")}" '
                        f'dc:date-time="{s("timestamps", "2023-04-20T17:02:11", also=["comments"])}"/>'
                        '</VL:version-list>\n')
        entries = with_versions(entries, fx.kind, open(version_path, "rb").read(), version_list)
        s("all_only", "Thumbnails/thumbnail.png")
        fx.path = os.path.join(build, fx.name)
        write_zip(fx.path, entries)
        fx.remove("comments", "VersionList.xml", "Versions/Version1")
        fx.remove("all_only", "Thumbnails/thumbnail.png")
        fixtures.append(fx)
    return fixtures


# ---------------------------------------------------------------- hostile and broken packages
def small_docx_entries(text, document_xml=None):
    wml = CT + ".wordprocessingml"
    document_xml = document_xml or (XML_DECL + f'<w:document {W_NS}><w:body><w:p>{run(text)}</w:p></w:body></w:document>')
    return [
        ("[Content_Types].xml", content_types(
            [("bin", "application/octet-stream"), ("rels", "application/vnd.openxmlformats-package.relationships+xml"),
             ("xml", "application/xml")],
            [("word/document.xml", wml + ".document.main+xml"),
             ("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml")])),
        ("_rels/.rels", rels([
            ("rId1", "officeDocument", "word/document.xml"),
            ("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
             "docProps/core.xml")])),
        ("word/document.xml", document_xml),
        ("docProps/core.xml", core_props("Memo", "", "Evelyn Marsh", "", "", "Tobias Lindqvist", 2, "",
                                         "2023-04-11T09:15:00Z", "2023-05-02T16:40:00Z")),
    ]


def deflated(entries):
    return [(n, d.encode() if isinstance(d, str) else d, zipfile.ZIP_DEFLATED) for n, d in entries]


def bomb_docx(build):
    """A Word file with one more entry: 200 MiB of zeros that deflate to 200 KiB."""
    path = os.path.join(build, "bomb.docx")
    write_zip(path, deflated(small_docx_entries("Quarterly filler")))
    with zipfile.ZipFile(path, "a") as z:
        info = zip_info("word/media/filler.bin", zipfile.ZIP_DEFLATED)
        zeros = bytes(1 << 20)
        with z.open(info, "w", force_zip64=False) as out:
            for _ in range(200):
                out.write(zeros)
    return path


def entities_docx(build):
    """A Word file whose document declares entities in a DOCTYPE, nested ones
    among them, and uses them in its text."""
    document = (XML_DECL + '<!DOCTYPE w:document [\n<!ENTITY who "Evelyn Marsh">\n<!ENTITY ha "ha">\n'
                '<!ENTITY ha2 "&ha;&ha;&ha;&ha;&ha;&ha;&ha;&ha;&ha;&ha;">\n'
                '<!ENTITY ha3 "&ha2;&ha2;&ha2;&ha2;&ha2;&ha2;&ha2;&ha2;&ha2;&ha2;">\n]>\n'
                f'<w:document {W_NS}><w:body><w:p><w:r><w:t>Prepared by &who; &ha3;</w:t></w:r></w:p></w:body>'
                '</w:document>')
    path = os.path.join(build, "entities.docx")
    write_zip(path, deflated(small_docx_entries("", document)))
    return path


def damaged_docx(build, work):
    """A Word file cut off in its second entry: no central directory."""
    whole = os.path.join(work, "whole.docx")
    write_zip(whole, deflated(small_docx_entries("The rest of this memo was lost")))
    data = open(whole, "rb").read()
    with zipfile.ZipFile(whole) as z:
        second = z.infolist()[1]
    cut = second.header_offset + 40
    path = os.path.join(build, "damaged.docx")
    with open(path, "wb") as f:
        f.write(data[:cut])
    return path


def aes_cbc(key, iv, data, decrypt=False):
    if len(data) % 16:
        die("AES input is not whole blocks")
    command = ["openssl", "enc", "-d" if decrypt else "-e", "-aes-%d-cbc" % (len(key) * 8), "-K", key.hex(),
               "-iv", iv.hex(), "-nopad"]
    return subprocess.run(command, input=data, capture_output=True, check=True).stdout


def pad16(data, fill=b"\0"):
    return data + fill * (-len(data) % 16)


def agile_encrypt(package, password):
    """A package encrypted as Office does with a password (agile encryption,
    AES-256, SHA-512): the EncryptionInfo and EncryptedPackage streams. Every
    salt and key is fixed, so the bytes never change."""
    key_salt = fixed_bytes("agile-key-data-salt", 16)
    password_salt = fixed_bytes("agile-password-salt", 16)
    secret_key = fixed_bytes("agile-secret-key", 32)
    verifier = fixed_bytes("agile-verifier", 16)
    hmac_key = fixed_bytes("agile-hmac-key", 64)
    spin = 100000

    digest = hashlib.sha512(password_salt + password.encode("utf-16-le")).digest()
    for i in range(spin):
        digest = hashlib.sha512(struct.pack("<I", i) + digest).digest()

    def password_key(block):
        return hashlib.sha512(digest + block).digest()[:32]

    def iv_for(block):
        return hashlib.sha512(key_salt + block).digest()[:16]

    enc_verifier = aes_cbc(password_key(bytes.fromhex("fea7d2763b4b9e79")), password_salt, verifier)
    enc_verifier_hash = aes_cbc(password_key(bytes.fromhex("d7aa0f6d3061344e")), password_salt,
                                hashlib.sha512(verifier).digest())
    enc_key = aes_cbc(password_key(bytes.fromhex("146e0be7abacd0d6")), password_salt, secret_key)

    stream = struct.pack("<Q", len(package))
    for n, start in enumerate(range(0, len(package), 4096)):
        iv = hashlib.sha512(key_salt + struct.pack("<I", n)).digest()[:16]
        stream += aes_cbc(secret_key, iv, pad16(package[start:start + 4096]))
    hmac_value = hmac.new(hmac_key, stream, hashlib.sha512).digest()
    enc_hmac_key = aes_cbc(secret_key, iv_for(bytes.fromhex("5fb2ad010cb9e1f6")), hmac_key)
    enc_hmac_value = aes_cbc(secret_key, iv_for(bytes.fromhex("a0677f02b22c8433")), hmac_value)

    def b64(data):
        return base64.b64encode(data).decode()

    common = ('saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
              'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512"')
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<encryption '
           'xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password" '
           'xmlns:c="http://schemas.microsoft.com/office/2006/keyEncryptor/certificate">'
           f'<keyData {common} saltValue="{b64(key_salt)}"/>'
           f'<dataIntegrity encryptedHmacKey="{b64(enc_hmac_key)}" encryptedHmacValue="{b64(enc_hmac_value)}"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<p:encryptedKey spinCount="{spin}" {common} saltValue="{b64(password_salt)}" '
           f'encryptedVerifierHashInput="{b64(enc_verifier)}" encryptedVerifierHashValue="{b64(enc_verifier_hash)}" '
           f'encryptedKeyValue="{b64(enc_key)}"/></keyEncryptor></keyEncryptors></encryption>')
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode()
    return info, stream


def compound_file(streams):
    """An OLE2 compound file (version 3, 512-byte sectors) holding streams in
    its root storage; those under 4096 bytes live in the mini stream."""
    free, end, fat_sector, no_stream = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF

    def sectors(data):
        return (len(data) + 511) // 512

    mini, mini_fat, starts = b"", [], {}
    for name, data in streams:
        if len(data) < 4096:
            count = (len(data) + 63) // 64
            starts[name] = len(mini) // 64
            mini_fat += [starts[name] + i + 1 for i in range(count - 1)] + [end]
            mini += data.ljust(count * 64, b"\0")
    mini_fat_bytes = b"".join(struct.pack("<I", v) for v in mini_fat)
    mini_fat_bytes += struct.pack("<I", free) * (-len(mini_fat) % 128)

    ordered = sorted(streams, key=lambda s: (len(s[0]), s[0].upper()))
    entries = 1 + len(ordered)
    dir_count = (entries + 3) // 4
    layout = [("dir", dir_count), ("minifat", sectors(mini_fat_bytes)), ("mini", sectors(mini))]
    layout += [(name, sectors(data)) for name, data in streams if len(data) >= 4096]
    body = sum(count for _, count in layout)
    fat_count = 1
    while fat_count * 128 < body + fat_count:
        fat_count += 1
    fat, first = [fat_sector] * fat_count, {}
    for name, count in layout:
        first[name] = len(fat) if count else end
        fat += [len(fat) + i + 1 for i in range(count - 1)] + ([end] if count else [])
    fat += [free] * (fat_count * 128 - len(fat))

    def entry(name, kind, child=no_stream, right=no_stream, start=end, size=0):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", no_stream, right, child) + bytes(16) + struct.pack("<IQQIQ", 0, 0, 0, start, size))

    directory = entry("Root Entry", 5, child=1 if ordered else no_stream, start=first["mini"], size=len(mini))
    for n, (name, data) in enumerate(ordered, 1):
        right = n + 1 if n < len(ordered) else no_stream
        start = starts[name] if len(data) < 4096 else first[name]
        directory += entry(name, 2, right=right, start=start, size=len(data))
    directory += (bytes(64) + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", no_stream, no_stream, no_stream)
                  + bytes(36) + struct.pack("<IQ", 0, 0)) * (dir_count * 4 - entries)

    difat = [i for i in range(fat_count)] + [free] * (109 - fat_count)
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + bytes(6) + struct.pack("<IIIIIIIII", 0, fat_count, first["dir"], 0, 4096, first["minifat"],
                                       sectors(mini_fat_bytes) if mini_fat else 0, end, 0)
              + b"".join(struct.pack("<I", v) for v in difat))
    out = header + b"".join(struct.pack("<I", v) for v in fat)
    big = {name: data for name, data in streams if len(data) >= 4096}
    for name, count in layout:
        data = {"dir": directory, "minifat": mini_fat_bytes if mini_fat else b"", "mini": mini}.get(name, big.get(name))
        out += data.ljust(count * 512, b"\0")
    return out


def locked_docx(build, work):
    plain = os.path.join(work, "locked-plain.docx")
    write_zip(plain, deflated(small_docx_entries("Drilling results for the east pit")))
    info, package = agile_encrypt(open(plain, "rb").read(), PASSWORD)
    path = os.path.join(build, "locked.docx")
    with open(path, "wb") as f:
        f.write(compound_file([("EncryptionInfo", info), ("EncryptedPackage", package)]))
    return path


def locked_odt(build, work, profile):
    """An ODT encrypted as LibreOffice saves one with a password: every stream
    but mimetype and the manifest deflated, then AES-256-CBC with a PBKDF2 key,
    and stored; the manifest holds each one's encryption data."""
    source = os.path.join(work, "flat", "locked.fodt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(flat_odf("odt", "<dc:creator>Evelyn Marsh</dc:creator>",
                         "<office:text><text:p>Drilling results for the east pit</text:p></office:text>"))
    plain = soffice(profile, "odt", os.path.join(work, "lo-out"), [source])[0]
    entries = settle_odf(plain)
    manifest = dict((n, d) for n, d, _ in entries)["META-INF/manifest.xml"].decode()
    media = dict(re.findall(r'manifest:full-path="([^"]+)"[^>]*?manifest:media-type="([^"]*)"', manifest))
    start_key = hashlib.sha256(PASSWORD.encode()).digest()
    out = []
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
             'manifest:version="1.3" xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0">',
             f' <manifest:file-entry manifest:full-path="/" manifest:version="1.3" manifest:media-type="{media["/"]}"/>']
    for name, data, method in entries:
        if name in ("META-INF/manifest.xml",) or name.startswith("Thumbnails/"):
            continue
        if name == "mimetype" or name.endswith("/"):
            out.append((name, data, method))
            if name.endswith("/") and name in media:
                lines.append(f' <manifest:file-entry manifest:full-path="{name}" manifest:media-type="{media[name]}"/>')
            continue
        squeezer = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = squeezer.compress(data) + squeezer.flush()
        salt, iv = fixed_bytes("odf-salt-" + name, 16), fixed_bytes("odf-iv-" + name, 16)
        key = hashlib.pbkdf2_hmac("sha1", start_key, salt, 100000, 32)
        pad = 16 - len(packed) % 16
        out.append((name, aes_cbc(key, iv, packed + bytes([pad]) * pad), zipfile.ZIP_STORED))
        checksum = base64.b64encode(hashlib.sha256(packed[:1024]).digest()).decode()
        lines += [f' <manifest:file-entry manifest:full-path="{name}" manifest:media-type="{media.get(name, "")}" '
                  f'manifest:size="{len(data)}">',
                  '  <manifest:encryption-data manifest:checksum-type="urn:oasis:names:tc:opendocument:xmlns:'
                  f'manifest:1.0#sha256-1k" manifest:checksum="{checksum}">',
                  '   <manifest:algorithm manifest:algorithm-name="http://www.w3.org/2001/04/xmlenc#aes256-cbc" '
                  f'manifest:initialisation-vector="{base64.b64encode(iv).decode()}"/>',
                  '   <manifest:start-key-generation manifest:start-key-generation-name='
                  '"http://www.w3.org/2000/09/xmldsig#sha256" manifest:key-size="32"/>',
                  '   <manifest:key-derivation manifest:key-derivation-name="PBKDF2" manifest:key-size="32" '
                  f'manifest:iteration-count="100000" manifest:salt="{base64.b64encode(salt).decode()}"/>',
                  '  </manifest:encryption-data>', ' </manifest:file-entry>']
    lines.append("</manifest:manifest>")
    out.append(("META-INF/manifest.xml", "\n".join(lines).encode(), zipfile.ZIP_DEFLATED))
    path = os.path.join(build, "locked.odt")
    write_zip(path, out)
    return path


# ---------------------------------------------------------------- LibreOffice reads them back
DRAW = "{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
NOT_SHOWN = {"{urn:oasis:names:tc:opendocument:xmlns:office:1.0}annotation", "{http://openoffice.org/2009/office}annotation",
             "{urn:oasis:names:tc:opendocument:xmlns:presentation:1.0}notes"}


def paragraph_text(element):
    out = element.text or ""
    for child in element:
        if child.tag == TEXT + "s":
            out += " " * int(child.get(TEXT + "c", "1"))
        elif child.tag == TEXT + "tab":
            out += "\t"
        elif child.tag == TEXT + "line-break":
            out += "\n"
        elif child.tag not in NOT_SHOWN:
            out += paragraph_text(child)
        out += child.tail or ""
    return out


def slide_lines(flat):
    """The text of a presentation's content XML: each non-empty paragraph of
    each slide, in order, without comments and speaker notes."""
    lines = []

    def walk(element):
        for child in element:
            if child.tag in NOT_SHOWN:
                continue
            if child.tag in (TEXT + "p", TEXT + "h"):
                line = paragraph_text(child)
                if line:
                    lines.append(line)
            else:
                walk(child)

    for page in ElementTree.fromstring(flat).iter(DRAW + "page"):
        walk(page)
    return lines


def export_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".odp"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return slide_lines(z.read("content.xml"))
    return data.decode("utf-8-sig").splitlines()


def run_macro(profile, call):
    done = subprocess.run([args.soffice, f"-env:UserInstallation=file://{profile}", "--headless", "macro:///" + call],
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        die(f"LibreOffice's macro {call} failed: {done.stdout}{done.stderr}")


OPEN_LOCKED = '''<?xml version="1.0" encoding="UTF-8"?>
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub OpenLocked(source As String, target As String, password As String)
  Dim load(1) As New com.sun.star.beans.PropertyValue
  load(0).Name = "Hidden" : load(0).Value = True
  load(1).Name = "Password" : load(1).Value = password
  document = StarDesktop.loadComponentFromURL(ConvertToURL(source), "_blank", 0, load())
  Dim store(0) As New com.sun.star.beans.PropertyValue
  store(0).Name = "FilterName" : store(0).Value = "Text"
  document.storeToURL(ConvertToURL(target), store())
  document.close(True)
End Sub
</script:module>
'''


# Comma-separated, UTF-8, text cells unquoted: the tests export cleaned
# workbooks the same way.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false"


def check_with_libreoffice(fixtures, locked, work):
    """LibreOffice reads every document: its text export gives the lines
    promised (the document as it is: changes shown; its accepted form: the
    text a clean must keep), and it sees the comments and changes."""
    profile = new_profile(work, "lo-check")
    out = os.path.join(work, "lo-check-out")
    by_reader = {}
    for fx in fixtures:
        by_reader.setdefault(fx.reader, []).append(fx)
    writer = by_reader["writer"]
    exported = soffice(profile, "txt", out, [fx.path for fx in writer] + [fx.twin for fx in writer])
    for fx, shown, accepted in zip(writer, exported, exported[len(writer):]):
        if export_lines(shown) != fx.shown:
            die(f"LibreOffice reads {fx.name} as {export_lines(shown)}, not {fx.shown}")
        if export_lines(accepted) != fx.text:
            die(f"LibreOffice reads {fx.name} accepted as {export_lines(accepted)}, not {fx.text}")
    calc = by_reader["calc"]
    for fx, path in zip(calc, soffice(profile, CSV_FILTER, out,
                                      [fx.path for fx in calc])):
        if export_lines(path) != fx.text:
            die(f"LibreOffice reads {fx.name} as {export_lines(path)}, not {fx.text}")
    impress = by_reader["impress"]
    flat = {}
    # LibreOffice 7.4 writes no embedded video to flat XML (the export fails):
    # presentations are read in their packaged form.
    for fx, path in zip(impress, soffice(profile, "odp", os.path.join(out, "impress"), [fx.path for fx in impress])):
        if export_lines(path) != fx.text:
            die(f"LibreOffice reads {fx.name} as {export_lines(path)}, not {fx.text}")
        with zipfile.ZipFile(path) as z:
            flat[fx.name] = z.read("content.xml")
    for fx, path in zip(writer, soffice(profile, "fodt", out, [fx.path for fx in writer])):
        flat[fx.name] = open(path, "rb").read()
    # LibreOffice 7.4 writes no cell comment to flat XML: it reads the packaged form.
    for fx, path in zip(calc, soffice(profile, "ods", os.path.join(out, "calc"), [fx.path for fx in calc])):
        with zipfile.ZipFile(path) as z:
            flat[fx.name] = z.read("content.xml")
    for fx in fixtures:
        notes = len(re.findall(rb"<(?:office|officeooo):annotation[ >]", flat[fx.name]))
        changes = len(re.findall(rb"<(?:text:changed-region|table:cell-content-change)[ >]", flat[fx.name]))
        media = len(re.findall(rb"<draw:plugin[ >]", flat[fx.name]))
        if notes != fx.annotations or changes != fx.changes or media != fx.media:
            die(f"LibreOffice sees {notes} comments, {changes} changes and {media} videos in {fx.name}, "
                f"not {fx.annotations}, {fx.changes} and {fx.media}")
    # The locked documents open with their password, and only with it.
    macros = os.path.join(profile, "user", "basic", "Standard", "Module1.xba")
    if not os.path.exists(macros):
        die("LibreOffice made no macro library in its profile")
    with open(macros, "w", encoding="utf-8") as f:
        f.write(OPEN_LOCKED)
    refused = os.path.join(out, "refused")
    subprocess.run([args.soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "txt",
                    "--outdir", refused, *locked], capture_output=True, timeout=300)
    if os.path.isdir(refused) and os.listdir(refused):
        die(f"LibreOffice opens {os.listdir(refused)} without a password")
    for path in locked:
        target = os.path.join(out, "locked-" + os.path.basename(path) + ".txt")
        run_macro(profile, f'Standard.Module1.OpenLocked("{path}","{target}","{PASSWORD}")')
        if not os.path.exists(target) or export_lines(target) != ["Drilling results for the east pit"]:
            die(f"LibreOffice does not open {os.path.basename(path)} with its password")


# ---------------------------------------------------------------- what a clean must do
def xml_unescape(text):
    def one(match):
        ref = match.group(1)
        if ref.startswith("#x"):
            return chr(int(ref[2:], 16))
        if ref.startswith("#"):
            return chr(int(ref[1:]))
        return {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}.get(ref, match.group(0))
    return re.sub(r"&(#x[0-9a-fA-F]+|#[0-9]+|[a-z]+);", one, text)


def holds(data, value):
    """Whether an entry's bytes hold a value: as UTF-8 or UTF-16 bytes, in
    XML text with its references resolved, or inside an embedded package."""
    if value.encode() in data or value.encode("utf-16-le") in data:
        return True
    if value in xml_unescape(data.decode("utf-8", "replace")):
        return True
    if data.startswith(b"PK\x03\x04"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return any(holds(z.read(name), value) for name in z.namelist())
    return False


def expectations(fx):
    entries = {info.filename: data for info, data in read_zip(fx.path)}
    merged = {}
    for category, value, also in fx.secrets:
        key = (category, value)
        # A value also written where nothing else removes it survives the others.
        merged[key] = merged[key] & set(also) if key in merged else set(also)
    secrets = {c: [] for c in CATEGORIES}
    touched = {name: set() for name in entries}
    for (category, value), also in merged.items():
        parts = sorted(name for name, data in entries.items() if holds(data, value))
        if not parts:
            die(f"{fx.name}: {value!r} is nowhere in it")
        if any(value in line for line in fx.text):
            die(f"{fx.name}: {value!r} is in its visible text")
        secrets[category].append({"value": value, "also": sorted(also), "parts": parts})
        for part in parts:
            touched[part] |= {category} | also
    going = {}
    for category, parts in fx.removed.items():
        for part in parts:
            if part not in entries:
                die(f"{fx.name}: no part {part}")
            going.setdefault(part, set()).add(category)
    for part, categories in fx.may_go.items():
        going.setdefault(part, set()).update(categories)
    for name, data in entries.items():
        text = data.decode("utf-8", "replace")
        folder, base = os.path.split(name)
        own_rels = entries.get(os.path.join(folder, "_rels", base + ".rels"), b"").decode()
        for part, categories in going.items():
            if part == name or os.path.basename(part) in text or os.path.basename(part) in own_rels:
                touched[name] |= categories
    for part, categories in fx.may_change.items():
        touched[part] |= set(categories)
    # A package kept inside (an earlier version) carries its own entry dates,
    # which a timestamps clean sets to 1980 like the outer ones.
    for name, data in entries.items():
        if data.startswith(b"PK\x03\x04"):
            with zipfile.ZipFile(io.BytesIO(data)) as inner:
                if any(info.date_time != (1980, 1, 1, 0, 0, 0) for info in inner.infolist()):
                    touched[name].add("timestamps")
    pictures = {name: hashlib.sha256(jpeg_scan(entries[name])).hexdigest() for name in fx.pictures}
    return {
        "format": fx.kind,
        "reader": fx.reader,
        "text": fx.text,
        "secrets": {c: sorted(v, key=lambda s: s["value"]) for c, v in secrets.items() if v},
        "parts_removed": {c: sorted(p) for c, p in fx.removed.items()},
        "unchanged_unless": {name: sorted(touched[name], key=CATEGORIES.index) for name in entries},
        "pictures": {name: {"scan_sha256": digest} for name, digest in pictures.items()},
        "videos": {name: {"fixture": source} for name, source in sorted(fx.videos.items())},
    }


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="folder the fixtures and documents.json are written to")
    parser.add_argument("--work", required=True, help="an empty scratch folder")
    parser.add_argument("--convert", default="/usr/bin/convert")
    parser.add_argument("--exiftool", default="/usr/bin/exiftool")
    parser.add_argument("--soffice", default="soffice")
    parser.add_argument("--videos", required=True, help="the folder holding the video fixtures clip.mp4 and track.mp4")
    args = parser.parse_args()
    build, work = os.path.abspath(args.out), os.path.abspath(args.work)
    os.makedirs(os.path.join(work, "twins"), exist_ok=True)

    fixtures = [report_docx(build, work), budget_xlsx(build, work), deck_pptx(build, work), movie_pptx(build, work)]
    fixtures += odf_fixtures(build, work)
    hostile = {
        os.path.basename(bomb_docx(build)): "too_large",
        os.path.basename(entities_docx(build)): "doctype",
        os.path.basename(damaged_docx(build, work)): "damaged",
        os.path.basename(locked_docx(build, work)): "encrypted",
        os.path.basename(locked_odt(build, work, os.path.join(work, "lo-make"))): "encrypted",
    }
    for fx in fixtures:
        with zipfile.ZipFile(fx.path) as z:
            if z.testzip() is not None:
                die(f"{fx.name}: a CRC does not match")
            for name in z.namelist():
                if name.endswith((".xml", ".rels", ".vml")):
                    ElementTree.fromstring(z.read(name))
    check_with_libreoffice(fixtures, [os.path.join(build, "locked.docx"), os.path.join(build, "locked.odt")], work)

    document = {
        "zip_date": "%04d-%02d-%02d %02d:%02d:%02d" % ZIP_DATE,
        "categories": CATEGORIES,
        "fixtures": {fx.name: expectations(fx) for fx in fixtures},
        "hostile": hostile,
    }
    with open(os.path.join(build, "documents.json"), "w", encoding="utf-8") as f:
        json.dump(document, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
