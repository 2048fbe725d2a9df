/*
 * Posts the keyword service's search form over one libcurl easy handle, driven through a multi
 * handle, and turns the HTML answers into suggestion lines. TKeywordHttpClient configures the
 * handle once in its constructor. Each PostForm resets the shared TTransfer, whose body, status
 * line and silence clock OnBody and OnHeader fill while DriveTransfer runs. FindKeywordSuggestions
 * posts the seed; when the answer carries the captcha marker it cuts an image path and a new id
 * out of it, asks the session for the code and posts once more. ParseKeywordSuggestions then
 * narrows the answer to the result table and cuts it into rows.
 */
#include "uFindOvertureKeywords.h"

#include "FastStringFuncs.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uPageAnalysis.h"
#include "uSilenceLimit.h"
#include "uStrings.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

// Marker pairs matched literally in the captcha answer; FindKeywordSuggestions cuts out the text
// that each start and end pair brackets.
const char* const CaptchaSign = "Please enter image code:";
const char* const ImageStart = "<td rowspan=\"2\"><img src=\"";
const char* const ImageEnd = "\" style=\"border:";
const char* const IdStart = "<input type=\"hidden\" name=\"id\" value=\"";
const char* const IdEnd = "\">";
// Bounds of the result table; when either is absent the parse keeps that side of the answer whole.
const char* const ResultsStart = "<table cellspacing=\"1\" cellpadding=\"3\" width=\"400\" border=\"0\">";
const char* const ResultsEnd = "<table cellpadding=10 width=300 style=\"border:1px solid #CCCCDD;\">";
// Start and end of one result row, as ExtractNextTagFrom walks them.
const char* const RowStart = "<td><a href=\"#\" onclick=\"document.search_form.query.value =";
const char* const RowEnd = "</tr>";
const char* const PostErrorPrefix = "Error encountered during POST: ";


// The state of one transfer, reached from libcurl's callbacks.
struct TTransfer {
    // Grows by OnBody up to KeywordMaxAnswerBytes.
    std::string Body;
    std::string StatusLine;  // of the last response header block
    // Set when the next chunk would pass the limit; PostForm checks it before libcurl's result,
    // which is then only the write error the refusal caused.
    bool TooLarge = false;
    // Touched by both callbacks, so the receive timeout counts from the last bytes of any kind.
    TSilenceClock Clock;
};

// Returning fewer bytes than libcurl passed makes it abort the transfer, which is how both the
// size limit and a failed append stop it. The size argument is ignored because libcurl passes 1
// for it.
size_t OnBody(char* data, size_t, size_t count, void* user)
{
    auto& t = *static_cast<TTransfer*>(user);
    t.Clock.Touch();
    // With 16 MiB minus 10 bytes already held, a 20-byte chunk trips the limit and none of it is
    // kept.
    if (t.Body.size() + count > KeywordMaxAnswerBytes) {
        t.TooLarge = true;
        return 0;
    }
    try {
        t.Body.append(data, count);
    } catch (...) {
        return 0;  // no exception may cross libcurl's C frames
    }
    return count;
}

// Keeps only lines that start with "HTTP/", so after a redirect or an interim response the last
// block's status line is the one kept; other header lines pass through.
size_t OnHeader(char* data, size_t, size_t count, void* user)
{
    auto& t = *static_cast<TTransfer*>(user);
    t.Clock.Touch();
    // The length check comes first so that the five-byte view never reads past the chunk.
    if (count >= 5 && std::string_view(data, 5) == "HTTP/") {
        try {
            t.StatusLine = Trim(std::string(data, count));
        } catch (...) {
            return 0;
        }
    }
    return count;
}

// Deletes through the first occurrence of the marker; False when absent.
bool DropThrough(std::string& text, const std::string& marker)
{
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return false;
    // For "abXYcd" and marker "XY" the marker is found at 2, and the first 4 characters go,
    // leaving "cd".
    text.erase(0, at + marker.size());
    return true;
}

} // namespace

// Owns the libcurl handles and the header list; the client only reaches them through impl_.
struct TKeywordHttpClient::TImpl {
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
    curl_slist* Headers = nullptr;
    // Registered as the error buffer, so it must live as long as the easy handle, which the shared
    // owner guarantees.
    char ErrorText[CURL_ERROR_SIZE] = {};
    int ConnectMs = KeywordConnectTimeoutMs;
    int ReceiveMs = KeywordReceiveTimeoutMs;
    TTransfer Transfer;

    // The multi handle is cleaned up before the easy one; PostForm has already removed the easy
    // handle after each transfer.
    ~TImpl()
    {
        if (Multi)
            curl_multi_cleanup(Multi);
        if (Easy)
            curl_easy_cleanup(Easy);
        curl_slist_free_all(Headers);
    }
};

TKeywordHttpClient::TKeywordHttpClient(std::string searchUrl) : searchUrl_(std::move(searchUrl)), impl_(new TImpl)
{
    InitHttp();
    impl_->Easy = curl_easy_init();
    impl_->Multi = curl_multi_init();
    if (!impl_->Easy || !impl_->Multi)
        return;  // every post then fails with a message
    // An "Expect:" line with no value stops libcurl from sending its own Expect header with the
    // POST.
    for (const char* header : {"Connection: keep-alive",
                               "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
                               "Accept-Charset: ISO-8859-1,utf-8;q=0.7,*;q=0.7",
                               "Accept-Language: en-us,en;q=0.5",
                               "Content-Type: application/x-www-form-urlencoded",
                               "Expect:"})
        impl_->Headers = curl_slist_append(impl_->Headers, header);
    CURL* h = impl_->Easy;
    TTransfer* t = &impl_->Transfer;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, impl_->Headers);
    curl_easy_setopt(h, CURLOPT_USERAGENT, KeywordUserAgent);
    // Every request names the search page itself as its referrer.
    curl_easy_setopt(h, CURLOPT_REFERER, searchUrl_.c_str());
    // Libcurl announces and decodes these; a header of our own would not be decoded.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip,deflate");
    // Cookies live in memory for the client's life.
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // Both the first request and every redirect are limited to http and https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, KeywordMaxRedirects);
    // Keeps libcurl from using signals for timeouts, which matters when the client runs off the
    // main thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, impl_->ErrorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    // The callbacks get the address of Transfer; it stays valid because TImpl sits on the heap and
    // PostForm reassigns Transfer in place rather than replacing it.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t);
    AttachSilenceClock(h, t->Clock);
}

TKeywordHttpClient::~TKeywordHttpClient() = default;

std::string TKeywordHttpClient::RootUrl() const
{
    const auto scheme = searchUrl_.find("://");
    if (scheme == std::string::npos)
        return searchUrl_;
    const auto path = searchUrl_.find_first_of("/?#", scheme + 3);
    return path == std::string::npos ? searchUrl_ : searchUrl_.substr(0, path);
}

// The stored values take effect on the next PostForm, which reads them.
void TKeywordHttpClient::SetTimeouts(int connectMs, int receiveMs)
{
    impl_->ConnectMs = connectMs > 0 ? connectMs : KeywordConnectTimeoutMs;
    impl_->ReceiveMs = receiveMs > 0 ? receiveMs : KeywordReceiveTimeoutMs;
}

std::string TKeywordHttpClient::PostForm(const std::string& body)
{
    TImpl& d = *impl_;
    if (!d.Easy || !d.Multi)
        throw EKeywordRequestError("The HTTP client could not be set up");
    if (!IsWebUrl(searchUrl_))
        throw EKeywordRequestError("Unsupported address: " + searchUrl_);
    CURL* h = d.Easy;
    // A fresh state per request, so the body, status line, size flag and clock of the previous
    // answer do not leak into this one.
    d.Transfer = TTransfer {};
    // Cleared so that an old message is not reported for a transfer that failed without writing
    // one.
    d.ErrorText[0] = '\0';
    const std::string wireUrl = EncodeUrlForWire(searchUrl_);
    curl_easy_setopt(h, CURLOPT_URL, wireUrl.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.ConnectMs));
    // The size is set before COPYPOSTFIELDS, so libcurl copies exactly that many bytes of the
    // body.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    if (curl_multi_add_handle(d.Multi, h) != CURLM_OK)
        throw EKeywordRequestError("The HTTP client could not start the request");

    CURLcode result = CURLE_OK;
    // result is passed by reference for DriveTransfer to fill.
    const TDriveResult driven =
        DriveTransfer(d.Multi, d.Transfer.Clock, std::chrono::milliseconds(d.ReceiveMs), result);
    // Removed before any check can throw, so the next PostForm can add the handle again.
    curl_multi_remove_handle(d.Multi, h);

    // Checked from most to least specific: silence, a failure to drive, the size flag (which would
    // otherwise surface as libcurl's write error), libcurl's code, then the HTTP status.
    if (driven == TDriveResult::Silent)
        throw EKeywordRequestError("Read timed out");
    if (driven == TDriveResult::Failed)
        throw EKeywordRequestError("The transfer could not be driven");
    if (d.Transfer.TooLarge)
        throw EKeywordRequestError("The answer is larger than " + std::to_string(KeywordMaxAnswerBytes) + " bytes");
    if (result != CURLE_OK)
        throw EKeywordRequestError(d.ErrorText[0] ? std::string(d.ErrorText) : std::string(curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400)
        throw EKeywordRequestError(d.Transfer.StatusLine.empty() ? "HTTP status " + std::to_string(status)
                                                                  : d.Transfer.StatusLine);
    // Moving the body out is fine because the next call resets Transfer anyway.
    return std::move(d.Transfer.Body);
}

std::string EncodeFormValue(const std::string& value)
{
    return PercentEncodeChars(value, "&=+%");
}

void ParseKeywordSuggestions(std::string answer, std::vector<std::string>& list)
{
    RemoveHeadSections(answer);
    // Erasing up to the start keeps the start marker itself; erasing from the end drops the end
    // marker and all after it.
    if (const auto at = answer.find(ResultsStart); at != std::string::npos)
        answer.erase(0, at);
    if (const auto at = answer.find(ResultsEnd); at != std::string::npos)
        answer.erase(at);
    answer = Trim(answer);

    std::string row;
    std::size_t pos = 0;
    // pos moves past each row, so each row is read once, in page order.
    while (ExtractNextTagFrom(answer, pos, row, RowStart, RowEnd)) {
        if (Trim(row).empty())
            continue;
        // Each cell is cut from the row; a missing one reads as empty and
        // leaves nothing of the row.
        auto takeCell = [&row](const char* start) {
            std::string cell;
            ExtractNextTag(row, cell, start, "</td>");
            return Trim(StripHtmlTags(cell));
        };
        const std::string keyword = takeCell("<td>");
        const std::string count = takeCell("<td align=right>");
        // For the cells "Foo Bar" and "12" this pushes "foo bar --**-- 12"; a count of "0" or an
        // empty keyword pushes whatever is left of the row instead.
        if (count != "0" && !keyword.empty())
            list.push_back(Format("%s --**-- %s", LowerCaseAscii(keyword).c_str(), count.c_str()));
        else
            list.push_back(row);
    }
}

void FindKeywordSuggestions(TKeywordSession& session, const std::string& seed, std::vector<std::string>& list)
{
    if (session.ProcessMessages)
        session.ProcessMessages();
    auto report = [&](const std::string& text) {
        if (session.ShowMessage)
            session.ShowMessage(text);
    };
    // A failure turns into a message and an empty answer; an empty answer holds no captcha marker,
    // and the parse finds no rows in it.
    auto post = [&](const std::string& body) -> std::string {
        try {
            if (!session.Client)
                throw EKeywordRequestError("No HTTP client");
            return session.Client->PostForm(body);
        } catch (const std::exception& e) {
            report(PostErrorPrefix + std::string(e.what()));
            return {};
        }
    };

    // Without a stored id the form goes out with 0.
    std::string idText = std::to_string(session.FormId ? *session.FormId : 0);
    std::string answer = post("query=" + EncodeFormValue(seed) + "&" + "submit=submit&" + "id=" + EncodeFormValue(idText));

    if (answer.find(CaptchaSign) != std::string::npos) {
        std::string imageSource;
        // The image path is everything after ImageStart up to ImageEnd, or to the end of the
        // answer when ImageEnd is absent.
        if (DropThrough(answer, ImageStart)) {
            imageSource = answer;
            if (const auto end = imageSource.find(ImageEnd); end != std::string::npos)
                imageSource.erase(end);
            imageSource = Trim(imageSource);
        }
        // This search runs on the answer already cut after the image, so only an id that follows
        // the image is found.
        if (DropThrough(answer, IdStart)) {
            if (const auto end = answer.find(IdEnd); end != std::string::npos) {
                answer.erase(end);
                idText = Trim(answer);
                int id = 0;
                // The id is stored only when it reads as a whole number, but the second post sends
                // idText either way.
                if (session.FormId && WholeNumber(idText, id))
                    *session.FormId = id;
            }
        }
        // When no image path was found there is no second post, and the captcha answer itself goes
        // to the parse.
        if (!imageSource.empty()) {
            const std::string imageUrl = (session.Client ? session.Client->RootUrl() : std::string()) + "/" + imageSource;
            std::string code;
            if (session.AskCaptchaCode)
                code = session.AskCaptchaCode(imageUrl);
            if (session.ProcessMessages)
                session.ProcessMessages();
            answer = post("security_code=" + EncodeFormValue(Trim(code)) + "&" + "query=" + EncodeFormValue(seed) + "&"
                          + "submit=submit&" + "id=" + EncodeFormValue(idText));
        }
    }
    ParseKeywordSuggestions(std::move(answer), list);
}

// assign replaces anything already in the list before the page lines are added.
void BuildCaptchaPage(std::vector<std::string>& captchaHtml, const std::string& imageUrl)
{
    captchaHtml.assign(std::begin(XhtmlPageHead), std::end(XhtmlPageHead));
    captchaHtml.push_back("<BODY MARGINWIDTH=\"0\" MARGINHEIGHT=\"0\" LEFTMARGIN=\"0\" TOPMARGIN=\"0\">");
    captchaHtml.push_back("<center><img style=\"border: none; vertical-align: bottom\" src=\"" + imageUrl
                          + "\" width=\"240\" height=\"80\" /></center>");
    captchaHtml.push_back("</body>");
    captchaHtml.push_back("</html>");
}

int ReadYahooResultCount(const std::string& page)
{
    std::string block;
    std::size_t pos = 0;
    if (!ExtractNextTagFrom(page, pos, block, "<strong id=\"resultCount\">", "</strong>"))
        return -1;
    std::string digits = Trim(StripHtmlTags(block));
    // "1,234,567" becomes "1234567" before it is read as a number.
    digits.erase(std::remove_if(digits.begin(), digits.end(), [](char c) { return c == ',' || c == '.'; }),
                 digits.end());
    int value = 0;
    // Text that WholeNumber cannot read gives -1, as a missing element does.
    return WholeNumber(digits, value) ? value : -1;
}

int GetYahooResultCount(const std::string& url)
{
    return ReadYahooResultCount(HttpGetTimeout(url, HttpDefaultReceiveTimeoutMs));
}
