#pragma once
// The code page of a text file the user brings (the links-page template):
// UTF-8 when its bytes are valid UTF-8, else Windows-1252, the code page such
// files are written in on the systems they usually come from. The editor works
// in UTF-8; the file and the pages made from it keep the file's own bytes.
#include <string>

enum class TCodePage { Utf8, Windows1252 };

TCodePage DetectCodePage(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);

// The text in UTF-8. Every Windows-1252 byte has a character, the five unused
// ones included (as the C1 controls of the same number), so converting back
// gives the same bytes.
std::string CodePageToUtf8(const std::string& bytes, TCodePage codePage);
// UTF-8 text in the code page; a character the code page has no byte for goes
// in as a numeric character reference ("&#8364;" style, in decimal), which
// every browser reads whatever the page's charset. UTF-8 passes unchanged.
std::string Utf8ToCodePage(const std::string& text, TCodePage codePage);
