#include "uPromoteText.h"

#include "FastStrings.h"
#include "uStrings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::string EncodeQueryValue(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FillBacklinksTemplate(const std::string& urlTemplate, const std::string& competitorUrl)
{
    return ReplaceWithFlags(urlTemplate, "MY_URL", EncodeQueryValue(competitorUrl), rfReplaceAll | rfIgnoreCase);
}

bool IsHtmlExportName(const std::string& fileName)
{
    return fileName.find(".html") != std::string::npos;
}

std::string CsvField(const std::string& text)
{
    const std::string field = Trim(text);
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string BacklinksExportText(const std::vector<TBacklinkRow>& rows, bool html)
{
    std::string text;
    for (const TBacklinkRow& row : rows) {
        std::string line;
        if (html) {
            if (row.size() < 3)
                continue;
            line = "<a href=\"" + HtmlEscape(row[1]) + "\" target=\"_blank\">" + HtmlEscape(row[2]) + "</a><br>";
        } else {
            if (row.size() < 5)
                continue;
            for (size_t i = 0; i < 5; ++i)
                line += (i ? ";" : "") + CsvField(row[i]);
        }
        if (Trim(line).empty())
            continue;
        text += line + "\r\n";
    }
    return text;
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    auto fail = [&](int error) {
        throw std::runtime_error("Cannot write the file " + path + ": " + std::strerror(error));
    };
    // A name of its own beside the target, so no other file is touched.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // as a newly created file would be
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        fail(error);
    }
}
