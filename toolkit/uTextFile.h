#pragma once
// Export files: whole-file replacement and the escaping of CSV fields and
// HTML text; the write loop every file writer shares.
#include <cstddef>
#include <string>

// Writes all `size` bytes to `fd`, again after an interrupted call: 0, or
// the errno of the write that failed.
int WriteAll(int fd, const char* data, size_t size);

// Replaces the file with `text` as one piece: written beside it first and
// then renamed over it, so a failed write leaves the old file as it was.
// A replaced file's mode carries over; a new file (or one put in the place of
// a link, which is replaced and not followed) gets 0666 less the umask.
// Throws std::runtime_error naming the file when it cannot be written.
void WriteTextFile(const std::string& path, const std::string& text);

// A CSV field, trimmed; one holding ";", a double quote, CR or LF is quoted
// with its quotes doubled.
std::string CsvField(const std::string& text);
// "&", "<", ">", '"' and "'" as entities, for element text and attribute values.
std::string HtmlEscape(const std::string& text);
