#pragma once
// Keyword suggestions from the outside keyword-research service, and the
// competing-sites count read from a search-engine result page.
//
// The service is asked by posting its search form (query, submit, id); it
// may answer with a captcha, whose code the user types, and the form goes
// out once more with it. Everything is synchronous: the caller's thread
// waits for the service. What the exchange needs from its surroundings (the
// form id, messages, the captcha question) comes in a TKeywordSession, so it
// runs headless in tests; uFormCaptcha.h gives the desktop session.
#include "uStrings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The service's search page; scheme and host are ours to choose.
inline constexpr const char* KeywordServiceSearchUrl = "http://keywords.seomarvolent.com/search.html";
inline constexpr const char* KeywordUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.2.12) Gecko/20101026 Firefox/3.6.12";
inline constexpr int KeywordConnectTimeoutMs = 15000;
// Longest silence between two received bytes (and before the first).
inline constexpr int KeywordReceiveTimeoutMs = 30000;
inline constexpr long KeywordMaxRedirects = 5;
inline constexpr std::size_t KeywordMaxAnswerBytes = 16u * 1024u * 1024u;

// A failed request; the message says why (libcurl's text, "Read timed out",
// or the status line of an answer with status 400 or more).
class EKeywordRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The HTTP client of one run: one connection state whose cookies (kept in
// memory) carry from each request to the next. Sends the browser-like
// headers the service expects, takes gzip and deflate answers, follows at
// most KeywordMaxRedirects redirects over http and https only.
// Not for use from two threads at once.
class TKeywordHttpClient {
public:
    explicit TKeywordHttpClient(std::string searchUrl = KeywordServiceSearchUrl);
    ~TKeywordHttpClient();
    TKeywordHttpClient(const TKeywordHttpClient&) = delete;
    TKeywordHttpClient& operator=(const TKeywordHttpClient&) = delete;

    const std::string& SearchUrl() const { return searchUrl_; }
    // Scheme and host (with port) of the search page, no trailing "/".
    std::string RootUrl() const;
    // Values <= 0 keep the default.
    void SetTimeouts(int connectMs, int receiveMs);

    // Posts an application/x-www-form-urlencoded body to the search page and
    // returns the decoded answer body. Throws EKeywordRequestError.
    std::string PostForm(const std::string& body);

private:
    struct TImpl;
    std::string searchUrl_;
    std::unique_ptr<TImpl> impl_;
};

// Everything the exchange needs besides the client.
struct TKeywordSession {
    TKeywordHttpClient* Client = nullptr;
    // The id the service handed out last (0 at the start of a run).
    int* FormId = nullptr;
    std::function<void(const std::string& text)> ShowMessage;
    // Shows the captcha image and returns what the user typed.
    std::function<std::string(const std::string& imageUrl)> AskCaptchaCode;
    // Lets queued window messages through (repaints) before the wait.
    std::function<void()> ProcessMessages;
};

// Field value for the form body: "&", "=", "+" and "%" percent-encoded so
// they cannot break the body; everything else, blanks included, as it is.
std::string EncodeFormValue(const std::string& value);

// Posts the seed phrase (the caller trims it; never empty) and appends the
// answer's rows to the list, one entry per row: "keyword --**-- count" with
// the keyword in lower case, or the rest of a row that gives none. A failed
// request is reported through ShowMessage ("Error encountered during POST: "
// and why) and adds nothing.
void FindKeywordSuggestions(TKeywordSession& session, const std::string& seed, std::vector<std::string>& list);

// The answer's result rows as FindKeywordSuggestions appends them.
void ParseKeywordSuggestions(std::string answer, std::vector<std::string>& list);

// The captcha page: seven XHTML lines showing the image at 240 by 80 pixels.
// The list is emptied first.
void BuildCaptchaPage(std::vector<std::string>& captchaHtml, const std::string& imageUrl);

// The result count a search-engine page shows in its resultCount element,
// thousands separators ("," ".") dropped; -1 when the page shows none or
// an unreadable one. Fetches with HttpGet.
int GetYahooResultCount(const std::string& url);
// Same for a page already at hand.
int ReadYahooResultCount(const std::string& page);
