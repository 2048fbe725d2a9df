#include "TempDatabase.h"

#include "uDatabase.h"
#include "uHelper.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string ShippedDatabasePath()
{
    return SEOMV_SHIPPED_DB;
}

void CopyFile(const std::string& from, const std::string& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TTempFolder::TTempFolder()
{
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
