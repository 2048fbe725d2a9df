#pragma once
#include <string>

// The page and URL text routines belong to this module too.
#include "uHelperText.h"

// Full path of the project database: the program's folder plus "seomv.mdb".
std::string GetDatabaseFileName();

// One line "SEO Marvolent: <message>" on standard error; safe from any thread.
void DebugLog(const std::string& message);

// printf-style formatting into a std::string, for DebugLog lines and messages.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Folder of the running executable, with a trailing '/'.
std::string GetProgramFolder();

// Tests point the database path at a scratch copy; empty restores the default.
void SetDatabaseFileNameOverride(const std::string& path);
