// Build step for the shipped database.
//   seomv_mkdb create SCRIPT OUT    runs the schema and data script into a new OUT
//   seomv_mkdb install SHIPPED DEST copies SHIPPED to DEST only when DEST is absent,
//                                   so a database holding a user's projects is never touched
// Both write a temporary file first and rename it into place.
#include <cstdio>
#include <cstring>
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

int Create(const std::string& script, const std::string& out)
{
    std::ifstream in(script, std::ios::binary);
    if (!in)
        return Fail("cannot read " + script);
    std::stringstream text;
    text << in.rdbuf();
    std::string temp = out + ".tmp";
    ::unlink(temp.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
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
    {
        std::ofstream outFile(temp, std::ios::binary | std::ios::trunc);
        outFile << in.rdbuf();
        if (!outFile.flush())
            return Fail("cannot write " + temp, temp);
    }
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
