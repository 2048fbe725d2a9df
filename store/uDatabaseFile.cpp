#include "uDatabaseFile.h"

#include "uHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Copies the rest of `in` into `out` and flushes `out` to disk; 0 or the errno.
int CopyAndSync(int in, int out)
{
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
    return ::fsync(out) != 0 ? errno : 0;
}

// Copies `from` into the open file `out` and closes it; 0 or the errno.
int CopyInto(const std::string& from, int out)
{
    int err = 0;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        err = errno;
    else {
        err = CopyAndSync(in, out);
        ::close(in);
    }
    if (::close(out) != 0 && !err)
        err = errno;
    return err;
}

// A rename that fails when the target exists, also where the file system
// does not know RENAME_NOREPLACE.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The file system cannot give a file a second name (FAT, some network shares).
bool LinksUnsupported(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOTSUP || err == EMLINK;
}

// Makes the renames in a folder survive a power cut.
void SyncFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

const char* const BackupFailed = "Unable to create backup file.";

std::runtime_error Unchanged(const std::string& message)
{
    return std::runtime_error(message + "\nThe database in use was left as it was.");
}
}  // namespace

bool CopyFileNoReplace(const std::string& from, const std::string& to)
{
    // Opened first, so a missing source leaves no empty target behind.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int err = errno;
        throw std::runtime_error("Cannot open \"" + from + "\": " + std::strerror(err));
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        ::close(in);
        if (err == EEXIST)
            return false;
        throw std::runtime_error("Cannot create \"" + to + "\": " + std::strerror(err));
    }
    int err = CopyAndSync(in, out);
    ::close(in);
    if (::close(out) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(to.c_str());
        throw std::runtime_error("Cannot copy \"" + from + "\" to \"" + to + "\": " + std::strerror(err));
    }
    return true;
}

bool NarrowToOwner(const std::string& path, unsigned* oldMode)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    bool narrowed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) == 0;
    ::close(fd);
    if (narrowed && oldMode)
        *oldMode = st.st_mode & 07777;
    return narrowed;
}

void NarrowDatabaseFileModes()
{
    const std::string live = GetDatabaseFileName();
    for (const std::string& path : {live, live + ".bak"}) {
        unsigned mode = 0;
        if (NarrowToOwner(path, &mode))
            DebugLog(Format("%s could be read by other users (mode %04o); it is now readable and writable by its "
                            "owner only",
                            path.c_str(), mode));
    }
}

void ReplaceKeepingBackup(const std::string& source, const std::string& live, const std::string& backup)
{
    // Before the long copy, so that the common refusal costs nothing; the
    // link below still refuses a backup that appears meanwhile.
    struct stat st {};
    if (::lstat(backup.c_str(), &st) == 0)
        throw std::runtime_error(BackupFailed);

    std::string temp = live + ".import-XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (out < 0) {
        const int err = errno;
        throw Unchanged("Cannot create a file beside \"" + live + "\": " + std::strerror(err));
    }
    if (int err = CopyInto(source, out)) {
        ::unlink(temp.c_str());
        throw Unchanged("Cannot copy \"" + source + "\": " + std::strerror(err));
    }

    NarrowToOwner(live);  // it holds the passwords of the projects it keeps
    bool linked = ::link(live.c_str(), backup.c_str()) == 0;
    if (!linked) {
        const int err = errno;
        // Without links the old file can only move to its backup name, which
        // leaves the live name empty until the rename below.
        if (!LinksUnsupported(err) || !RenameNoReplace(live, backup)) {
            ::unlink(temp.c_str());
            throw std::runtime_error(BackupFailed);
        }
    }
    if (::rename(temp.c_str(), live.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        const bool restored = linked ? ::unlink(backup.c_str()) == 0 : RenameNoReplace(backup, live);
        const std::string message = "Cannot put the copy in place of \"" + live + "\": " + std::strerror(err);
        if (restored)
            throw Unchanged(message);
        throw std::runtime_error(message + "\nThe previous database is kept as \"" + backup + "\".");
    }
    SyncFolderOf(live);
}
