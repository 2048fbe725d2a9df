#pragma once
// A scratch copy of the shipped database in a folder of its own, made the
// live database for the length of a test.
#include <string>

class TTempDatabase {
public:
    TTempDatabase();
    ~TTempDatabase();
    TTempDatabase(const TTempDatabase&) = delete;
    TTempDatabase& operator=(const TTempDatabase&) = delete;

    const std::string& Path() const { return path_; }
    const std::string& Folder() const { return folder_; }
    // Another fresh copy of the shipped file inside the same folder.
    std::string MakeCopy(const std::string& fileName) const;

private:
    std::string folder_;
    std::string path_;
};

// A fresh empty folder under /tmp, removed with everything in it on destruction.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// While it lives, the database file holds text that is no database; the old
// bytes come back on destruction. Open connections are let go either side.
class TBrokenDatabase {
public:
    explicit TBrokenDatabase(std::string path);
    ~TBrokenDatabase();
    TBrokenDatabase(const TBrokenDatabase&) = delete;
    TBrokenDatabase& operator=(const TBrokenDatabase&) = delete;

private:
    std::string path_;
    std::string saved_;
};

std::string ShippedDatabasePath();

// Rows written straight through a cursor, for tests that need them in place.
int AddProjectRow(const std::string& path, const std::string& name);
int AddCategoryRow(const std::string& path, int profile, int parent, const std::string& name);
void CopyFile(const std::string& from, const std::string& to);
std::string ReadFile(const std::string& path);
// Writes `bytes` as the whole file, making the folders above it as needed.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's permission bits, 0 when it is not there.
unsigned FileMode(const std::string& path);
// Leaves a Unix socket's file at `path` (nothing listens on it); False when
// it could not be made.
bool MakeSocketFile(const std::string& path);
