#pragma once
// Whether a file can serve as a project database: an SQLite file whose
// schema is exactly the one this program makes (the same twelve tables with
// the same columns, types, keys and defaults, and only the program's own
// indexes). Anything else would act on the program's own writes (a trigger,
// a view), stand in for stored values, or make its writes fail later.
#include <string>

// Empty when the file may serve; otherwise the message to show, naming the
// first difference found and, as `shownName`, the file the user chose (the
// file examined may be a copy of it). Only the file's own bytes are read: a
// journal or write-ahead log beside it is ignored, since it does not travel
// with a copy of the file.
std::string CheckProjectDatabase(const std::string& fileName, const std::string& shownName = "");

// Empty when SQLite's own check finds every page, row and index entry of the
// file where it belongs; otherwise the message to show, giving SQLite's first
// complaint. Reads the file's own bytes only, as above; the whole file is
// read, so this is for the copy that is about to be used.
std::string CheckDatabaseIntact(const std::string& fileName, const std::string& shownName = "");

// The message that refuses the file `shownName`, for the reason `why`.
std::string NotProjectDatabase(const std::string& shownName, const std::string& why);

// The schema and reference rows of the database the program ships.
const char* ProjectDatabaseScript();
