// Build step for the shipped database.
//   seomv_mkdb create SCRIPT OUT    runs the schema and data script into a new OUT
//   seomv_mkdb install SHIPPED DEST copies SHIPPED to DEST only when DEST is absent,
//                                   so a database holding a user's projects is never touched
// Both write a temporary file first and rename it into place. The files are
// readable and writable by their owner only: the database comes to hold the
// projects' FTP and mail passwords.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

int Fail(const std::string& message, const std::string& temp = "")
{
    if (!temp.empty())
        ::unlink(temp.c_str());
    std::cerr << "seomv_mkdb: " << message << "\n";
    return 1;
}

// A new empty file of mode 0600 whatever the umask; its descriptor, or -1.
int CreatePrivateFile(const std::string& path)
{
    ::unlink(path.c_str());
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Copies the rest of `in` to `fd` and flushes it to disk; 0 or the errno.
int CopyAndSync(std::istream& in, int fd)
{
    char buf[1 << 16];
    do {
        in.read(buf, sizeof buf);
        for (std::streamsize done = 0; done < in.gcount();) {
            ssize_t n = ::write(fd, buf + done, static_cast<size_t>(in.gcount() - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += n;
        }
    } while (in);
    if (in.bad())
        return EIO;
    return ::fsync(fd) != 0 ? errno : 0;
}

int Create(const std::string& script, const std::string& out)
{
    std::ifstream in(script, std::ios::binary);
    if (!in)
        return Fail("cannot read " + script);
    std::stringstream text;
    text << in.rdbuf();
    std::string temp = out + ".tmp";
    // Created here, else SQLite would create it with the umask's mode.
    int fd = CreatePrivateFile(temp);
    if (fd < 0 || ::close(fd) != 0)
        return Fail("cannot create " + temp + ": " + std::strerror(errno), temp);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return Fail("cannot create " + temp + ": " + msg, temp);
    }
    char* err = nullptr;
    std::string sql = "BEGIN;\n" + text.str() + "\nCOMMIT;";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        sqlite3_close(db);
        return Fail(script + ": " + msg, temp);
    }
    sqlite3_close(db);
    if (std::rename(temp.c_str(), out.c_str()) != 0)
        return Fail("cannot rename " + temp + " to " + out + ": " + std::strerror(errno), temp);
    return 0;
}

int Install(const std::string& shipped, const std::string& dest)
{
    if (Exists(dest))
        return 0;
    std::ifstream in(shipped, std::ios::binary);
    if (!in)
        return Fail("cannot read " + shipped);
    std::string temp = dest + ".tmp";
    int fd = CreatePrivateFile(temp);
    if (fd < 0)
        return Fail("cannot create " + temp + ": " + std::strerror(errno), temp);
    // On disk before it takes the database's name: a power cut must not
    // leave an empty database behind.
    int err = CopyAndSync(in, fd);
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        return Fail("cannot write " + temp + ": " + std::strerror(err), temp);
    // link() fails when dest appeared meanwhile, so even a race never overwrites it.
    if (::link(temp.c_str(), dest.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return err == EEXIST ? 0 : Fail("cannot create " + dest + ": " + std::strerror(err));
    }
    ::unlink(temp.c_str());
    std::cout << "Created the database " << dest << "\n";
    return 0;
}
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "create") == 0)
        return Create(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "install") == 0)
        return Install(argv[2], argv[3]);
    std::cerr << "usage: seomv_mkdb create SCRIPT OUT | install SHIPPED DEST\n";
    return 2;
}
