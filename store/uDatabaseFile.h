#pragma once
// The database file as a file: its mode, copies of it and its replacement.
// The project database holds FTP and mail passwords in clear, so every copy
// the system makes of it is readable and writable by its owner only.
#include <string>

// Copies `from` to a new file `to` of mode 0600, flushed to disk. False when
// a file of that name exists (nothing is written then); throws
// std::runtime_error when the copy fails, leaving no part of it behind.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

// Takes read and write rights of group and others from a file of this user.
// True when the mode was changed; `oldMode` then receives the mode before.
bool NarrowToOwner(const std::string& path, unsigned* oldMode = nullptr);

// At start: the database in use and its backup, when this user's and open to
// others, are narrowed to their owner, with a debug line for each.
void NarrowDatabaseFileModes();

// Puts a copy of `source` in place of `live`, keeping the old file as
// `backup`. The file at `live` is at every moment the old one or the new one,
// whole: the copy goes to a temporary file of mode 0600 beside `live` and is
// flushed, the old file gets its backup name as a second link (a rename where
// links are not supported), and only then does the copy take the live name.
// An existing backup is never replaced: "Unable to create backup file." is
// thrown before anything is copied. A failure before the copy takes the live
// name leaves `live` and `backup` as they were and removes the copy.
void ReplaceKeepingBackup(const std::string& source, const std::string& live, const std::string& backup);
