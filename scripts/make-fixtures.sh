#!/usr/bin/env bash
# Regenerates every test fixture in tests/fixtures/ with the real tools, then
# checks each one and rewrites tests/fixtures/README.md from what ExifTool
# reports for it. Running it again gives the same bytes (HEIC depends on the
# x265 build). Files in tests/fixtures/ that this script does not make are left
# alone.
#
# Usage: scripts/make-fixtures.sh
set -euo pipefail
cd "$(dirname "$0")/.."

out=tests/fixtures
# A stand-in `convert` may come first on PATH: always use ImageMagick's own.
CONVERT=/usr/bin/convert
IDENTIFY=/usr/bin/identify
EXIFTOOL=/usr/bin/exiftool
export TZ=UTC LC_ALL=C.UTF-8

die() { echo "make-fixtures: $*" >&2; exit 1; }

for tool in "$CONVERT" "$IDENTIFY" "$EXIFTOOL"; do
  [ -x "$tool" ] || die "missing $tool (run scripts/install-deps.sh --tests)"
done
for tool in heif-enc cwebp zip python3 qpdf soffice openssl ffmpeg ffprobe; do
  command -v "$tool" >/dev/null 2>&1 || die "missing $tool (run scripts/install-deps.sh --tests)"
done
# Without Archive::Zip, ExifTool reads an Office file as a bare ZIP and reports
# none of its document properties, so the Office fixtures would prove nothing.
perl -MArchive::Zip -e 1 2>/dev/null ||
  die "Perl's Archive::Zip is missing (Debian package libarchive-zip-perl)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="$work/build"
mkdir -p "$build" "$out"

# Writes tags in place; -overwrite_original leaves no NAME_original copy.
tag() { "$EXIFTOOL" -q -q -overwrite_original "$@"; }

# ---------------------------------------------------------------- shared tags
gps_tags=(
  -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E
)
xmp_dates=(
  '-XMP-xmp:CreateDate=2023:06:01 10:20:30'
  '-XMP-xmp:ModifyDate=2023:06:02 08:00:00'
  '-XMP-xmp:MetadataDate=2023:06:02 08:00:00'
)

# ---------------------------------------------------------------- JPEG
"$CONVERT" -size 48x48 gradient:red-blue -strip -quality 80 "$build/photo.jpg"
cp "$build/photo.jpg" "$work/plain.jpg"
tag "${gps_tags[@]}" -GPSAltitude=35.5 -GPSAltitudeRef=0 \
  -GPSDateStamp=2023:06:01 -GPSTimeStamp=10:20:30 \
  '-EXIF:Artist=Jane Doe' '-XPAuthor=Jane Doe' '-XMP-dc:Creator=Jane Doe' \
  '-IPTC:By-line=Jane Doe' '-IPTC:Credit=Doe Photo' '-ExifIFD:OwnerName=Jane Doe' \
  '-XMP-dc:Rights=(c) 2023 Jane Doe' \
  -Make=Canon '-Model=Canon EOS 5D' -SerialNumber=1234567890 '-LensModel=EF 50mm f/1.8' \
  '-Software=PhotoEdit 2.1' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-XMP-xmpMM:Manager=Acme Corp' \
  '-UserComment=Holiday trip' '-ImageDescription=Eiffel tower at noon' \
  '-XMP-dc:Description=Eiffel tower at noon' -XMP-dc:Subject=paris -XMP-dc:Subject=tower \
  -IPTC:Keywords=paris '-IPTC:Caption-Abstract=Eiffel tower' \
  '-XPComment=Nice view' -XPSubject=Paris -XPKeywords=paris \
  '-Comment=Shot by Jane' \
  '-DateTimeOriginal=2023:06:01 10:20:30' '-EXIF:CreateDate=2023:06:01 10:20:30' \
  '-EXIF:ModifyDate=2023:06:02 08:00:00' \
  "${xmp_dates[@]}" "$build/photo.jpg"

# ---------------------------------------------------------------- PNG
"$CONVERT" -size 48x48 gradient:orange-purple -depth 8 -strip "PNG24:$build/photo.png"
tag "${gps_tags[@]}" \
  '-PNG:Author=Jane Doe' '-XMP-dc:Creator=Jane Doe' \
  '-PNG:Software=PhotoEdit 2.1' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-PNG:Comment=Holiday trip' '-PNG:Description=Eiffel tower at noon' -PNG:Title=Paris \
  '-PNG:CreationTime=2023:06:01 10:20:30' \
  "${xmp_dates[@]}" "$build/photo.png"

# A PNG without text chunks: only the image header and Composite size tags.
"$CONVERT" -size 48x48 gradient:gray20-gray80 -depth 8 -strip "PNG24:$build/other-only.png"

# ---------------------------------------------------------------- TIFF
"$CONVERT" -size 48x48 gradient:green-yellow -depth 8 -strip -compress zip "$build/photo.tif"
tag "${gps_tags[@]}" -GPSAltitude=35.5 -GPSAltitudeRef=0 \
  '-EXIF:Artist=Jane Doe' '-XMP-dc:Creator=Jane Doe' -Make=Nikon '-Model=Nikon D750' \
  '-Software=PhotoEdit 2.1' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-ImageDescription=Field scan' '-XMP-dc:Description=Field scan' \
  '-EXIF:ModifyDate=2023:06:02 08:00:00' \
  "${xmp_dates[@]}" "$build/photo.tif"

# ---------------------------------------------------------------- WebP
"$CONVERT" -size 48x48 gradient:cyan-magenta -depth 8 -strip "PNG24:$work/webp-src.png"
cwebp -quiet -q 60 -metadata none "$work/webp-src.png" -o "$build/photo.webp"
tag "${gps_tags[@]}" \
  '-EXIF:Artist=Jane Doe' '-XMP-dc:Creator=Jane Doe' -Make=Canon '-Model=Canon EOS 5D' \
  '-Software=PhotoEdit 2.1' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-UserComment=Holiday trip' '-XMP-dc:Description=Eiffel tower at noon' \
  '-DateTimeOriginal=2023:06:01 10:20:30' \
  "${xmp_dates[@]}" "$build/photo.webp"

# ---------------------------------------------------------------- HEIC
"$CONVERT" -size 48x48 gradient:navy-gold -depth 8 -strip "PNG24:$work/heic-src.png"
heif-enc -q 50 "$work/heic-src.png" -o "$build/photo.heic" >/dev/null
tag "${gps_tags[@]}" \
  '-EXIF:Artist=Jane Doe' '-XMP-dc:Creator=Jane Doe' -Make=Apple '-Model=iPhone 12' \
  '-Software=PhotoEdit 2.1' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-UserComment=Holiday trip' '-XMP-dc:Description=Eiffel tower at noon' \
  '-DateTimeOriginal=2023:06:01 10:20:30' \
  "${xmp_dates[@]}" "$build/photo.heic"

# ---------------------------------------------------------------- every kind of date
# A JPEG with a date in every place a camera or editor puts one: EXIF with
# sub-seconds and time zones, IPTC, XMP (xmp, photoshop, exif), beside a GPS
# fix with its own date and time, and the XMP toolkit of another program,
# which a clean that keeps software entries must keep as it is.
"$CONVERT" -size 48x48 gradient:red-green -strip -quality 80 "$build/dates.jpg"
tag "${gps_tags[@]}" -GPSDateStamp=2021:03:04 -GPSTimeStamp=05:06:07 \
  '-DateTimeOriginal=2021:03:04 05:06:07' '-EXIF:CreateDate=2021:03:04 05:06:07' \
  '-EXIF:ModifyDate=2021:03:05 09:10:11' -SubSecTimeOriginal=123 -SubSecTimeDigitized=123 -SubSecTime=456 \
  -OffsetTimeOriginal=+02:00 -OffsetTimeDigitized=+02:00 -OffsetTime=+02:00 \
  -IPTC:DateCreated=2021:03:04 -IPTC:TimeCreated=05:06:07+02:00 \
  -IPTC:DigitalCreationDate=2021:03:04 -IPTC:DigitalCreationTime=05:06:07+02:00 \
  '-XMP-photoshop:DateCreated=2021:03:04 05:06:07+02:00' '-XMP-exif:DateTimeOriginal=2021:03:04 05:06:07+02:00' \
  '-XMP-dc:Creator=Jane Doe' '-XMP-xmp:CreatorTool=PhotoEdit 2.1' \
  '-XMP-xmp:CreateDate=2021:03:04 05:06:07' '-XMP-xmp:ModifyDate=2021:03:05 09:10:11' \
  '-XMP-x:XMPToolkit=Adobe XMP Core 5.6-c140' "$build/dates.jpg"
# A PNG with a tIME chunk, a creation time in text and XMP without any toolkit.
"$CONVERT" -size 48x48 gradient:blue-white -depth 8 -strip "PNG24:$build/dates.png"
tag '-PNG:ModifyDate=2021:03:05 09:10:11' '-PNG:CreationTime=2021:03:04 05:06:07' \
  '-XMP-dc:Creator=Jane Doe' '-XMP-xmp:CreateDate=2021:03:04 05:06:07' -XMP-x:XMPToolkit= "$build/dates.png"

# ---------------------------------------------------------------- place names, colour profile, odd content
# A small sRGB display profile (ICC v2, matrix and gamma 2.2 curves), written
# by hand so the bytes do not depend on an installed colour package. Its
# description and date are what every camera profile carries and must not
# read as a comment or a timestamp.
python3 - "$work/srgb.icc" <<'PY'
import struct, sys


def s15(v):
    return struct.pack(">i", int(round(v * 65536)))


def xyz(x, y, z):
    return b"XYZ " + bytes(4) + s15(x) + s15(y) + s15(z)


def desc(text):
    ascii = text.encode("ascii") + b"\0"
    return (b"desc" + bytes(4) + struct.pack(">I", len(ascii)) + ascii
            + struct.pack(">IIHB", 0, 0, 0, 0) + bytes(67))


curve = b"curv" + bytes(4) + struct.pack(">IH", 1, 0x0233) + bytes(2)  # gamma 2.2
tags = [
    (b"desc", desc("sRGB IEC61966-2.1")),
    (b"cprt", b"text" + bytes(4) + b"No copyright, use freely\0"),
    (b"wtpt", xyz(0.9642, 1.0, 0.8249)),
    (b"rXYZ", xyz(0.4361, 0.2225, 0.0139)),
    (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)),
    (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)),
    (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve),
]
start = 128 + 4 + 12 * len(tags)
table, data, offsets = b"", b"", {}
for signature, body in tags:
    if body not in offsets:  # the three curves share one copy
        offsets[body] = start + len(data)
        data += body + bytes(-len(body) % 4)
    table += signature + struct.pack(">II", offsets[body], len(body))
header = (struct.pack(">I", start + len(data)) + bytes(4) + struct.pack(">I", 0x02100000)
          + b"mntrRGB XYZ " + struct.pack(">6H", 2023, 6, 1, 10, 20, 30) + b"acspMSFT"
          + bytes(24) + s15(0.9642) + s15(1.0) + s15(0.8249) + bytes(48))
assert len(header) == 128
with open(sys.argv[1], "wb") as f:
    f.write(header + struct.pack(">I", len(tags)) + table + data)
PY

# A photo whose only metadata besides its JFIF header is that profile.
"$CONVERT" -size 48x48 gradient:teal-white -strip -quality 80 "$build/srgb.jpg"
tag "-ICC_Profile<=$work/srgb.icc" "$build/srgb.jpg"

# Where it was taken, as IPTC and XMP name places, and a copyright line that
# names a person, on top of the same profile.
cp "$build/srgb.jpg" "$build/place.jpg"
tag '-IPTC:City=Lyon' '-IPTC:Sub-location=Vieux Lyon' '-IPTC:Province-State=Rhone' \
  '-IPTC:Country-PrimaryLocationName=France' '-IPTC:Country-PrimaryLocationCode=FRA' \
  '-XMP-photoshop:City=Lyon' '-XMP-photoshop:State=Rhone' '-XMP-photoshop:Country=France' \
  '-XMP-iptcCore:Location=Vieux Lyon' '-XMP-iptcCore:CountryCode=FR' \
  '-XMP-iptcExt:LocationCreatedCity=Lyon' '-XMP-iptcExt:LocationCreatedSublocation=Saint-Jean' \
  '-XMP-iptcExt:LocationShownCity=Paris' '-XMP-iptcExt:LocationShownCountryName=France' \
  '-EXIF:Copyright=Jane Doe' '-IPTC:CopyrightNotice=(c) 2023 Jane Doe' "$build/place.jpg"

# ExifTool prints any value that looks like a number bare, so this title
# reaches the JSON as 1e999, which no double holds; the author and the
# position beside it must still be read.
"$CONVERT" -size 48x48 gradient:white-black -depth 8 -strip "PNG24:$build/big-number.png"
tag "${gps_tags[@]}" '-PNG:Author=Jane Doe' -PNG:Title=1e999 \
  -XMP-dc:Subject=1e999 -XMP-dc:Subject=paris "$build/big-number.png"

# Text behind a supported extension: ExifTool reads it as TXT.
printf 'Not a PDF: plain text with a .pdf name.\n' >"$build/text.pdf"

# ---------------------------------------------------------------- PDF
# ImageMagick's PDF coder is disabled on Debian, so the file is written by hand:
# an Info dictionary and an XMP packet (with GPS, which PDF can only carry in XMP).
python3 - "$build/doc.pdf" <<'PY'
import sys

xmp = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about=""
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:xmp="http://ns.adobe.com/xap/1.0/"
 xmlns:pdf="http://ns.adobe.com/pdf/1.3/"
 xmlns:exif="http://ns.adobe.com/exif/1.0/">
<dc:creator><rdf:Seq><rdf:li>Jane Doe</rdf:li></rdf:Seq></dc:creator>
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Trip report</rdf:li></rdf:Alt></dc:title>
<dc:description><rdf:Alt><rdf:li xml:lang="x-default">Notes from the Paris trip</rdf:li></rdf:Alt></dc:description>
<xmp:CreatorTool>WordWriter 3.0</xmp:CreatorTool>
<xmp:CreateDate>2023-06-01T10:20:30Z</xmp:CreateDate>
<xmp:ModifyDate>2023-06-02T08:00:00Z</xmp:ModifyDate>
<xmp:MetadataDate>2023-06-02T08:00:00Z</xmp:MetadataDate>
<pdf:Producer>PDFMaker 1.2</pdf:Producer>
<exif:GPSLatitude>48,51.504N</exif:GPSLatitude>
<exif:GPSLongitude>2,17.670E</exif:GPSLongitude>
</rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>""".encode("utf-8")
content = b"BT /F1 12 Tf 10 30 Td (Hello) Tj ET"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(xmp) + xmp + b"\nendstream",
    b"<< /Title (Trip report) /Author (Jane Doe) /Subject (Paris trip)"
    b" /Keywords (paris, travel) /Creator (WordWriter 3.0) /Producer (PDFMaker 1.2)"
    b" /CreationDate (D:20230601102030Z) /ModDate (D:20230602080000Z) >>",
]
pdf = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    pdf += b"%010d 00000 n \n" % offset
pdf += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
    len(objects) + 1, xref)
with open(sys.argv[1], "wb") as f:
    f.write(pdf)
PY

# ---------------------------------------------------------------- cleaning leftovers
# A JPEG whose EXIF is written by hand: Canon maker notes (owner name and serial
# number, which ExifTool cannot delete one by one) and a Make/Model in IFD1,
# where a generic "-make=" does not reach (seen in real Sony files): the camera
# removal names IFD1 for them.
"$CONVERT" -size 48x48 gradient:white-black -strip -quality 80 "$work/makernotes-src.jpg"
python3 - "$work/makernotes-src.jpg" "$build/makernotes.jpg" <<'PY'
import struct, sys


def ascii_(text):
    data = text.encode() + b"\0"
    return 2, len(data), data


def long_(value):
    return 4, 1, struct.pack(">I", value)


def ifd(entries, start, next_ifd=0):
    """A big-endian IFD placed at `start`, followed by the values that do not fit."""
    size = 2 + 12 * len(entries) + 4
    head, data = struct.pack(">H", len(entries)), b""
    for tag, (kind, count, payload) in sorted(entries):
        if len(payload) <= 4:
            head += struct.pack(">HHI", tag, kind, count) + payload.ljust(4, b"\0")
        else:
            head += struct.pack(">HHII", tag, kind, count, start + size + len(data))
            data += payload + b"\0" * (len(payload) % 2)
    return head + struct.pack(">I", next_ifd) + data


def tiff():
    ifd0_at = 8
    ifd0_len = len(ifd([(0x010F, ascii_("Canon")), (0x0110, ascii_("Canon EOS 5D")), (0x8769, long_(0))], 0))
    exif_at = ifd0_at + ifd0_len
    # Canon maker notes are a bare IFD whose offsets count from the TIFF header.
    maker_len = len(ifd([(0x0009, ascii_("Jane Doe")), (0x000C, long_(1234567))], 0))
    exif_len = len(ifd([(0x927C, (7, maker_len, b"\0" * maker_len))], 0))
    maker_at = exif_at + exif_len - maker_len - maker_len % 2
    maker = ifd([(0x0009, ascii_("Jane Doe")), (0x000C, long_(1234567))], maker_at)
    exif = ifd([(0x927C, (7, len(maker), maker))], exif_at)
    ifd1_at = exif_at + len(exif)
    ifd0 = ifd([(0x010F, ascii_("Canon")), (0x0110, ascii_("Canon EOS 5D")), (0x8769, long_(exif_at))],
               ifd0_at, ifd1_at)
    ifd1 = ifd([(0x010F, ascii_("Sony")), (0x0110, ascii_("DSC-RX100"))], ifd1_at)
    return b"MM\0\x2a" + struct.pack(">I", ifd0_at) + ifd0 + exif + ifd1


app1 = b"Exif\0\0" + tiff()
jpeg = open(sys.argv[1], "rb").read()
segment = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
open(sys.argv[2], "wb").write(jpeg[:2] + segment + jpeg[2:])
PY

# doc.pdf encrypted with an empty user password (so it opens without one);
# a fixed ID and RC4 keep the bytes the same on every run.
qpdf --static-id --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- "$build/doc.pdf" "$build/encrypted.pdf"

# The sRGB colour profile that "remove all" must keep (Debian's icc-profiles-free),
# embedded with orientation 6 (portrait) in every writable image format.
cp /usr/share/color/icc/sRGB.icc "$build/srgb.icc"
"$CONVERT" -size 48x32 gradient:teal-orange -depth 8 -strip "PNG24:$work/portrait-plain.png"
"$CONVERT" "$work/portrait-plain.png" -profile "$build/srgb.icc" -define png:exclude-chunks=date,time "PNG24:$work/portrait.png"
cp "$work/portrait.png" "$build/portrait.png"
"$CONVERT" "$work/portrait.png" -quality 80 "$build/portrait.jpg"
"$CONVERT" "$work/portrait.png" -compress zip "$build/portrait.tif"
cwebp -quiet -q 60 -metadata icc "$work/portrait.png" -o "$build/portrait.webp"
heif-enc -q 50 "$work/portrait.png" -o "$build/portrait.heic" >/dev/null
for f in jpg png tif webp heic; do
  tag -Orientation#=6 '-XMP-dc:Creator=Jane Doe' "$build/portrait.$f"
done

# ---------------------------------------------------------------- Office
ns_rel=http://schemas.openxmlformats.org/officeDocument/2006/relationships
ns_pkg_rel=http://schemas.openxmlformats.org/package/2006/relationships
ct_base=application/vnd.openxmlformats-officedocument
xml_decl='<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

# write_part DIR PATH: standard input becomes DIR/PATH.
write_part() { mkdir -p "$(dirname "$1/$2")"; cat >"$1/$2"; }

# content_types DIR OVERRIDES...: each override is "PartName ContentType".
content_types() {
  local dir=$1; shift
  {
    printf '%s\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' "$xml_decl"
    printf '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    printf '<Default Extension="xml" ContentType="application/xml"/>'
    local o
    for o in "$@"; do printf '<Override PartName="%s" ContentType="%s"/>' "${o%% *}" "${o#* }"; done
    printf '</Types>\n'
  } | write_part "$dir" '[Content_Types].xml'
}

# root_rels DIR MAIN_PART [props]: the package relationships, with the two
# property parts when "props" is given.
root_rels() {
  {
    printf '%s\n<Relationships xmlns="%s">' "$xml_decl" "$ns_pkg_rel"
    printf '<Relationship Id="rId1" Type="%s/officeDocument" Target="%s"/>' "$ns_rel" "$2"
    if [ "${3:-}" = props ]; then
      printf '<Relationship Id="rId2" Type="%s/metadata/core-properties" Target="docProps/core.xml"/>' "$ns_pkg_rel"
      printf '<Relationship Id="rId3" Type="%s/extended-properties" Target="docProps/app.xml"/>' "$ns_rel"
    fi
    printf '</Relationships>\n'
  } | write_part "$1" _rels/.rels
}

# doc_props DIR APPLICATION TITLE
doc_props() {
  write_part "$1" docProps/core.xml <<EOF
$xml_decl
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>$3</dc:title><dc:subject>Budget</dc:subject><dc:creator>Jane Doe</dc:creator><cp:keywords>plan, budget</cp:keywords><dc:description>Draft for review</dc:description><cp:lastModifiedBy>John Roe</cp:lastModifiedBy><cp:revision>3</cp:revision><dcterms:created xsi:type="dcterms:W3CDTF">2023-06-01T10:20:30Z</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">2023-06-02T08:00:00Z</dcterms:modified></cp:coreProperties>
EOF
  write_part "$1" docProps/app.xml <<EOF
$xml_decl
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"><Application>$2</Application><AppVersion>16.0000</AppVersion><Company>Acme Corp</Company><Manager>Mary Major</Manager></Properties>
EOF
}

ct_props=(
  "/docProps/core.xml application/vnd.openxmlformats-package.core-properties+xml"
  "/docProps/app.xml $ct_base.extended-properties+xml"
)

word_body() {
  write_part "$1" word/document.xml <<EOF
$xml_decl
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello</w:t></w:r></w:p></w:body></w:document>
EOF
}

# make_docx DIR [props]
make_docx() {
  local extra=()
  [ "${2:-}" = props ] && extra=("${ct_props[@]}")
  content_types "$1" "/word/document.xml $ct_base.wordprocessingml.document.main+xml" "${extra[@]}"
  root_rels "$1" word/document.xml "${2:-}"
  word_body "$1"
  [ "${2:-}" = props ] && doc_props "$1" "Microsoft Office Word" "Quarterly plan"
  return 0
}

make_xlsx() {
  content_types "$1" \
    "/xl/workbook.xml $ct_base.spreadsheetml.sheet.main+xml" \
    "/xl/worksheets/sheet1.xml $ct_base.spreadsheetml.worksheet+xml" "${ct_props[@]}"
  root_rels "$1" xl/workbook.xml props
  write_part "$1" xl/workbook.xml <<EOF
$xml_decl
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="$ns_rel"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>
EOF
  write_part "$1" xl/_rels/workbook.xml.rels <<EOF
$xml_decl
<Relationships xmlns="$ns_pkg_rel"><Relationship Id="rId1" Type="$ns_rel/worksheet" Target="worksheets/sheet1.xml"/></Relationships>
EOF
  write_part "$1" xl/worksheets/sheet1.xml <<EOF
$xml_decl
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Hello</t></is></c></row></sheetData></worksheet>
EOF
  doc_props "$1" "Microsoft Excel" "Quarterly figures"
}

make_pptx() {
  local ns="xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"$ns_rel\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
  local tree='<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>'
  local clr='<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>'
  local pml=$ct_base.presentationml
  content_types "$1" \
    "/ppt/presentation.xml $pml.presentation.main+xml" \
    "/ppt/slideMasters/slideMaster1.xml $pml.slideMaster+xml" \
    "/ppt/slideLayouts/slideLayout1.xml $pml.slideLayout+xml" \
    "/ppt/slides/slide1.xml $pml.slide+xml" \
    "/ppt/theme/theme1.xml $ct_base.theme+xml" "${ct_props[@]}"
  root_rels "$1" ppt/presentation.xml props
  write_part "$1" ppt/presentation.xml <<EOF
$xml_decl
<p:presentation $ns><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>
EOF
  write_part "$1" ppt/_rels/presentation.xml.rels <<EOF
$xml_decl
<Relationships xmlns="$ns_pkg_rel"><Relationship Id="rId1" Type="$ns_rel/slideMaster" Target="slideMasters/slideMaster1.xml"/><Relationship Id="rId2" Type="$ns_rel/slide" Target="slides/slide1.xml"/><Relationship Id="rId3" Type="$ns_rel/theme" Target="theme/theme1.xml"/></Relationships>
EOF
  write_part "$1" ppt/slideMasters/slideMaster1.xml <<EOF
$xml_decl
<p:sldMaster $ns>$tree$clr<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>
EOF
  write_part "$1" ppt/slideMasters/_rels/slideMaster1.xml.rels <<EOF
$xml_decl
<Relationships xmlns="$ns_pkg_rel"><Relationship Id="rId1" Type="$ns_rel/slideLayout" Target="../slideLayouts/slideLayout1.xml"/><Relationship Id="rId2" Type="$ns_rel/theme" Target="../theme/theme1.xml"/></Relationships>
EOF
  write_part "$1" ppt/slideLayouts/slideLayout1.xml <<EOF
$xml_decl
<p:sldLayout $ns>$tree<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>
EOF
  write_part "$1" ppt/slideLayouts/_rels/slideLayout1.xml.rels <<EOF
$xml_decl
<Relationships xmlns="$ns_pkg_rel"><Relationship Id="rId1" Type="$ns_rel/slideMaster" Target="../slideMasters/slideMaster1.xml"/></Relationships>
EOF
  write_part "$1" ppt/slides/slide1.xml <<EOF
$xml_decl
<p:sld $ns>$tree<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>
EOF
  write_part "$1" ppt/slides/_rels/slide1.xml.rels <<EOF
$xml_decl
<Relationships xmlns="$ns_pkg_rel"><Relationship Id="rId1" Type="$ns_rel/slideLayout" Target="../slideLayouts/slideLayout1.xml"/></Relationships>
EOF
  local fill='<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
  local line="<a:ln w=\"9525\">$fill</a:ln>"
  local effect='<a:effectStyle><a:effectLst/></a:effectStyle>'
  local font='<a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/>'
  write_part "$1" ppt/theme/theme1.xml <<EOF
$xml_decl
<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office"><a:themeElements><a:clrScheme name="Office"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2><a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4><a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6><a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme><a:fontScheme name="Office"><a:majorFont>$font</a:majorFont><a:minorFont>$font</a:minorFont></a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst>$fill$fill$fill</a:fillStyleLst><a:lnStyleLst>$line$line$line</a:lnStyleLst><a:effectStyleLst>$effect$effect$effect</a:effectStyleLst><a:bgFillStyleLst>$fill$fill$fill</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>
EOF
  doc_props "$1" "Microsoft Office PowerPoint" "Quarterly review"
}

# zip_dir DIR TARGET: fixed member order and dates, no extra fields, so the
# archive bytes do not depend on when or by whom it was made.
zip_dir() {
  python3 - "$1" <<'PY'
import pathlib, sys, xml.dom.minidom
for part in sorted(pathlib.Path(sys.argv[1]).rglob("*")):
    if part.is_file():
        xml.dom.minidom.parse(str(part))  # every part must be well-formed XML
PY
  find "$1" -exec touch -h -d '2023-06-01 00:00:00' {} +
  local members
  # [Content_Types].xml first, as Office writes it.
  mapfile -t members < <(cd "$1" && find . -type f ! -name '[[]Content_Types].xml' | sed 's|^\./||' | sort)
  rm -f "$2"
  (cd "$1" && zip -X -D -q "$2" '[Content_Types].xml' "${members[@]}")
}

make_docx "$work/docx" props && zip_dir "$work/docx" "$build/doc.docx"
make_xlsx "$work/xlsx" && zip_dir "$work/xlsx" "$build/sheet.xlsx"
make_pptx "$work/pptx" && zip_dir "$work/pptx" "$build/slides.pptx"
# No document properties at all: ExifTool reports only File, System and ZIP
# tags for it. Its entries are stored as Office stores them (dated
# 1980-01-01 00:00, DOS as the host, no extra field), so it shows as clean.
make_docx "$work/clean" && zip_dir "$work/clean" "$work/clean.zip"
python3 - "$work/clean.zip" "$build/clean.docx" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as src, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as out:
    for info in src.infolist():
        entry = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
        entry.create_system = 0
        entry.external_attr = 0
        entry.compress_type = zipfile.ZIP_DEFLATED
        out.writestr(entry, src.read(info.filename))
# Python's zipfile gives every entry a Unix mode; Office leaves the external
# attributes at zero. Each central directory record's field is 4 bytes at 38.
data = bytearray(open(sys.argv[2], "rb").read())
at = data.find(b"PK\x01\x02")
while at != -1:
    data[at + 38:at + 42] = bytes(4)
    at = data.find(b"PK\x01\x02", at + 46)
open(sys.argv[2], "wb").write(bytes(data))
PY

# ---------------------------------------------------------------- videos
# Short MP4 and MOV clips (ffmpeg's test pattern and a tone) with what a phone
# writes, added by ExifTool: place, make, model, software, owner and dates in
# Keys, UserData, ItemList and XMP; a rotated one; one with a timed GPS track;
# a fragmented one and a cut one; and videos.json: what a clean of each must
# remove and keep. Each is built twice and must give the same bytes.
python3 scripts/make-video-fixtures.py --out "$build" --work "$work/videos" \
  --exiftool "$EXIFTOOL" --ffmpeg "$(command -v ffmpeg)" --ffprobe "$(command -v ffprobe)"

# ---------------------------------------------------------------- documents
# Office and OpenDocument files holding what a clean must find (comments and
# replies, tracked changes by two people, people's account ids, editing-session
# ids, a template path, printers, custom properties, thumbnails, a photo with
# GPS, version histories, a deck with the videos above inside), hostile and
# broken ones, and documents.json: what a clean of each must remove, keep and
# leave byte for byte. LibreOffice makes the OpenDocument ones and reads every
# one back before they are kept.
python3 scripts/make-document-fixtures.py --out "$build" --work "$work/documents" \
  --videos "$build" --convert "$CONVERT" --exiftool "$EXIFTOOL"

# ---------------------------------------------------------------- broken and plain files
# Bytes no format recognises, from a fixed starting value so they never change.
python3 - "$build/corrupt.jpg" <<'PY'
import hashlib, sys
data = b"".join(hashlib.sha256(b"corrupt-fixture-%d" % i).digest() for i in range(8))
open(sys.argv[1], "wb").write(data)
PY
: >"$build/empty.jpg"
# SOI and the JFIF segment of a real JPEG, cut off just after the next marker.
head -c 22 "$work/plain.jpg" >"$build/truncated.jpg"
printf 'Meeting notes\nNothing to see here.\n' >"$build/notes.txt"

# ---------------------------------------------------------------- read only in part
# Damaged files that still hold a name in their bytes, which ExifTool reads
# only up to the damage.
# A JPEG with an Artist, cut off inside its EXIF segment just after the name:
# ExifTool reads the JFIF header and warns, without the name.
cp "$work/plain.jpg" "$work/artist.jpg"
tag '-EXIF:Artist=Alice Secret' "$work/artist.jpg"
python3 - "$work/artist.jpg" "$build/cut-artist.jpg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
name = b"Alice Secret\0"
open(sys.argv[2], "wb").write(data[:data.index(name) + len(name)])
PY

# A PDF with an Info dictionary naming its author, written three ways: with a
# startxref that points three bytes past its xref table, locked with a user
# password (the Info strings are RC4-encrypted; a fixed ID keeps the bytes),
# and that locked file after two blank lines, which ExifTool notes first as a
# minor warning, so that the password warning comes second.
python3 - "$work/author.pdf" "$build/broken-xref.pdf" <<'PY'
import sys

objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>",
    b"<< /Title (Board minutes) /Author (Alice Secret) /Creator (WordWriter 3.0) >>",
]


def pdf(xref_shift):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref + xref_shift)
    return bytes(out)


open(sys.argv[1], "wb").write(pdf(0))
open(sys.argv[2], "wb").write(pdf(3))
PY
qpdf --static-id --allow-weak-crypto --encrypt secret owner 128 --use-aes=n -- "$work/author.pdf" "$build/locked.pdf"
{ printf '\n\n'; cat "$build/locked.pdf"; } >"$build/padded-locked.pdf"

# A harmless warning: a PNG whose text chunk (a title) comes after the image data.
"$CONVERT" -size 48x48 gradient:gray80-gray20 -depth 8 -strip "PNG24:$work/late-src.png"
python3 - "$work/late-src.png" "$build/late-text.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
end = data.rindex(b"IEND") - 4
text = b"Title\0Sunset"
chunk = struct.pack(">I", len(text)) + b"tEXt" + text + struct.pack(">I", zlib.crc32(b"tEXt" + text))
open(sys.argv[2], "wb").write(data[:end] + chunk + data[end:])
PY

fixtures=(photo.jpg photo.png photo.tif photo.webp photo.heic doc.pdf
  doc.docx sheet.xlsx slides.pptx clean.docx other-only.png
  corrupt.jpg truncated.jpg empty.jpg notes.txt makernotes.jpg encrypted.pdf srgb.icc
  portrait.jpg portrait.png portrait.tif portrait.webp portrait.heic)
fixtures+=(srgb.jpg place.jpg big-number.png text.pdf dates.jpg dates.png)
fixtures+=(cut-artist.jpg broken-xref.pdf locked.pdf padded-locked.pdf late-text.png)
fixtures+=(report.docx budget.xlsx deck.pptx movie.pptx notes.odt figures.ods talk.odp)
fixtures+=(bomb.docx entities.docx damaged.docx locked.docx locked.odt)
videos=(clip.mp4 clip.mov rotated.mp4 track.mp4 fragmented.mp4 damaged.mp4)
for f in "${fixtures[@]}" documents.json "${videos[@]}" videos.json; do
  [ -f "$build/$f" ] || die "not built: $f"
  mv -f "$build/$f" "$out/$f"
done

# ---------------------------------------------------------------- checks
check="$work/check"
mkdir -p "$check"

for f in photo.jpg photo.png photo.tif photo.webp photo.heic other-only.png; do
  # ImageMagick 6.9.11 warns "CorruptImageProfile ... (XMP)" for any XMP in a
  # WebP file; the image itself is read, so only the exit code and size count.
  size=$("$IDENTIFY" -format '%wx%h' "$out/$f" 2>/dev/null) || die "identify cannot read $f"
  [ "$size" = 48x48 ] || die "$f: unexpected image size $size"
done

for f in photo.jpg photo.png photo.tif photo.webp photo.heic doc.pdf; do
  ext=${f##*.}
  rm -f "$check/all.$ext"
  if ! msg=$("$EXIFTOOL" -all= -o "$check/all.$ext" "$out/$f" 2>&1); then
    # ExifTool 12.57 refuses "-o NAME.webp" ("Can't write RIFF files") although
    # it writes WebP in place and into a folder: check the folder form then.
    [ "$ext" = webp ] || die "exiftool -all= -o failed for $f: $msg"
    mkdir -p "$check/dir"
    "$EXIFTOOL" -q -q -all= -o "$check/dir/" "$out/$f" || die "exiftool -all= failed for $f"
  fi
done

for f in srgb.jpg place.jpg big-number.png dates.jpg dates.png; do
  size=$("$IDENTIFY" -format '%wx%h' "$out/$f" 2>/dev/null) || die "identify cannot read $f"
  [ "$size" = 48x48 ] || die "$f: unexpected image size $size"
  rm -f "$check/all-$f"
  "$EXIFTOOL" -q -q -all= -o "$check/all-$f" "$out/$f" || die "exiftool -all= -o failed for $f"
done

for f in doc.docx sheet.xlsx slides.pptx; do
  cp "$out/$f" "$check/$f"
  if msg=$("$EXIFTOOL" -all= "$check/$f" 2>&1); then
    die "exiftool wrote $f, but Office files must be read-only"
  fi
  ext=${f##*.}
  case $msg in
    *"Writing of ${ext^^} files is not yet supported"*) ;;
    *) die "unexpected refusal for $f: $msg" ;;
  esac
done

qpdf --check "$out/doc.pdf" >/dev/null || die "qpdf finds doc.pdf broken"
qpdf --check "$out/encrypted.pdf" >/dev/null || die "qpdf finds encrypted.pdf broken"
[ -f /usr/share/color/icc/sRGB.icc ] || die "missing sRGB.icc (package icc-profiles-free)"

# ---------------------------------------------------------------- README
python3 - "$out" "$EXIFTOOL" "${fixtures[@]}" <<'PY'
import decimal, json, os, subprocess, sys

out, exiftool, names = sys.argv[1], sys.argv[2], sys.argv[3:]

SUPPORTED = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".heic", ".heif",
             ".pdf", ".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp"}
# ExifTool only reads the Office and OpenDocument files; Nimbrel cleans them itself.
WRITABLE = SUPPORTED
ORDER = ["gps", "author", "camera", "software", "company", "comments", "timestamps", "other"]
SUPPORTED_TYPES = {"JPEG", "MPO", "PNG", "TIFF", "WEBP", "Extended WEBP", "HEIC", "HEIF", "PDF",
                   "DOCX", "XLSX", "PPTX", "ODT", "ODS", "ODP"}
# (category, keywords, fragments, prefixes, not_fragments)
RULES = [
    ("gps", {"city", "sub-location", "sublocation", "province-state", "state", "country",
             "country-primarylocationname", "country-primarylocationcode", "countrycode",
             "location", "hometowncity", "destinationcity"}, ["gps"],
     ["locationcreated", "locationshown"], []),
    ("author", {"author", "creator", "by-line", "artist", "xpauthor", "ownername", "rights",
                "credit", "lastmodifiedby", "copyright", "copyrightnotice"}, [], [], []),
    ("camera", {"make", "model", "serialnumber", "lensmodel", "lensserialnumber", "lensmake",
                "bodyserialnumber", "internalserialnumber", "cameraserialnumber"}, [], [], []),
    ("software", {"applicationversion"}, ["software", "creatortool", "producer", "xmptoolkit"], [], []),
    ("company", {"company", "manager"}, [], [], []),
    ("comments", {"subject", "keywords", "xpsubject", "xpkeywords"},
     ["comment", "description", "caption"], [], []),
    # Every date and time; an exposure or self-timer setting only sounds like one.
    ("timestamps", set(), ["date", "time"], [], ["exposuretime", "selftimer"]),
]

DESCRIPTIONS = {
    "photo.jpg": "JPEG with a tag of every category: EXIF (IFD0, ExifIFD, GPS), IPTC, XMP and a JPEG comment.",
    "photo.png": "PNG with text chunks (Author, Software, Comment, Description, Title, CreationTime), an eXIf chunk with GPS, and XMP.",
    "photo.tif": "Deflate-compressed TIFF with IFD0 tags, a GPS IFD and XMP.",
    "photo.webp": "Lossy WebP (VP8X) with EXIF and XMP chunks.",
    "photo.heic": "HEIC made by heif-enc (x265), with EXIF and XMP items.",
    "doc.pdf": "Hand-written one-page PDF 1.4 with an Info dictionary and an XMP packet carrying GPS.",
    "doc.docx": "Word document built from hand-written XML, with docProps/core.xml and docProps/app.xml.",
    "sheet.xlsx": "Excel workbook (one sheet) with the same document properties.",
    "slides.pptx": "PowerPoint presentation (master, layout, theme, one slide) with the same document properties.",
    "clean.docx": "Word document without docProps: ExifTool reports only dropped groups (File, System, ZIP, ExifTool).",
    "other-only.png": "PNG without text chunks: every kept tag classifies as other.",
    "corrupt.jpg": "256 bytes that no format recognises, named .jpg.",
    "truncated.jpg": "The first 22 bytes of a JPEG (start of image and JFIF segment): ExifTool gives only a Warning.",
    "empty.jpg": "Zero bytes.",
    "notes.txt": "A two-line text file; its extension is not supported, so it is never inspected.",
    "makernotes.jpg": "JPEG with hand-written EXIF: Canon maker notes (OwnerName, SerialNumber) and Make/Model in IFD1 as well as IFD0.",
    "encrypted.pdf": "doc.pdf encrypted by qpdf (128-bit RC4, empty user password, fixed ID).",
    "srgb.icc": "The sRGB colour profile of Debian's icc-profiles-free.",
    "portrait.jpg": "48x32 JPEG with the sRGB profile, Orientation 6 (Rotate 90 CW) and an XMP creator.",
    "portrait.png": "48x32 PNG with the sRGB profile (iCCP), Orientation 6 (eXIf) and an XMP creator.",
    "portrait.tif": "48x32 TIFF with the sRGB profile, Orientation 6 and an XMP creator.",
    "portrait.webp": "48x32 WebP with the sRGB profile (ICCP chunk), Orientation 6 and an XMP creator.",
    "portrait.heic": "48x32 HEIC with the sRGB profile (colr box), Orientation 6 and an XMP creator.",
    "srgb.jpg": "JPEG whose only metadata besides its JFIF header is a hand-written sRGB ICC profile.",
    "place.jpg": "The same JPEG and profile with IPTC and XMP place names (City, Sub-location, "
                 "Province-State, Country..., LocationCreated/LocationShown) and a copyright line.",
    "big-number.png": "PNG with GPS, an Author and the title 1e999, which ExifTool prints as a bare "
                      "JSON number out of a double's range (also in the XMP subject list).",
    "text.pdf": "A one-line text file named .pdf: ExifTool reads it as TXT.",
    "dates.jpg": "JPEG with a date in every place: EXIF (with sub-seconds and time zones), IPTC, XMP, a GPS "
                 "fix with its own date and time, and another program's XMP toolkit.",
    "dates.png": "PNG with a tIME chunk, a CreationTime text chunk and XMP without a toolkit.",
    "cut-artist.jpg": "A JPEG with the EXIF Artist Alice Secret, cut off inside its EXIF segment just after "
                      "the name: ExifTool reads only the JFIF header and warns.",
    "broken-xref.pdf": "A PDF whose Info dictionary names the author Alice Secret, with a startxref three "
                       "bytes past its xref table: ExifTool reads none of the Info dictionary.",
    "locked.pdf": "The PDF of broken-xref.pdf, whole, locked by qpdf with a user password (128-bit RC4, "
                  "fixed ID): its Info strings are encrypted and ExifTool cannot read them.",
    "padded-locked.pdf": "locked.pdf after two blank lines: ExifTool's first warning is a minor one about "
                         "the header, and the JSON shows only that one.",
    "late-text.png": "A PNG whose tEXt Title comes after the image data: ExifTool reads it with a minor warning.",
    "report.docx": "Word report written by hand: a comment with a reply (comments, commentsExtended, commentsIds, "
                   "commentsExtensible), people.xml with account ids, an insertion, a deletion, a move and a "
                   "formatting change by two people and a deleted paragraph mark, rsids and paragraph ids, a "
                   "template in the user's folder, document variables, a printer settings part, custom "
                   "properties, a thumbnail and a photo with GPS, camera, author and dates.",
    "budget.xlsx": "Excel workbook written by hand: a note and a threaded comment with its reply and persons, the "
                   "file's folder (absPath), a sharing user name, revision ids, a data connection with a user and "
                   "password, a printer settings part, a custom property; zipped with Unix extra fields.",
    "deck.pptx": "PowerPoint deck written by hand: an older comment with its author's account id, a newer comment "
                 "with its author list, slide creation ids.",
    "movie.pptx": "PowerPoint deck written by hand with clip.mp4 and track.mp4 inside as PowerPoint embeds "
                  "videos (ppt/media/media1.mp4 and media2.mp4: a media and a video relationship from the slide, "
                  "a poster picture): the phone's place, make, owner and dates, and a timed GPS track.",
    "notes.odt": "LibreOffice text from flat XML: an annotation with initials, a tracked deletion and insertion by "
                 "two people, rsids, a printer, a template in the user's folder, user-defined fields, a thumbnail "
                 "and a version history (VersionList.xml, Versions/Version1).",
    "figures.ods": "LibreOffice spreadsheet from flat XML: a cell note, a tracked cell change, a printer, "
                   "user-defined fields, a thumbnail and a version history.",
    "talk.odp": "LibreOffice presentation from flat XML: a slide comment with initials, a printer, user-defined "
                "fields, a thumbnail and a version history.",
    "bomb.docx": "A Word file with one more entry of 200 MiB of zeros, deflated to 200 KiB.",
    "entities.docx": "A Word file whose document declares entities in a DOCTYPE and uses them.",
    "damaged.docx": "A Word file cut off in its second entry, without a central directory.",
    "locked.docx": "A Word file encrypted with a password as Office does (an OLE2 container, AES-256).",
    "locked.odt": "An ODT encrypted with a password as LibreOffice does (encryption data in its manifest).",
}


def classify(group, tag):
    if group.startswith("ICC"):
        return "other", False, False
    t = tag.lower()
    for category, keywords, fragments, prefixes, not_fragments in RULES:
        if (t in keywords or any(f in t for f in fragments) or any(t.startswith(p) for p in prefixes)) \
                and not any(f in t for f in not_fragments):
            return category, True, True
    return "other", False, False


def out_of_range(token):
    # Overflows a double, or reads as a zero it is not: kept as printed.
    f = float(token)
    mantissa = token.lower().split("e")[0]
    return f in (float("inf"), float("-inf")) or (f == 0 and any(c in "123456789" for c in mantissa))


def number_text(token):
    if out_of_range(token):
        return str(token)
    # Plain decimal, shortest digits that read back as the same double.
    d = decimal.Decimal(repr(float(token)))
    text = format(d, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def js_number(token):
    if out_of_range(token):
        return str(token)
    f = float(token)
    if f == int(f) and abs(f) < 1e21:
        return str(int(f))
    r = repr(f)
    if "e" in r:
        m, e = r.split("e")
        return m + "e" + ("+" if int(e) > 0 else "-") + str(abs(int(e)))
    return r


class Num(str):
    pass


def compact(value):
    if isinstance(value, Num):
        return js_number(value)
    if isinstance(value, list):
        return "[" + ",".join(compact(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ",".join(compact(k) + ":" + compact(value[k])
                              for k in sorted(value, key=lambda k: k.encode())) + "}"
    if value is None or isinstance(value, bool):
        return json.dumps(value)
    text = json.dumps(value, ensure_ascii=False)
    for c, esc in (("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026"),
                   ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(c, esc)
    return text


def stringify(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, Num):
        return number_text(value)
    if isinstance(value, (list, dict)):
        return compact(value)
    return value


def cell(text):
    return "`" + text.replace("|", "\\|") + "`" if text else ""


def run(name):
    p = subprocess.run([exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8", name],
                       cwd=out, capture_output=True)
    doc = json.loads(p.stdout, parse_float=Num, parse_int=Num) if p.stdout.strip() else None
    return p.returncode, p.stderr.decode().strip(), doc


def warnings_of(name):
    """Every ExifTool:Warning in ExifTool's order: its JSON keeps only the first
    under that key, the others come as ExifTool:Copy1:Warning, ... with -G1:4."""
    p = subprocess.run([exiftool, "-json", "-a", "-G1:4", "-Warning", "-charset", "filename=utf8", name],
                       cwd=out, capture_output=True)
    obj = json.loads(p.stdout)[0] if p.stdout.strip() else {}
    found = []
    for key, value in obj.items():
        if key == "ExifTool:Warning":
            found.append((0, value))
        elif key.startswith("ExifTool:Copy") and key.endswith(":Warning"):
            found.append((int(key[len("ExifTool:Copy"):-len(":Warning")]), value))
    return [value for _, value in sorted(found)]


# Words of the warnings after which ExifTool has read a file only in part
# (the app's own rule, written down here for the tables below); "[minor]"
# warnings never count.
PARTIAL = ["error", "truncated", "corrupt", "xref", "not found", "password", "crypt", "install ",
           "unsupported", "not supported", "invalid", "malformed"]


def partial_warning(warnings):
    for text in warnings:
        low = text.lower()
        if not low.startswith("[minor]") and any(word in low for word in PARTIAL):
            return text
    return ""


# How Nimbrel words a failed run (src/exiftool/plain_message.cpp), for the
# reasons these fixtures give.
PLAIN_MEANINGS = [("file is empty", "The file is empty"),
                  ("file format error", "The file is damaged or is not the type its name says"),
                  ("unknown file type", "ExifTool cannot read this type of file")]


def plain_failure(reason, code):
    if not reason:
        return f"ExifTool could not process the file (it exited with code {code})."
    meaning = next((m for says, m in PLAIN_MEANINGS if says in reason.lower()), "ExifTool could not process the file")
    return f"{meaning} (ExifTool: {reason})."


def analyse(name):
    ext = os.path.splitext(name)[1].lower()
    code, stderr, doc = run(name)
    obj = doc[0] if doc else {}
    kept, dropped, warning, error = [], [], "", ""
    for key in sorted(obj, key=lambda k: k.encode()):
        group, _, tag = key.rpartition(":") if ":" in key else ("", "", key)
        if key == "SourceFile":
            continue
        if group == "ExifTool":
            if tag == "Warning":
                warning = stringify(obj[key])
            elif tag == "Error":
                error = stringify(obj[key])
            dropped.append(key)
        elif key == "File:Comment":
            kept.append((key, tag, stringify(obj[key])) + classify(group, tag))
        elif group in ("File", "System", "ZIP", ""):
            dropped.append(key)
        else:
            kept.append((key, tag, stringify(obj[key])) + classify(group, tag))
    filetype = stringify(obj.get("File:FileType", "")) if obj else ""
    warnings = warnings_of(name) if warning else []
    partial = partial_warning(warnings)
    if ext not in SUPPORTED:
        status, message = "unsupported", ""
    elif code != 0:
        reason = stderr or error.strip()
        status, message = "error", plain_failure(reason, code)
    elif error:
        status, message = "error", error
    elif filetype and filetype not in SUPPORTED_TYPES:
        status, message = "error", f"unsupported content: ExifTool reads this file as {filetype}"
    elif partial:
        status, message = "sensitive_metadata_found", "ExifTool could not read all of this file: " + partial
    elif any(k[4] for k in kept):
        status, message = "sensitive_metadata_found", ""
    elif kept:
        status, message = "metadata_found", ""
    else:
        status, message = "clean", ""
    sensitive = [c for c in ORDER if any(k[3] == c and k[4] for k in kept)]
    return dict(name=name, ext=ext, code=code, stderr=stderr, obj=obj, kept=kept, dropped=dropped,
                warning=warning, warnings=warnings, error=error, status=status, message=message, sensitive=sensitive,
                size=os.path.getsize(os.path.join(out, name)), filetype=filetype)


results = [analyse(n) for n in names]
by_name = {r["name"]: r for r in results}

# The properties the tests rely on: fail here rather than commit a wrong fixture.
def expect(cond, what):
    if not cond:
        sys.exit("make-fixtures: check failed: " + what)

for name in ("photo.jpg", "photo.png", "photo.tif", "photo.webp", "photo.heic", "doc.pdf"):
    r = by_name[name]
    expect(r["status"] == "sensitive_metadata_found" and not r["warning"], name + " reads cleanly")
    for c in ("author", "software", "comments", "timestamps", "gps"):
        expect(c in r["sensitive"], f"{name} carries {c}")
    keys = {k[0] for k in r["kept"]}
    for k in ("XMP-xmp:CreateDate", "XMP-xmp:ModifyDate", "XMP-xmp:MetadataDate"):
        expect(k in keys, f"{name} carries {k}")
jpg = {k[0] for k in by_name["photo.jpg"]["kept"]}
for k in ("GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSAltitude", "GPS:GPSDateStamp",
          "IFD0:Artist", "XMP-dc:Creator", "IFD0:XPAuthor", "IPTC:By-line", "XMP-dc:Rights",
          "IFD0:Make", "IFD0:Model", "ExifIFD:SerialNumber", "ExifIFD:LensModel",
          "IFD0:Software", "XMP-xmp:CreatorTool", "XMP-xmpMM:Manager",
          "ExifIFD:UserComment", "IFD0:ImageDescription", "XMP-dc:Description",
          "XMP-dc:Subject", "IPTC:Keywords", "ExifIFD:DateTimeOriginal",
          "ExifIFD:CreateDate", "IFD0:ModifyDate"):
    expect(k in jpg, "photo.jpg carries " + k)
expect(sorted(by_name["photo.jpg"]["sensitive"]) == sorted(ORDER[:-1]), "photo.jpg has every category")
expect(("File:Comment", "Comment", "Shot by Jane", "comments", True, True) in by_name["photo.jpg"]["kept"],
       "photo.jpg shows its JPEG comment")
for name, kind in (("doc.docx", "DOCX"), ("sheet.xlsx", "XLSX"), ("slides.pptx", "PPTX"),
                   ("clean.docx", "DOCX")):
    expect(by_name[name]["filetype"] == kind, f"{name} reads as {kind}")
for name, kind in (("report.docx", "DOCX"), ("budget.xlsx", "XLSX"), ("deck.pptx", "PPTX"), ("movie.pptx", "PPTX"),
                   ("notes.odt", "ODT"), ("figures.ods", "ODS"), ("talk.odp", "ODP"), ("bomb.docx", "DOCX"),
                   ("entities.docx", "DOCX"), ("locked.docx", "DOCX"), ("locked.odt", "ODT")):
    expect(by_name[name]["filetype"] == kind, f"{name} reads as {kind}")
for name in ("locked.docx", "locked.odt"):
    expect(not by_name[name]["kept"], f"ExifTool reads nothing in {name}")
expect(by_name["damaged.docx"]["filetype"] == "ZIP" and by_name["damaged.docx"]["warning"] ==
       "Format error reading ZIP file", "damaged.docx reads as a damaged ZIP")
for name in ("doc.docx", "sheet.xlsx", "slides.pptx"):
    keys = {k[0] for k in by_name[name]["kept"]}
    for k in ("XMP-dc:Creator", "XML:LastModifiedBy", "XMP-dc:Title", "XMP-dc:Subject",
              "XML:Keywords", "XMP-dc:Description", "XML:CreateDate", "XML:ModifyDate",
              "XML:Application", "XML:AppVersion", "XML:Company", "XML:Manager"):
        expect(k in keys, f"{name} carries {k}")
expect(by_name["clean.docx"]["status"] == "clean", "clean.docx is clean")
expect(by_name["other-only.png"]["status"] == "metadata_found", "other-only.png has only other tags")
expect(by_name["corrupt.jpg"]["error"] == "File format error", "corrupt.jpg gives File format error")
expect(by_name["empty.jpg"]["error"] == "File is empty", "empty.jpg gives File is empty")
expect(not by_name["truncated.jpg"]["kept"] and by_name["truncated.jpg"]["warning"] == "JPEG format error",
       "truncated.jpg gives only a warning")
for name, warnings in (("cut-artist.jpg", ["JPEG format error"]),
                       ("broken-xref.pdf", ["Invalid xref table"]),
                       ("locked.pdf", ["Document is password protected (use Password option)"]),
                       ("padded-locked.pdf", ["[minor] PDF header is not at start of file",
                                              "Document is password protected (use Password option)"]),
                       ("late-text.png", ["[minor] Text/EXIF chunk(s) found after PNG IDAT "
                                          "(may be ignored by some readers)"])):
    r = by_name[name]
    expect(r["code"] == 0 and r["warnings"] == warnings, f"{name} warns {warnings}")
    expect(not r["sensitive"], f"{name} shows no sensitive tag")
for name in ("cut-artist.jpg", "broken-xref.pdf"):
    expect(b"Alice Secret" in open(os.path.join(out, name), "rb").read(), f"{name} holds the name")
expect(("PNG:Title", "Title", "Sunset", "other", False, False) in by_name["late-text.png"]["kept"],
       "late-text.png shows its late title")
expect(by_name["notes.txt"]["filetype"] == "TXT", "notes.txt reads as TXT")
for f in ("jpg", "png", "tif", "webp", "heic"):
    keys = {k[0] for k in by_name["portrait." + f]["kept"]}
    expect("IFD0:Orientation" in keys and "ICC_Profile:ProfileDescription" in keys,
           f"portrait.{f} carries an orientation and a colour profile")
mk = {k[0] for k in by_name["makernotes.jpg"]["kept"]}
for k in ("Canon:OwnerName", "Canon:SerialNumber", "IFD1:Make", "IFD0:Make"):
    expect(k in mk, "makernotes.jpg carries " + k)
srgb = by_name["srgb.jpg"]
expect(srgb["status"] == "metadata_found" and not srgb["warning"], "srgb.jpg has only harmless tags")
expect({"ICC_Profile:ProfileDescription", "ICC-header:ProfileDateTime"} <= {k[0] for k in srgb["kept"]},
       "srgb.jpg carries the profile's description and date")
place = {k[0]: k for k in by_name["place.jpg"]["kept"]}
for k in ("IPTC:City", "IPTC:Sub-location", "IPTC:Province-State", "IPTC:Country-PrimaryLocationName",
          "IPTC:Country-PrimaryLocationCode", "XMP-photoshop:City", "XMP-photoshop:State",
          "XMP-photoshop:Country", "XMP-iptcCore:Location", "XMP-iptcCore:CountryCode",
          "XMP-iptcExt:LocationCreatedCity", "XMP-iptcExt:LocationCreatedSublocation",
          "XMP-iptcExt:LocationShownCity", "XMP-iptcExt:LocationShownCountryName"):
    expect(k in place and place[k][3] == "gps" and place[k][5], f"place.jpg carries {k} as removable gps")
for k in ("IFD0:Copyright", "IPTC:CopyrightNotice"):
    expect(k in place and place[k][3] == "author", f"place.jpg carries {k} as author")
expect("ICC_Profile:ProfileDescription" in place, "place.jpg keeps the profile")
big = by_name["big-number.png"]
expect(("PNG:Title", "Title", "1e999", "other", False, False) in big["kept"], "big-number.png reads 1e999 as text")
expect(("XMP-dc:Subject", "Subject", '[1e999,"paris"]', "comments", True, True) in big["kept"],
       "big-number.png keeps 1e999 bare in a list")
expect({"gps", "author"} <= set(big["sensitive"]), "big-number.png carries gps and author")
expect(by_name["text.pdf"]["filetype"] == "TXT" and by_name["text.pdf"]["status"] == "error",
       "text.pdf reads as TXT")

L = []
w = L.append
w("# Test fixtures")
w("")
w("Generated by `scripts/make-fixtures.sh`, README included: change the script and run it again "
  "instead of editing these files. The script also checks every file (ImageMagick reads the images, "
  "`exiftool -all= -o` writes the writable formats, ExifTool refuses to write the Office files, "
  "LibreOffice opens every document and gives the text promised) and "
  "fails if a fixture loses the property its tests rely on.")
w("")
w("`documents.json` holds what a clean of each Office and OpenDocument file must do: its visible text "
  "(tracked changes accepted, comments left out, as LibreOffice's text export gives it), every secret "
  "by the category whose clean removes it, the parts each category removes, and for every part the "
  "categories that may change it. `scripts/make-document-fixtures.py` writes it with those files.")
w("")
w("`videos.json` holds what a clean of each MP4 and MOV file must do: every secret by the category "
  "whose clean removes it (ExifTool's group and tag as read with `-G1`, and the value written; header "
  "dates are read in groups `Track1`, `Track2`...), the timed tracks with their fixes (read with "
  "`exiftool -ee`), and what playback needs kept: streams, codecs, size, rotation (ffprobe's display "
  "matrix angle; `matrix` is ExifTool's `-n` MatrixStructure), duration. It also says whether "
  "ExifTool writes the file. `scripts/make-video-fixtures.py` writes it with those files; the "
  "video files are not in the tables below.")
w("")
w("Read with Debian's ExifTool 12.57 (`/usr/bin/exiftool`) and Perl's Archive::Zip "
  "(package `libarchive-zip-perl`, which ExifTool needs to see inside DOCX/XLSX/PPTX):")
w("")
w("    exiftool -json -G1 -a -charset filename=utf8 NAME")
w("")
w("Reading the tables:")
w("")
w("- *Kept* keys are what remains after dropping `SourceFile`, every `File:` key but `File:Comment`, "
  "every `System:`, `ZIP:` and `ExifTool:` key and keys without a group; `ExifTool:Warning`, "
  "`ExifTool:Error` and `File:FileType` are carried separately. Keys are in byte order of the whole key.")
w("- *Value* is the value as text: strings as they are, numbers in plain decimal with the fewest "
  "digits (`16.0000` gives `16`), arrays as compact JSON; a number out of a double's range stays as "
  "printed (`1e999`).")
w("- *Category*: entries of groups beginning with `ICC` are other; otherwise the tag name decides "
  "(first matching rule of gps, author, camera, software, company, comments, timestamps; else "
  "other; a name with exposuretime or selftimer is no timestamp). Every category but other is "
  "sensitive, and every sensitive tag is removable.")
w("- *Status* is the inspection result. An ExifTool run that exits non-zero is an error whose "
  "message is the exit code followed by standard error, or when that is empty by the JSON's "
  "`ExifTool:Error`. A `File:FileType` outside the supported formats is an error too. A warning "
  "that says ExifTool read the file only in part makes it sensitive, with that warning as its message.")
w("")
w("## Summary")
w("")
w("| File | Bytes | File:FileType | exiftool exit | Status | Sensitive categories |")
w("|---|---|---|---|---|---|")
for r in results:
    w(f"| `{r['name']}` | {r['size']} | {r['filetype'] or '-'} | {r['code']} | {r['status']}"
      + (f" ({r['message']})" if r['message'] else "") + f" | {', '.join(r['sensitive']) or '-'} |")
w("")
w("## Facts these files show")
w("")
for fact in [
    "A JPEG comment (COM segment) is reported as `File:Comment`, the one File key kept: it is user "
    "text, classified as comments, and `-comment=` removes it (`photo.jpg`).",
    "No JPEG, PNG, TIFF, WebP, HEIC or PDF can be clean: ExifTool always adds `Composite:ImageSize`/"
    "`Composite:Megapixels` for images and `PDF:PDFVersion`/`PDF:Linearized`/`PDF:PageCount` for PDFs. "
    "An Office file without document properties (`clean.docx`) is clean.",
    "A JPEG cut off in its headers (`truncated.jpg`) reads with exit code 0, only "
    "`ExifTool:Warning: JPEG format error` and File keys; without its warning it would pass for clean. "
    "Cut inside its EXIF (`cut-artist.jpg`), its Artist is in the bytes but not in the output.",
    "ExifTool's JSON holds one `ExifTool:Warning`, the first, even with `-a`: `padded-locked.pdf` shows "
    "only `[minor] PDF header is not at start of file`; `-G1:4 -Warning` lists the password warning "
    "that follows it as `ExifTool:Copy1:Warning`.",
    "A PDF locked with a user password (`locked.pdf`) reads with exit code 0, `PDF:Encryption` and the "
    "warning `Document is password protected (use Password option)`; one with an empty user password "
    "(`encrypted.pdf`) reads whole.",
    "`empty.jpg` and `corrupt.jpg` put `ExifTool:Error` in their JSON, exit with code 1 and print "
    "nothing on standard error: the recorded error is the exit code message with that reason.",
    "A text file named `.pdf` (`text.pdf`) reads with exit code 0 and only File keys, `File:FileType` "
    "TXT: it is an error row, not a clean file.",
    "An ICC profile (`srgb.jpg`) brings `ICC_Profile:ProfileDescription` and "
    "`ICC-header:ProfileDateTime`; as ICC entries they are other, so the photo has metadata but "
    "nothing sensitive.",
    "IPTC and XMP place names (`place.jpg`) are gps. `-city=` alone removes both `IPTC:City` and "
    "`XMP-photoshop:City`; the XMP LocationCreated/LocationShown structures are reported flattened "
    "(`XMP-iptcExt:LocationCreatedCity`) and go with the structure, `-xmp:locationcreated=`: the same "
    "bytes as the wildcard `-xmp:locationcreated*=`, at a twentieth of ExifTool's cost per command.",
    "ExifTool prints a text value that looks like a number bare: the PNG title `1e999` of "
    "`big-number.png` reaches the JSON as `1e999`, beyond a double.",
    "`PDF:Creator` (the creating program) classifies as author through the keyword creator; "
    "`XML:Application` and `XML:AppVersion` of Office files are other; `XMP-dc:Title` is other.",
    "Every date and time is a removable timestamp (`IFD0:ModifyDate`, `ExifIFD:OffsetTimeOriginal`, "
    "`IPTC:TimeCreated`, `PNG:CreationTime`, `PDF:CreateDate`, `XML:CreateDate`, ...): `-time:all=` "
    "reaches them, the GPS fix's own date and time included (`dates.jpg`).",
    "`Composite:GPS*` tags are gps and disappear with the tags they are computed from.",
    "`-gps:all=` removes the GPS group only: XMP GPS (`XMP-exif:GPSLatitude` in `doc.pdf`) stays.",
    "`-all=` on a TIFF keeps IFD0 (`Warning: [minor] Can't delete IFD0 from TIFF`): Artist, Make, "
    "Model, Software, ImageDescription and ModifyDate of `photo.tif` survive it; single-tag "
    "removals such as `-artist=` do delete them.",
    "ExifTool 12.57 refuses `-o NAME.webp` (stderr `Can't write RIFF files`, exit 1, nothing "
    "written) although it writes WebP in place, into a folder (`-o DIR/`) or with `-o NAME.%e`.",
    "`-all=` on the PDF exits 0 with `Warning: [minor] ExifTool PDF edits are reversible. Deleted "
    "tags may be recovered!`.",
    "ImageMagick 6.9.11 prints `CorruptImageProfile ... (XMP)` on standard error for any WebP with "
    "XMP, yet reads the image and exits 0 (`identify -format '%#' photo.webp`). It reads HEIC too.",
    "ExifTool names an encrypted Word file (`locked.docx`, an OLE2 container) DOCX by its extension and "
    "reads nothing in it; it reads an encrypted ODT (`locked.odt`) as ODT with nothing either. A ZIP cut "
    "short (`damaged.docx`) reads as ZIP with `Format error reading ZIP file`.",
    "Without Archive::Zip, ExifTool reads every Office fixture as `File:FileType` ZIP with "
    "`ExifTool:Warning: Install Archive::Zip to decode compressed ZIP information` and no "
    "document property, so all of them would show as clean.",
]:
    w("- " + fact)
w("")
w("## Files")
for r in results:
    w("")
    w(f"### {r['name']}")
    w("")
    w(DESCRIPTIONS[r["name"]])
    w("")
    ext_note = ("supported, writable" if r["ext"] in WRITABLE else
                "supported, read-only" if r["ext"] in SUPPORTED else "not supported")
    w(f"- Extension `{r['ext']}`: {ext_note}. Size {r['size']} bytes. "
      f"ExifTool exit code {r['code']}" + (f", stderr `{r['stderr']}`" if r["stderr"] else ", empty stderr") + ".")
    if r["warning"]:
        w(f"- `ExifTool:Warning`: `{r['warning']}`")
    for number, text in enumerate(r["warnings"][1:], 1):
        w(f"- `ExifTool:Copy{number}:Warning` (read with `-G1:4`): `{text}`")
    if r["error"]:
        w(f"- `ExifTool:Error`: `{r['error']}`")
    w(f"- Status: {r['status']}" + (f" (`{r['message']}`)" if r["message"] else "")
      + f". Sensitive: {', '.join(r['sensitive']) or 'none'}.")
    w(f"- Dropped keys ({len(r['dropped'])}): " + ", ".join(f"`{k}`" for k in r["dropped"]) + ".")
    if r["kept"]:
        w("")
        w(f"| Kept key ({len(r['kept'])}) | Value | Category | Removable |")
        w("|---|---|---|---|")
        for key, tag, value, category, sensitive, removable in r["kept"]:
            w(f"| `{key}` | {cell(value)} | {category} | {'yes' if removable else 'no'} |")

with open(os.path.join(out, "README.md"), "w", encoding="utf-8") as f:
    f.write("\n".join(L) + "\n")
PY

echo "fixtures written to $out"

# The page's tests draw the service's own records of these fixtures. They need
# the built command line, which this script does not build; ctest's
# frontend.page_records fails while they are out of date.
cli=${NIMBREL_CLI:-build/nimbrel-cli}
if [ -x "$cli" ]; then
  python3 scripts/page-records.py --cli "$cli"
  echo "page records written to tests/frontend/records.json"
else
  echo "make-fixtures: no $cli: build it, then run scripts/page-records.py --cli $cli" >&2
fi
