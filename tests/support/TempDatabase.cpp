/*
 * Scratch files for tests. TTempDatabase copies the shipped database into a fresh /tmp folder and
 * points the program's database file name at the copy until destruction. TBrokenDatabase swaps a
 * file's bytes for non-database text and puts them back afterwards. Free functions write, read,
 * copy and stat files, leave socket files, and insert rows through a table cursor. Connections are
 * released before a database file is swapped or its folder removed, so no open handle keeps using
 * the old contents.
 */
#include "TempDatabase.h"

#include "uDatabase.h"
#include "uHelper.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ShippedDatabasePath()
{
    return SEOMV_SHIPPED_DB;
}

void CopyFile(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    if (const fs::path folder = fs::path(path).parent_path(); !folder.empty())
        fs::create_directories(folder);
    std::ofstream(path, std::ios::binary) << bytes;
}

bool MakeSocketFile(const std::string& path)
{
    sockaddr_un address {};
    // sun_path must also hold the terminating zero, which the zero-initialised address supplies. A
    // path as long as sun_path or longer is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket's file stays
    return made;
}

unsigned FileMode(const std::string& path)
{
    struct stat st {};
    // Keeps the permission, set-id and sticky bits. For example, a regular file with st_mode
    // 0100644 gives 0644.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TBrokenDatabase::TBrokenDatabase(std::string path) : path_(std::move(path))
{
    // Connections are let go first, so none holds the file while it is read and overwritten.
    ReleaseDatabaseConnections();
    saved_ = ReadFile(path_);
    WriteFile(path_, "not a database");
}

TBrokenDatabase::~TBrokenDatabase()
{
    ReleaseDatabaseConnections();
    WriteFile(path_, saved_);
}

TTempFolder::TTempFolder()
{
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/seomv-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

TTempFolder::~TTempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TTempDatabase::TTempDatabase()
{
    char pattern[] = "/tmp/seomv-db-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    folder_ = pattern;
    path_ = folder_ + "/seomv.mdb";
    CopyFile(ShippedDatabasePath(), path_);
    SetDatabaseFileNameOverride(path_);
}

TTempDatabase::~TTempDatabase()
{
    ReleaseDatabaseConnections();
    // Cleared before the folder goes, so later opens no longer aim at the removed file.
    SetDatabaseFileNameOverride("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string TTempDatabase::MakeCopy(const std::string& fileName) const
{
    std::string path = folder_ + "/" + fileName;
    CopyFile(ShippedDatabasePath(), path);
    return path;
}

int AddProjectRow(const std::string& path, const std::string& name)
{
    TTableCursor t;
    t.Open(path, "profiles");
    t.Insert();
    t.FieldByName("profile_name").SetAsString(name);
    t.Post();
    return t.FieldByName("ID").AsInteger();
}

int AddCategoryRow(const std::string& path, int profile, int parent, const std::string& name)
{
    TTableCursor t;
    t.Open(path, "link_categories");
    t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profile);
    t.FieldByName("category_name").SetAsString(name);
    t.FieldByName("category_parent").SetAsInteger(parent);
    t.Post();
    return t.FieldByName("ID").AsInteger();
}
