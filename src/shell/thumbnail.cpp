#include "shell/thumbnail.hpp"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/gobject.hpp"

namespace nimbrel::shell {

namespace {

// The photo formats the queue holds. Other loaders gdk-pixbuf may have (SVG,
// icons, old bitmap formats) are never handed a queued file.
constexpr std::array<std::string_view, 6> kPhotoFormats = {"jpeg", "png", "tiff", "webp", "heif", "avif"};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Error takeError(GError* error, const std::string& what) {
    Error taken = MakeError(what + (error ? std::string(": ") + error->message : std::string()));
    g_clear_error(&error);
    return taken;
}

}  // namespace

Result<BytesPtr> DecodeThumbnail(const std::string& path) {
    // Opened once: the checks and the decoding all read this one file, even
    // if the name is given to another meanwhile.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return MakeError("cannot open the file");
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return MakeError("not a regular file");
    if (info.st_size > kThumbnailMaxFileBytes) return MakeError("the file is too large for a picture");
    const std::string opened = "/proc/self/fd/" + std::to_string(file.get());

    gint width = 0;
    gint height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(opened.c_str(), &width, &height);
    if (!format || width <= 0 || height <= 0) return MakeError("not a picture");
    gchar* formatName = gdk_pixbuf_format_get_name(format);
    const bool photo =
        formatName && std::ranges::find(kPhotoFormats, std::string_view(formatName)) != kPhotoFormats.end();
    g_free(formatName);
    if (!photo) return MakeError("not a photo");
    if (int64_t{width} * height > kThumbnailMaxPixels) return MakeError("the picture has too many pixels");

    GError* error = nullptr;
    // Scaled while it is read; a picture within the size is read as it is,
    // since a scaled load would enlarge it.
    GObjectPtr<GdkPixbuf> loaded(
        std::max(width, height) > kThumbnailMaxSide
            ? gdk_pixbuf_new_from_file_at_scale(opened.c_str(), kThumbnailMaxSide, kThumbnailMaxSide, TRUE, &error)
            : gdk_pixbuf_new_from_file(opened.c_str(), &error));
    if (!loaded) return takeError(error, "cannot read the picture");
    GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!upright) return MakeError("cannot turn the picture");

    gchar* png = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(upright.get(), &png, &size, "png", &error, nullptr))
        return takeError(error, "cannot write the picture");
    return BytesPtr(g_bytes_new_take(png, size));
}

}  // namespace nimbrel::shell
