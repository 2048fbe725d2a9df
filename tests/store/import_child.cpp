// Imports a file in place of a database, for tests that kill an import
// part-way: import_child LIVE FILE. Prints "ready" on standard output just
// before the import begins and "done" when it has finished.
#include "uExportHelper.h"
#include "uHelper.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_child LIVE FILE\n");
        return 2;
    }
    SetDatabaseFileNameOverride(argv[1]);
    std::puts("ready");
    std::fflush(stdout);
    try {
        ImportDatabaseFile(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
