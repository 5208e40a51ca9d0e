#!/usr/bin/env python3
"""Writes the MP4 and MOV fixtures and what a clean of each must do
(videos.json), for scripts/make-fixtures.sh.

ffmpeg encodes one second of its test pattern and a sine tone (bit-exact
flags, one encoder thread), and ExifTool adds what a phone writes: the place
(Keys and UserData coordinates, XMP GPS), make, model, software, the owner,
dates with a time zone, and the movie, track and media header dates. Every
file is built twice and must come out with the same bytes.

track.mp4 holds a GoPro-style timed GPS track: the samples (GPMF key-length-
value records: a device, a stream with a fix mode, a UTC time, a scale and
GPS5 fixes) are written here, read by ffmpeg's raw data reader one sample per
packet, timed with the setts filter and muxed as a 'gpmd' data track (the
QuickTime muxer: ffmpeg's MP4 muxer refuses that tag), with an MP4 brand.
ExifTool reads its fixes only with -ee.

videos.json lists, per fixture, every secret by the category whose clean must
remove it (the ExifTool group and tag, and the value written), the timed
tracks and their fixes, and what playback needs kept: streams, codecs,
dimensions, rotation and duration.

Usage: make-video-fixtures.py --out DIR --work DIR --exiftool PATH --ffmpeg PATH --ffprobe PATH
       make-video-fixtures.py --gps-track OUT SECONDS
The second form writes only the raw samples of a GPS track lasting SECONDS
(for larger files, such as the benchmark's) and prints the size of one sample
in bytes and its duration in seconds, for ffmpeg's raw data reader and the
setts filter.
"""
import argparse
import datetime
import filecmp
import json
import os
import re
import shutil
import struct
import subprocess
import sys

BITEXACT = ["-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact"]
# ffmpeg's bit-exact mode writes zero header dates; ExifTool sets these.
CREATION = "2023-06-01T08:20:30Z"
GPS_START = datetime.datetime(2023, 6, 1, 8, 20, 30)
HEADER_CREATE = "2023:06:01 08:20:30"
HEADER_MODIFY = "2023:06:01 08:20:31"
LOCAL_DATE = "2023:06:01 10:20:30+02:00"
WIDTH, HEIGHT, RATE = 64, 48, 10
# The timed track: SAMPLES samples of FIXES fixes each, SAMPLE_SECONDS apart.
SAMPLES, FIXES, SAMPLE_SECONDS = 4, 5, 0.25
FIXTURES = ["clip.mp4", "clip.mov", "rotated.mp4", "track.mp4", "fragmented.mp4", "damaged.mp4"]

args = None


def die(message):
    sys.exit("make-video-fixtures: " + message)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        die(f"{command[0]} failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")
    return result.stdout


def ffmpeg(*arguments):
    run([args.ffmpeg, "-nostdin", "-v", "error", "-y", *arguments])


def tag(path, tags):
    run([args.exiftool, "-q", "-q", "-overwrite_original", *[f"-{name}={value}" for name, value in tags], path])


def encode(path, container):
    """One second of testsrc and a sine: H.264 and AAC, the codecs phones write."""
    ffmpeg("-f", "lavfi", "-i", f"testsrc=size={WIDTH}x{HEIGHT}:rate={RATE}:duration=1",
           "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1",
           *BITEXACT, "-c:v", "libx264", "-preset", "ultrafast", "-threads", "1", "-pix_fmt", "yuv420p",
           "-c:a", "aac", "-b:a", "16k", "-threads", "1", "-metadata", f"creation_time={CREATION}",
           "-shortest", "-f", container, path)


# ---------------------------------------------------------------- secrets
# (category, ExifTool tag as written, value written, ExifTool's group:name when read)
PHONE_TAGS = [
    ("gps", "Keys:GPSCoordinates", "48.8584, 2.2945, 35", "Keys:GPSCoordinates"),
    ("gps", "UserData:GPSCoordinates", "48.8584, 2.2945, 35", "UserData:GPSCoordinates"),
    ("gps", "XMP-exif:GPSLatitude", "48.8584", "XMP-exif:GPSLatitude"),
    ("gps", "XMP-exif:GPSLongitude", "2.2945", "XMP-exif:GPSLongitude"),
    ("camera", "Keys:Make", "Apple", "Keys:Make"),
    ("camera", "Keys:Model", "iPhone 12", "Keys:Model"),
    ("camera", "UserData:Make", "Apple", "UserData:Make"),
    ("camera", "UserData:Model", "iPhone 12", "UserData:Model"),
    ("software", "Keys:Software", "16.5", "Keys:Software"),
    ("software", "UserData:SoftwareVersion", "16.5", "UserData:SoftwareVersion"),
    ("software", "XMP-xmp:CreatorTool", "Camera 16.5", "XMP-xmp:CreatorTool"),
    ("author", "Keys:Author", "Jane Doe", "Keys:Author"),
    ("author", "UserData:Author", "Jane Doe", "UserData:Author"),
    ("author", "XMP-dc:Creator", "Jane Doe", "XMP-dc:Creator"),
    ("comments", "ItemList:Comment", "Holiday trip", "ItemList:Comment"),
    ("timestamps", "Keys:CreationDate", LOCAL_DATE, "Keys:CreationDate"),
    ("timestamps", "UserData:DateTimeOriginal", LOCAL_DATE, "UserData:DateTimeOriginal"),
    ("timestamps", "XMP-xmp:CreateDate", "2023:06:01 10:20:30", "XMP-xmp:CreateDate"),
]
# Movie, track and media header dates: the read name's group is Track1, Track2...
HEADER_TAGS = [
    ("timestamps", "QuickTime:CreateDate", HEADER_CREATE, "QuickTime:CreateDate"),
    ("timestamps", "QuickTime:ModifyDate", HEADER_MODIFY, "QuickTime:ModifyDate"),
    ("timestamps", "TrackCreateDate", HEADER_CREATE, "Track*:TrackCreateDate"),
    ("timestamps", "TrackModifyDate", HEADER_MODIFY, "Track*:TrackModifyDate"),
    ("timestamps", "MediaCreateDate", HEADER_CREATE, "Track*:MediaCreateDate"),
    ("timestamps", "MediaModifyDate", HEADER_MODIFY, "Track*:MediaModifyDate"),
]
CAMERA_TAGS = [
    ("camera", "UserData:Make", "GoPro", "UserData:Make"),
    ("camera", "UserData:Model", "HERO Test", "UserData:Model"),
]
ROTATED_TAGS = [
    ("gps", "UserData:GPSCoordinates", "48.8584, 2.2945, 35", "UserData:GPSCoordinates"),
]


def secrets_of(tags):
    out = {}
    for category, _, value, read_as in tags:
        out.setdefault(category, []).append({"tag": read_as, "value": value})
    return out


def apply(path, tags):
    tag(path, [(name, value) for _, name, value, _ in tags])


# ---------------------------------------------------------------- GPMF samples
def klv(key, kind, size, items):
    """One GPMF record: key, type, item size, item count, items padded to 4 bytes."""
    body = b"".join(items)
    record = key + bytes([ord(kind), size]) + struct.pack(">H", len(items)) + body
    return record + b"\0" * (-len(record) % 4)


def nest(key, records):
    body = b"".join(records)
    return key + b"\0\x01" + struct.pack(">H", len(body)) + body


def fix_of(index):
    """The index-th fix: a walk north-east from the Eiffel tower, rising 10 cm a fix."""
    return 48.8584 + index * 0.0001, 2.2945 + index * 0.0001, 35.0 + index * 0.1


def gps_time(number):
    """The UTC time of the number-th sample, as GPSU holds it: yymmddhhmmss.sss."""
    when = GPS_START + datetime.timedelta(seconds=number * SAMPLE_SECONDS)
    return when.strftime("%y%m%d%H%M%S.%f")[:-3].encode()


def gpmf_sample(number):
    fixes = []
    for k in range(FIXES):
        lat, lon, alt = fix_of(number * FIXES + k)
        fixes.append(struct.pack(">5i", round(lat * 1e7), round(lon * 1e7), round(alt * 1000), 1500, 150))
    stream = [
        klv(b"STNM", "c", 3, [b"GPS"]),
        klv(b"GPSF", "L", 4, [struct.pack(">I", 3)]),
        klv(b"GPSU", "U", 16, [gps_time(number)]),
        klv(b"GPSP", "S", 2, [struct.pack(">H", 150)]),
        klv(b"SCAL", "l", 4, [struct.pack(">i", v) for v in (10000000, 10000000, 1000, 1000, 100)]),
        # Last in its stream: ExifTool scales only the last record of a container.
        klv(b"GPS5", "l", 20, fixes),
    ]
    return nest(b"DEVC", [klv(b"DVID", "L", 4, [struct.pack(">I", 1)]),
                          klv(b"DVNM", "c", 6, [b"Camera"]), nest(b"STRM", stream)])


def write_gps_track(path, count):
    """Writes count samples back to back; returns the size of one (ffmpeg's
    raw data reader cuts the file into packets of one size)."""
    data = [gpmf_sample(n) for n in range(count)]
    if len({len(d) for d in data}) != 1:
        die("GPMF samples differ in size")
    with open(path, "wb") as f:
        f.write(b"".join(data))
    return len(data[0])


# ---------------------------------------------------------------- build
def build(work):
    """Builds every fixture into work and returns what videos.json says of each."""
    os.makedirs(work, exist_ok=True)
    base_mp4, base_mov = os.path.join(work, "base.mp4"), os.path.join(work, "base.mov")
    encode(base_mp4, "mp4")
    encode(base_mov, "mov")
    out = {}
    plain = {"streams": 2, "codecs": ["h264", "aac"], "width": WIDTH, "height": HEIGHT,
             "rotation": 0, "matrix": "1 0 0 0 1 0 0 0 1", "duration": 1.0, "tracks": [], "exiftool_writes": True}

    for name, base in (("clip.mp4", base_mp4), ("clip.mov", base_mov)):
        path = os.path.join(work, name)
        shutil.copyfile(base, path)
        apply(path, PHONE_TAGS + HEADER_TAGS)
        out[name] = dict(plain, secrets=secrets_of(PHONE_TAGS + HEADER_TAGS))

    # A display matrix turning the picture a quarter turn, as a phone held
    # upright writes. "rotation" is the angle ffprobe reports for it, "matrix"
    # the video track's matrix as ExifTool reads it (-n).
    path = os.path.join(work, "rotated.mp4")
    ffmpeg("-i", base_mp4, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90", *BITEXACT, path)
    apply(path, ROTATED_TAGS + HEADER_TAGS)
    out["rotated.mp4"] = dict(plain, rotation=90, matrix="0 -1 0 1 0 0 0 0 1",
                              secrets=secrets_of(ROTATED_TAGS + HEADER_TAGS))

    samples = os.path.join(work, "gps.gpmf")
    sample_size = write_gps_track(samples, SAMPLES)
    path = os.path.join(work, "track.mp4")
    ffmpeg("-i", base_mp4, "-f", "data", "-raw_packet_size", str(sample_size), "-i", samples,
           "-map", "0", "-map", "1", "-c", "copy", "-tag:d:0", "gpmd",
           "-bsf:d", f"setts=ts=N*{SAMPLE_SECONDS}/TB:duration={SAMPLE_SECONDS}/TB",
           *BITEXACT, "-f", "mov", "-brand", "mp42", path)
    apply(path, CAMERA_TAGS + HEADER_TAGS)
    fixes = [fix_of(i) for i in range(SAMPLES * FIXES)]
    out["track.mp4"] = dict(plain, streams=3, codecs=["h264", "aac", "bin_data"],
                            secrets=secrets_of(CAMERA_TAGS + HEADER_TAGS),
                            tracks=[{"category": "gps", "format": "gpmd", "kind": "GPS track",
                                     "samples": SAMPLES, "fixes": len(fixes),
                                     "first": list(fixes[0]), "last": list(fixes[-1])}])

    # Fragments from the first frame on: ExifTool refuses to write the file.
    path = os.path.join(work, "fragmented.mp4")
    ffmpeg("-i", base_mp4, "-map", "0", "-c", "copy", "-movflags", "frag_keyframe+empty_moov",
           "-metadata", "location=+48.8584+002.2945/", *BITEXACT, path)
    out["fragmented.mp4"] = dict(plain, duration=None, exiftool_writes=False, refusal="movie fragments",
                                 secrets={"gps": [{"tag": "UserData:LocationInformation",
                                                   "value": "Lat=48.85840 Lon=2.29449"}]})

    # A clip with its movie box first, cut in the middle of the media data, as
    # a recording stopped by a full card or a dead battery leaves it.
    full = os.path.join(work, "faststart.mp4")
    ffmpeg("-i", os.path.join(work, "clip.mp4"), "-map", "0", "-c", "copy", "-map_metadata", "-1",
           "-movflags", "+faststart", *BITEXACT, full)
    apply(full, ROTATED_TAGS)
    with open(full, "rb") as f:
        whole = f.read()
    mdat = whole.index(b"mdat") - 4
    size = struct.unpack(">I", whole[mdat:mdat + 4])[0]
    with open(os.path.join(work, "damaged.mp4"), "wb") as f:
        f.write(whole[:mdat + size // 2])
    out["damaged.mp4"] = dict(plain, duration=None, exiftool_writes=False, refusal="truncated",
                              secrets=secrets_of(ROTATED_TAGS))
    return out


# ---------------------------------------------------------------- checks
def probe(path):
    return json.loads(run([args.ffprobe, "-v", "error", "-print_format", "json", "-show_streams",
                           "-show_format", path]))


def read_tags(path, embedded=False):
    command = [args.exiftool, "-j", "-G1", "-a", "-n"]
    if embedded:
        command.append("-ee")
    result = subprocess.run(command + [path], capture_output=True, text=True)
    return json.loads(result.stdout)[0]


def count_fixes(path):
    """Lines of embedded GPS latitudes: -j keeps one of each repeated name."""
    lines = run([args.exiftool, "-ee", "-a", "-G3", "-s", "-GPSLatitude", path]).splitlines()
    return sum(1 for line in lines if line.startswith("[Doc"))


def tokens(value):
    return [t for t in re.split(r"[,\s]+", str(value)) if t]


def same_token(written, read):
    try:
        return abs(float(written) - float(read)) < 1e-6
    except ValueError:
        return written == read


def reads_as(tags, read_as, value):
    """Whether ExifTool (-n) reads the written value under read_as; a group
    ending in * stands for every group of that prefix (Track1, Track2...)."""
    group, name = read_as.split(":")
    keys = [key for key in tags if key.rsplit(":", 1)[-1] == name and
            (key.split(":")[0].startswith(group[:-1]) if group.endswith("*") else key == read_as)]
    want = tokens(value)
    return bool(keys) and all(
        all(any(same_token(w, r) for r in tokens(tags[key])) for w in want) for key in keys)


def check(work, expected):
    for name, facts in expected.items():
        path = os.path.join(work, name)
        tags = read_tags(path, embedded=True)
        for entries in facts["secrets"].values():
            for entry in entries:
                if not reads_as(tags, entry["tag"], entry["value"]):
                    die(f"{name}: ExifTool does not read {entry['tag']} as {entry['value']}")
        for track in facts["tracks"]:
            fixes = count_fixes(path)
            if fixes != track["fixes"]:
                die(f"{name}: ExifTool -ee reads {fixes} fixes, {track['fixes']} written")
            if run([args.exiftool, "-a", "-G3", "-s", "-GPSLatitude", path]).strip():
                die(f"{name}: the timed track shows without -ee")
        if name == "damaged.mp4":
            continue
        info = probe(path)
        streams = info["streams"]
        if len(streams) != facts["streams"] or [s["codec_name"] for s in streams] != facts["codecs"]:
            die(f"{name}: ffprobe finds streams {[s['codec_name'] for s in streams]}")
        video = streams[0]
        if (video["width"], video["height"]) != (facts["width"], facts["height"]):
            die(f"{name}: ffprobe finds size {video['width']}x{video['height']}")
        rotation = 0
        for side in video.get("side_data_list", []):
            if side.get("side_data_type") == "Display Matrix":
                rotation = int(side["rotation"])
        if rotation != facts["rotation"]:
            die(f"{name}: ffprobe finds rotation {rotation}")
        matrix = run([args.exiftool, "-n", "-s3", "-Track1:MatrixStructure", path]).strip()
        if matrix != facts["matrix"]:
            die(f"{name}: ExifTool finds the matrix {matrix}")
        if facts["duration"] is not None and abs(float(info["format"]["duration"]) - facts["duration"]) > 0.15:
            die(f"{name}: ffprobe finds duration {info['format']['duration']}")
        # ExifTool writes what it should and refuses what it cannot.
        copy = os.path.join(work, "written-" + name)
        if os.path.exists(copy):
            os.remove(copy)
        result = subprocess.run([args.exiftool, "-all=", "-o", copy, path], capture_output=True, text=True)
        if (result.returncode == 0) != facts["exiftool_writes"]:
            die(f"{name}: exiftool -all= exit {result.returncode}: {result.stderr.strip()}")
    damaged = subprocess.run([args.exiftool, "-all=", "-o", os.path.join(work, "written-damaged.mp4"),
                              os.path.join(work, "damaged.mp4")], capture_output=True, text=True)
    if damaged.returncode == 0:
        die("exiftool writes damaged.mp4")


def main():
    global args
    parser = argparse.ArgumentParser()
    building = ("--out", "--work", "--exiftool", "--ffmpeg", "--ffprobe")
    for option in building:
        parser.add_argument(option)
    parser.add_argument("--gps-track", nargs=2, metavar=("OUT", "SECONDS"))
    args = parser.parse_args()
    if args.gps_track:
        out, seconds = args.gps_track
        try:
            count = round(float(seconds) / SAMPLE_SECONDS)
        except ValueError:
            parser.error(f"--gps-track: not a number of seconds: {seconds}")
        if count < 1:
            parser.error(f"--gps-track: under one sample ({SAMPLE_SECONDS} s): {seconds}")
        print(write_gps_track(out, count), SAMPLE_SECONDS)
        return
    missing = [option for option in building if getattr(args, option[2:]) is None]
    if missing:
        parser.error("the following arguments are required: " + ", ".join(missing))
    first = build(os.path.join(args.work, "first"))
    second = build(os.path.join(args.work, "second"))
    for name in FIXTURES:
        if not filecmp.cmp(os.path.join(args.work, "first", name), os.path.join(args.work, "second", name),
                           shallow=False):
            die(f"{name}: two builds give different bytes")
    if first != second:
        die("two builds give different facts")
    check(os.path.join(args.work, "first"), first)
    for name in FIXTURES:
        shutil.copyfile(os.path.join(args.work, "first", name), os.path.join(args.out, name))
    with open(os.path.join(args.out, "videos.json"), "w") as f:
        json.dump({"categories": ["gps", "author", "camera", "software", "comments", "timestamps"],
                   "fixtures": first}, f, indent=1, sort_keys=False)
        f.write("\n")


if __name__ == "__main__":
    main()
