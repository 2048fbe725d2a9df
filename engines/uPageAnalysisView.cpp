/*
 * Writes generated HTML into an embedded browser's document, optionally clearing it first; a null
 * browser throws.
 */
#include "uPageAnalysisView.h"

#include "uBrowser.h"

#include <stdexcept>

void WriteHtmlToBrowser(TWebBrowser* browser, const std::string& html, bool clear)
{
    if (!browser)
        throw std::runtime_error("No browser to write to");
    if (clear)
        browser->ClearDocument();
    browser->PasteHtmlAtEnd(html);
}
