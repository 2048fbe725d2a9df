#pragma once
// INI files read and written the way the Windows profile routines do it:
// section and key names match without regard to ASCII case, values are raw
// text, and a write replaces or adds one line while every other line of the
// file (comments, other sections, lines we do not understand) stays as it was.
//
// Nothing is cached: every call reads the file afresh, and every write goes to
// disk at once through a temporary file that is renamed over the original, so
// a crash mid-write never leaves half a file behind.
#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // The value of the first matching key in the first matching section,
    // trimmed of blanks and tabs; `defaultValue` when the file, the section or
    // the key is missing or the file cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue = "") const;
    // Decimal integer with an optional sign; `defaultValue` when missing, not a
    // number or out of the 32-bit range.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // False when nothing was written: the file exists but cannot be read
    // (writing would lose its other lines), the folder is not writable, or a
    // name or the value would break the line structure (line breaks, a key
    // with '=' or starting with '[' or ';', a section with ']', empty names).
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);

    // Writes are never buffered; kept for callers that flush after writing.
    bool UpdateFile() { return true; }

private:
    std::string fileName_;
};

// settings.ini beside the program, unless a test pointed it elsewhere.
std::string GetSettingsFileName();
// Empty restores the default.
void SetSettingsFileNameOverride(const std::string& path);
