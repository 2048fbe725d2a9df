#include "uDatabaseFile.h"

#include "uHelper.h"
#include "uTextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
// Copies at most `limit` bytes of `in` into `out`; 0 or the errno. The copy
// is flushed to disk only when it is complete and about to take a name: an
// export rewrites it first.
int Copy(int in, int out, off_t limit)
{
    char buf[1 << 16];
    while (limit > 0) {
        ssize_t n = ::read(in, buf, static_cast<size_t>(std::min<off_t>(limit, sizeof buf)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        limit -= n;
        if (const int err = WriteAll(out, buf, static_cast<size_t>(n)))
            return err;
    }
    return 0;
}

// Flushes the file at `path` to disk; 0 or the errno.
int SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int err = fd < 0 || ::fsync(fd) != 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    return err;
}

const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "a file of another kind";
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

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the renames in a folder survive a power cut.
void SyncFolderOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

const char* const ImportTag = ".import-";
const char* const BackupFailed = "Unable to create backup file.";

std::runtime_error Unchanged(const std::string& message)
{
    return std::runtime_error(message + "\nThe database in use was left as it was.");
}

// The six characters mkostemp puts after the tag, and when `journals`, the
// same followed by the journal SQLite keeps beside a file it writes.
bool IsTempSuffix(std::string suffix, bool journals)
{
    const std::string journal = "-journal";
    if (journals && suffix.size() == 6 + journal.size() && suffix.compare(6, journal.size(), journal) == 0)
        suffix.resize(6);
    return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// Removes the regular files of this user beside `beside` that are named as
// CopyToTempBeside names its copies with `tag`; no link is followed. Their
// paths.
std::vector<std::string> RemoveCopiesBeside(const std::string& beside, const char* tag, bool journals)
{
    const std::string folder = FolderOf(beside), prefix = NameOf(beside) + tag;
    std::vector<std::string> removed;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return removed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            IsTempSuffix(name.substr(prefix.size()), journals) &&
            ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            removed.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    return removed;
}
}  // namespace

TNotRegularFile::TNotRegularFile(const std::string& path, std::string kind)
    : std::runtime_error("Cannot copy \"" + path + "\": it is " + kind + ", not a regular file."),
      kind_(std::move(kind))
{
}

bool NarrowToOwner(const std::string& path, unsigned* oldMode)
{
    // O_NOFOLLOW: a link of that name must not pass the change on to the
    // file it points to, which may be anybody's.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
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

void RemoveImportLeftovers()
{
    const std::string live = GetDatabaseFileName(), backup = live + ".bak";

    // A copy that never took the live name; it may hold passwords and be
    // as large as the file that was imported.
    for (const auto& path : RemoveCopiesBeside(live, ImportTag, false))
        DebugLog(path + " was the copy of an import that did not finish; it was removed");

    // The import gives the old file its backup name as a second link before
    // the copy takes the live name; stopped in between, the "backup" is the
    // database in use itself, changing with it, and would block the next
    // import. Both names must be plain files: then removing one loses nothing.
    struct stat liveSt {}, backupSt {};
    if (::lstat(live.c_str(), &liveSt) == 0 && ::lstat(backup.c_str(), &backupSt) == 0 &&
        S_ISREG(liveSt.st_mode) && S_ISREG(backupSt.st_mode) && liveSt.st_dev == backupSt.st_dev &&
        liveSt.st_ino == backupSt.st_ino && ::unlink(backup.c_str()) == 0)
        DebugLog(backup + " was a second name of the database in use, left by an import that did not finish, "
                          "and no backup; it was removed");
}

void RemoveExportLeftovers(const std::string& target)
{
    for (const auto& path : RemoveCopiesBeside(target, ExportCopyTag, true))
        DebugLog(path + " was left by an export that did not finish; it was removed");
}

std::string CopyToTempBeside(const std::string& from, const std::string& beside, const char* tag)
{
    // One descriptor for the look and the copy, opened without blocking: a
    // name that turned into a named pipe or a device since it was examined
    // must neither hold the caller nor feed it without end.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        const int err = errno;
        // A socket cannot be opened at all (ENXIO): say what it is, as for
        // the kinds that can.
        struct stat st {};
        if (::stat(from.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw TNotRegularFile(from, KindOf(st.st_mode));
        throw std::runtime_error("Cannot copy \"" + from + "\": " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        throw std::runtime_error("Cannot copy \"" + from + "\": " + std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        throw TNotRegularFile(from, KindOf(st.st_mode));
    }

    std::string temp = beside + tag + "XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (out < 0) {
        const int err = errno;
        ::close(in);
        throw std::runtime_error("Cannot create a file beside \"" + beside + "\": " + std::strerror(err));
    }
    // No more than the file held when opened: one that keeps growing cannot
    // fill the disk.
    int err = Copy(in, out, st.st_size);
    ::close(in);
    if (::close(out) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot copy \"" + from + "\": " + std::strerror(err));
    }
    return temp;
}

void PutInPlace(const std::string& temp, const std::string& target)
{
    if (const int err = SyncFile(temp)) {
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot write \"" + target + "\": " + std::strerror(err));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot give the file the name \"" + target + "\": " + std::strerror(err));
    }
    SyncFolderOf(target);
}

std::string ReplaceKeepingBackup(const std::string& source, const std::string& live, const std::string& backup,
                                 const std::function<std::string(const std::string& copy)>& check)
{
    // Before the long copy, so that the common refusal costs nothing; the
    // link below still refuses a backup that appears meanwhile.
    struct stat st {};
    if (::lstat(backup.c_str(), &st) == 0)
        throw std::runtime_error(BackupFailed);

    std::string temp;
    try {
        temp = CopyToTempBeside(source, live, ImportTag);
    } catch (const TNotRegularFile&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw Unchanged(e.what());
    }
    // The copy is what takes the live name, so the copy is what is judged:
    // the chosen file may have changed since it was looked at, and what
    // SQLite read of it may have come from files beside it.
    if (check) {
        std::string refusal;
        try {
            refusal = check(temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
        if (!refusal.empty()) {
            ::unlink(temp.c_str());
            return refusal;
        }
    }

    if (const int err = SyncFile(temp)) {
        ::unlink(temp.c_str());
        throw Unchanged("Cannot write \"" + live + "\": " + std::strerror(err));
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
    return "";
}
