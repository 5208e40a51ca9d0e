// The picture of a queued photo: a PNG no larger than 512 px on its longer
// side, upright; refused for what is not a photo and past the limits. The
// PNG made is judged by gdk-pixbuf reading it back.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/thumbnail.hpp"
#include "support/test_support.hpp"

namespace nimbrel::shell {
namespace {

using namespace nimbrel::testing;

struct Size {
    int Width;
    int Height;
    bool operator==(const Size&) const = default;
};

// The format and size of an image held in memory, as gdk-pixbuf reads it.
Size readPng(GBytes* bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gsize length = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &length));
    EXPECT_TRUE(gdk_pixbuf_loader_write(loader, data, length, nullptr));
    EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    EXPECT_STREQ(name, "png");
    g_free(name);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const Size size = pixbuf ? Size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)} : Size{0, 0};
    g_object_unref(loader);
    return size;
}

// A plain JPEG of the given size, made here.
std::string writeJpeg(const TempDir& dir, const std::string& name, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366cc00);
    const std::string path = dir / name;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    return path;
}

void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void appendChunk(std::string& out, const std::string& type, const std::string& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    appendBigEndian(out, static_cast<uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A valid, all-black greyscale PNG of `width` x `height` pixels: a few
// hundred kilobytes on disk, decoded only if nothing stops it first.
std::string writeBlackPng(const TempDir& dir, uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit greyscale
    appendChunk(png, "IHDR", header);
    // Row by row, each a filter byte and a zero per pixel.
    std::string row(width + 1, '\0');
    std::string packed;
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    std::string buffer(1 << 16, '\0');
    for (uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    const std::string path = dir / ("black-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    WriteFile(path, png);
    return path;
}

TEST(DecodeThumbnail, MakesAnUprightPngOfAtMost512Pixels) {
    TempDir dir;
    struct Case {
        std::string Path;
        Size Expected;
    };
    const Case cases[] = {
        // Larger on either side: brought down to 512 on the longer one.
        {writeJpeg(dir, "wide.jpg", 1200, 800), {512, 341}},
        {writeJpeg(dir, "tall.jpg", 600, 1500), {205, 512}},
        // Smaller: kept as it is, never enlarged.
        {Fixture("photo.jpg"), {48, 48}},
        {writeBlackPng(dir, 2000, 20), {512, 5}},
        {Fixture("photo.png"), {48, 48}},
        {Fixture("photo.tif"), {48, 48}},
        // Stored 48x32 and tagged "Rotate 90 CW": shown standing.
        {Fixture("portrait.jpg"), {32, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        auto png = DecodeThumbnail(c.Path);
        ASSERT_TRUE(png.ok()) << png.message();
        const Size size = readPng(png->get());
        // Rounding may give one pixel either way on the shorter side.
        EXPECT_EQ(std::max(size.Width, size.Height), std::max(c.Expected.Width, c.Expected.Height));
        EXPECT_NEAR(size.Width, c.Expected.Width, 1);
        EXPECT_NEAR(size.Height, c.Expected.Height, 1);
    }
}

TEST(DecodeThumbnail, RefusesWhatIsNoPhotoOrPastTheLimits) {
    TempDir dir;
    // 10,001 x 10,000 pixels: just over the limit, refused by its header.
    const std::string huge = writeBlackPng(dir, 10001, 10000);
    const std::string large = dir / "large.jpg";
    std::filesystem::copy_file(Fixture("photo.jpg"), large);
    std::filesystem::resize_file(large, kThumbnailMaxFileBytes + 1);  // sparse: no disk used
    const std::string svg = dir / "picture.svg";
    WriteFile(svg, R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
    for (const std::string& path :
         {huge, large, svg, Fixture("notes.txt"), Fixture("doc.pdf"), Fixture("clip.mp4"), Fixture("doc.docx"),
          Fixture("corrupt.jpg"), Fixture("empty.jpg"), dir / "missing.jpg", dir.path().string()}) {
        EXPECT_FALSE(DecodeThumbnail(path).ok()) << path;
    }
}

}  // namespace
}  // namespace nimbrel::shell
