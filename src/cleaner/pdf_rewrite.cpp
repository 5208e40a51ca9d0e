/*
 * Rebuilds a PDF from the objects its current revision reaches and puts the result under the same
 * path. RewritePdf has writeFresh fill a temporary file beside the original, then renames it over
 * the path, or has copyInto pour its bytes into the old inode when that has several links. The
 * helpers report through Status, and RewritePdf removes the temporary file on its failure paths.
 */
#include "cleaner/pdf_rewrite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The library warns unless told which smart-pointer era the caller is written for.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/paths.hpp"

namespace nimbrel::cleaner::detail {

namespace {

constexpr const char* kRewriteFailed = "could not rewrite the PDF without its old revisions: ";

Error failure(const std::string& what) { return MakeError(kRewriteFailed + what); }

Error systemFailure(const std::string& op, const std::string& path, int err) {
    return failure(SystemError(op, path, err).message());
}

// Writes the document reachable from `source` into the open `out`.
Status writeFresh(const std::string& source, FILE* out, const std::string& outName) {
    // qpdf reports errors by throwing; turning them into a Status here lets RewritePdf go on to
    // close and unlink its temporary file.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(source.c_str());
        // The final false leaves `out` open when the writer is done, because it is still flushed,
        // synced and closed afterwards.
        QPDFWriter writer(pdf, outName.c_str(), out, false);
        // Unreferenced objects (the replaced Info and XMP) must not survive.
        writer.setPreserveUnreferencedObjects(false);
        writer.write();
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    // fsync only covers what the kernel holds, so stdio's own buffer has to be emptied first.
    if (std::fflush(out) != 0) return systemFailure("write", outName, errno);
    if (::fsync(::fileno(out)) != 0) return systemFailure("sync", outName, errno);
    return {};
}

// Copies the rewritten bytes into the existing inode, so that every hard link
// sees them.
Status copyInto(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return systemFailure("open", from, errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return systemFailure("open", to, err);
    }
    Status status;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            status = systemFailure("read", from, errno);
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            // A write may take fewer bytes than asked: if 4096 of 65536 go out, the next call
            // starts at buffer + 4096 with 61440 left.
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) break;
            done += w;
        }
        if (done < n) {
            status = systemFailure("write", to, errno);
            break;
        }
    }
    if (status && ::fsync(out) != 0) status = systemFailure("sync", to, errno);
    ::close(in);
    // `out` is closed in every case, but an earlier error is kept over one from close.
    if (::close(out) != 0 && status) status = systemFailure("close", to, errno);
    return status;
}

}  // namespace

Status RewritePdf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return systemFailure("stat", path, errno);

    std::string temp = JoinPath(ParentFolder(path), ".nbpdf-XXXXXX");
    // mkostemp replaces the X's inside `temp` itself, so from here on it holds the real name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return systemFailure("create", temp, errno);
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return systemFailure("open", temp, err);
    }
    Status written = writeFresh(path, out, temp);
    // The mask drops the file type bits: 0100644 becomes 0644. This must precede fclose, which
    // also closes `fd`.
    if (written && ::fchmod(fd, st.st_mode & 07777) != 0) written = systemFailure("chmod", temp, errno);
    if (std::fclose(out) != 0 && written) written = systemFailure("close", temp, errno);
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }

    // A rename would leave the other hard links on the old inode, still holding the old revisions.
    if (st.st_nlink > 1) {
        Status copied = copyInto(temp, path);
        ::unlink(temp.c_str());
        return copied;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure("rename " + temp + " " + path + ": " + std::strerror(err));
    }
    return {};
}

}  // namespace nimbrel::cleaner::detail
