/*
 * Reads and writes key=value settings in an INI-style text file, reading the whole file again on
 * every call, with nothing cached. The text is split into lines that keep their own line endings.
 * ParseLine classifies each line, and Locate finds the first section whose name matches without
 * regard to ASCII case, then the first matching key within it. WriteString edits that line list
 * and writes the whole file back through a temporary file and a rename, holding a process-wide
 * mutex from the read to the rename. The settings path is the override when one is set, otherwise
 * settings.ini in the program folder.
 */
#include "uIniFile.h"

#include "uHelper.h"
#include "uStrings.h"
#include "uTextFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::mutex g_overrideLock;
std::string g_override;
// Serialises read-modify-write cycles within the process.
std::mutex g_writeLock;

struct TLine {
    std::string text;    // without the line break
    std::string ending;  // "\n", "\r\n" or "" for a last line without one
};

enum class TLineKind { Other, Section, Key };

struct TParsed {
    TLineKind kind = TLineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

std::string TrimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

TParsed ParseLine(const std::string& text, bool firstLine)
{
    std::string s = text;
    // A byte-order mark is removed only from the first line, so it cannot glue itself onto the
    // first section or key name.
    if (firstLine && s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        s.erase(0, 3);
    s = TrimBlanks(s);
    TParsed p;
    if (s.empty() || s[0] == ';')
        return p;
    if (s[0] == '[') {
        size_t close = s.find(']');
        p.kind = TLineKind::Section;
        // A header without ']' takes the rest of the line as its name; for example, "[Main" gives
        // "Main".
        p.name = TrimBlanks(s.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return p;
    }
    // The split is at the first '=', so "a=b=c" gives the name "a" and the value "b=c".
    size_t eq = s.find('=');
    if (eq == std::string::npos)
        return p;
    p.kind = TLineKind::Key;
    p.name = TrimBlanks(s.substr(0, eq));
    p.value = TrimBlanks(s.substr(eq + 1));
    return p;
}

// Reads the whole file; a missing file is an empty one. False only when the
// file exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file counts as empty, so reads return their defaults and WriteString creates the
    // file.
    if (fd < 0)
        return errno == ENOENT;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

std::vector<TLine> SplitLines(const std::string& content)
{
    std::vector<TLine> lines;
    size_t pos = 0;
    // Empty content gives no lines, and a final "\n" does not add an empty last line.
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        TLine line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            line.text = content.substr(pos, nl - pos);
            line.ending = "\n";
            pos = nl + 1;
        }
        // A '\r' is removed only in front of a '\n'; a lone '\r' at the very end stays in the
        // text.
        if (!line.ending.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending = "\r\n";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct TLocation {
    long section = -1;      // index of the section's header line
    long lastContent = -1;  // last non-blank line of the section
    long key = -1;          // index of the key's line
    std::string value;
};

TLocation Locate(const std::vector<TLine>& lines, const std::string& section, const std::string& key)
{
    TLocation loc;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        TParsed p = ParseLine(lines[i].text, i == 0);
        if (p.kind == TLineKind::Section) {
            // Any header that follows the matching section ends the search, so keys in a second
            // section of the same name are never seen.
            if (inSection)
                break;  // the first matching section is the one that counts
            if (SameTextAscii(p.name, section)) {
                inSection = true;
                // lastContent starts at the header, so a key added to an empty section goes
                // directly below the header.
                loc.section = loc.lastContent = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move lastContent, so a new key goes before the blank lines that close
        // the section.
        if (!TrimBlanks(lines[i].text).empty())
            loc.lastContent = static_cast<long>(i);
        // An empty key, as SectionExists passes, never matches. When a key appears twice, the
        // first one wins.
        if (p.kind == TLineKind::Key && loc.key < 0 && !key.empty() && SameTextAscii(p.name, key)) {
            loc.key = static_cast<long>(i);
            loc.value = p.value;
        }
    }
    return loc;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

bool ValidNames(const std::string& section, const std::string& key, const std::string& value)
{
    if (section.empty() || key.empty())
        return false;
    // A line break would split the entry into several lines when the file is read again.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    if (section.find(']') != std::string::npos)
        return false;
    // A key containing '=' would split at a different place when read again, and a key starting
    // with '[' or ';' would be read as a header or a comment.
    if (key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';')
        return false;
    return true;
}

// Replaces the file with `content` through a temporary file in the same folder.
bool ReplaceFile(const std::string& path, const std::string& content)
{
    std::string target = path;
    // Write through a symbolic link rather than replacing the link itself.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    mode_t mode = 0644;
    struct stat st;
    // An existing file keeps its permission bits; a new file gets 0644 through fchmod, because
    // mkstemp creates files with 0600.
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // fsync runs before the rename, so the data is on disk before the new file takes the old one's
    // place.
    bool ok = WriteAll(fd, content.data(), content.size()) == 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close runs even when writing failed, so the descriptor is always released.
    ok = (::close(fd) == 0) && ok;
    // The rename happens within one folder. On any failure the temporary file is removed and the
    // original file is left as it was.
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    std::string content;
    if (!ReadWholeFile(fileName_, content))
        return defaultValue;
    TLocation loc = Locate(SplitLines(content), section, key);
    return loc.key >= 0 ? loc.value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    int value = defaultValue;
    // ReadString's default is '', so a missing key and an empty value are treated alike; whenever
    // WholeNumber fails, defaultValue is returned.
    return WholeNumber(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TIniFile::SectionExists(const std::string& section) const
{
    std::string content;
    if (!ReadWholeFile(fileName_, content))
        return false;
    return Locate(SplitLines(content), section, "").section >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    std::string content;
    if (!ReadWholeFile(fileName_, content))
        return false;
    return Locate(SplitLines(content), section, key).key >= 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Names are trimmed the same way ParseLine trims them, so the lookup finds what a later read
    // will see. The value is written untrimmed, but reads trim it.
    const std::string sec = TrimBlanks(section);
    const std::string k = TrimBlanks(key);
    if (!ValidNames(sec, k, value))
        return false;

    // The lock covers the read through to the rename, so two writers in this process cannot lose
    // each other's changes; other processes are not covered.
    std::lock_guard<std::mutex> hold(g_writeLock);
    std::string content;
    if (!ReadWholeFile(fileName_, content))
        return false;
    std::vector<TLine> lines = SplitLines(content);

    // New lines copy the first line ending in the file; a file with no line breaks gets "\n".
    std::string newline = "\n";
    for (const TLine& l : lines)
        if (!l.ending.empty()) {
            newline = l.ending;
            break;
        }

    TLocation loc = Locate(lines, sec, k);
    if (loc.key >= 0) {
        // Keep the key as the file spells it; only the value changes.
        TParsed p = ParseLine(lines[loc.key].text, loc.key == 0);
        std::string prefix;
        if (loc.key == 0 && lines[0].text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            prefix = "\xEF\xBB\xBF";
        lines[loc.key].text = prefix + p.name + "=" + value;
    } else if (loc.section >= 0) {
        TLine& after = lines[loc.lastContent];
        // When the section's last line has no ending, it gets one, so the inserted line does not
        // join onto it.
        if (after.ending.empty())
            after.ending = newline;
        lines.insert(lines.begin() + loc.lastContent + 1, TLine{k + "=" + value, newline});
    } else {
        // The new section and key are appended at the end of the file, after a line ending is
        // added to an unterminated last line.
        if (!lines.empty() && lines.back().ending.empty())
            lines.back().ending = newline;
        lines.push_back(TLine{"[" + sec + "]", newline});
        lines.push_back(TLine{k + "=" + value, newline});
    }

    std::string out;
    out.reserve(content.size() + k.size() + value.size() + sec.size() + 8);
    for (const TLine& l : lines)
        out += l.text + l.ending;
    return ReplaceFile(fileName_, out);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

std::string GetSettingsFileName()
{
    {
        std::lock_guard<std::mutex> hold(g_overrideLock);
        if (!g_override.empty())
            return g_override;
    }
    // A non-empty override wins; otherwise the settings file is the one beside the executable.
    return GetProgramFolder() + "settings.ini";
}

void SetSettingsFileNameOverride(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_overrideLock);
    g_override = path;
}
