#pragma once
// Generated HTML (the analysis report, the captcha page) into an embedded
// browser that already holds a document (navigate it to "about:blank" first).
#include <string>

class TWebBrowser;

// With `clear` the document's old content goes first; the HTML is then
// appended at the end of the body. Throws std::runtime_error with the
// browser's message when the document cannot be written.
void WriteHtmlToBrowser(TWebBrowser* browser, const std::string& html, bool clear);
