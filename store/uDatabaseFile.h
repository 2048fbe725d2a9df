#pragma once
// The database file as a file: its mode, copies of it and its replacement.
// The project database holds FTP and mail passwords in clear, so every copy
// the system makes of it is readable and writable by its owner only.
#include <functional>
#include <stdexcept>
#include <string>

// What the copies of an export carry after the chosen name, before six
// random characters, until they take that name.
inline constexpr const char* ExportCopyTag = ".export-";

// Thrown where a file is to be copied and what stands at its name is not a
// regular file.
class TNotRegularFile : public std::runtime_error {
public:
    TNotRegularFile(const std::string& path, std::string kind);
    // What it is instead: "a named pipe", "a character device", ...
    const std::string& Kind() const { return kind_; }

private:
    std::string kind_;
};

// Takes read and write rights of group and others from a regular file of
// this user, never through a symbolic link. True when the mode was changed;
// `oldMode` then receives the mode before.
bool NarrowToOwner(const std::string& path, unsigned* oldMode = nullptr);

// At start: the database in use and its backup, when this user's and open to
// others, are narrowed to their owner, with a debug line for each.
void NarrowDatabaseFileModes();

// At start, with the single-instance lock held: removes what an import that
// did not finish leaves beside the database in use, with a debug line for
// each: its copies (regular files of this user named as the import names
// them) and a backup that is only a second name of the database in use.
void RemoveImportLeftovers();

// Before an export to `target`: removes what an export to that name that did
// not finish left beside it (its copies and their journals, regular files
// of this user only, no link followed), with a debug line for each.
void RemoveExportLeftovers(const std::string& target);

// A new file of mode 0600 beside `beside`, named `beside` + `tag` + six
// random characters, holding a copy of `from` (not yet flushed to disk:
// PutInPlace does that, and so does the import before the copy takes the
// live name); its path.
// `from` is opened once, without blocking, and copied from that descriptor
// up to the size it had then. Throws TNotRegularFile, before anything is
// made, when it is not a regular file, and std::runtime_error, leaving
// nothing behind, when the copy fails.
std::string CopyToTempBeside(const std::string& from, const std::string& beside, const char* tag);

// Flushes the complete file `temp` and gives it the name `target`, replacing
// a file of that name, so that the rename survives a power cut. Throws
// std::runtime_error when that fails; `temp` is then removed.
void PutInPlace(const std::string& temp, const std::string& target);

// Puts a copy of `source` in place of `live`, keeping the old file as
// `backup`. The file at `live` is at every moment the old one or the new one,
// whole: the copy goes to a temporary file of mode 0600 beside `live` (named
// `live` + ".import-" + six characters), `check` examines that copy, the
// copy is flushed, the old file gets its backup name as a second link (a rename where
// links are not supported), and only then does the copy take the live name.
// Returns '' when the copy took the live name; otherwise what `check` said
// of the copy, with the copy removed and nothing else changed. A `source`
// that is not a regular file throws TNotRegularFile, nothing changed. An
// existing backup is never replaced: "Unable to create backup file." is
// thrown before anything is copied. Other failures throw; one before the
// copy takes the live name leaves `live` and `backup` as they were and
// removes the copy.
std::string ReplaceKeepingBackup(const std::string& source, const std::string& live, const std::string& backup,
                                 const std::function<std::string(const std::string& copy)>& check = {});
