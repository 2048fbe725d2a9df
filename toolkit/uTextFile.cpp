#include "uTextFile.h"

#include "uPause.h"
#include "uStrings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

int WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

namespace {
// A new file of a name of its own beside `path`, created with `mode` for the
// kernel to narrow by the umask: reading the umask means setting it, and
// another thread creating a file meanwhile would get a mode without it.
int CreateBeside(const std::string& path, std::string& temp, mode_t mode)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".";
        for (int i = 0; i < 8; ++i)
            temp += letters[Random(static_cast<int>(sizeof letters) - 1)];
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}
}  // namespace

std::string CsvField(const std::string& text)
{
    const std::string field = Trim(text);
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    auto fail = [&](int error) {
        throw std::runtime_error("Cannot write the file " + path + ": " + std::strerror(error));
    };
    // A file that is replaced passes its mode on, so saving again never
    // opens it to others. Until then the new one is the owner's alone: a
    // reader who opened it meanwhile would keep reading after the chmod. A
    // link in the file's place is replaced, not followed, so it passes none.
    struct stat old {};
    const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A name of its own beside the target, so no other file is touched.
    std::string temp;
    const int fd = CreateBeside(path, temp, replacing ? 0600 : 0666);
    if (fd < 0)
        fail(errno);
    int error = WriteAll(fd, text.data(), text.size());
    // A file system without modes (vfat) refuses; its files all share one.
    if (!error && replacing)
        (void)::fchmod(fd, old.st_mode & 07777);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        fail(error);
    }
}
