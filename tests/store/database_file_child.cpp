// Runs an import or an export as a child process, for tests that kill it
// part-way:
//   database_file_child import LIVE FILE
//   database_file_child export LIVE TARGET NAME...
// Prints "ready" on standard output just before the work begins and "done"
// when it has finished.
#include "uExportHelper.h"
#include "uHelper.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "import" && argc == 4) || (mode == "export" && argc >= 5))) {
        std::fprintf(stderr, "usage: database_file_child import LIVE FILE | export LIVE TARGET NAME...\n");
        return 2;
    }
    SetDatabaseFileNameOverride(argv[2]);
    std::puts("ready");
    std::fflush(stdout);
    try {
        std::string refused;
        if (mode == "import")
            refused = ImportDatabaseFile(argv[3]);
        else
            refused = ExportProjects(argv[3], std::vector<std::string>(argv + 4, argv + argc)).refused;
        if (!refused.empty()) {
            std::fprintf(stderr, "%s\n", refused.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
