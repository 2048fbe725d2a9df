#pragma once
// What the Promote tests share: the loopback server standing in for the
// search engines, the found sites and the rank endpoint (through its proxy
// mode), and result pages in each engine's layout.
#include "LoopbackHttpServer.h"
#include "ProxyEnvironment.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class TEngine { Google, Yahoo, MSN };

struct TEngineInfo {
    const char* name;      // key in table engines
    const char* endpoint;  // what the shipped "forms_url" template asks
    const char* startKey;  // query keys of MY_START_NUM and MY_NUM_PER_PAGE
    const char* countKey;
};

inline TEngineInfo Info(TEngine engine)
{
    switch (engine) {
    case TEngine::Yahoo: return {"yahoo", "http://search.yahoo.com/search", "b", "n"};
    case TEngine::MSN: return {"msn", "http://www.bing.com/search", "first", "count"};
    default: return {"google", "http://www.google.com/search", "start", "num"};
    }
}

struct TResult {
    std::string url;  // "http://host/path"
    std::string title;
};

// One result block as the engine's parser expects it.
inline std::string ResultBlock(TEngine engine, const TResult& r)
{
    switch (engine) {
    case TEngine::Yahoo:
        // The engine's redirect carries the target with an escaped "http:".
        return "<div><h3><a href=\"http://r.search.yahoo.com/x/**http%3a" + r.url.substr(5) + "\" data-x=\"1\">" +
               r.title + "</a></h3></div>";
    case TEngine::MSN:
        return "<h3><a href=\"" + r.url + "\" onmousedown=\"return t(this)\">" + r.title + "</a></h3><p>snippet</p>";
    default:
        return "<h3 class=\"r\"><a href=\"" + r.url + "\" class=l>" + r.title + "</a></h3><p>snippet</p>";
    }
}

inline std::string ResultPage(TEngine engine, const std::vector<TResult>& results)
{
    std::string page = "<html><head><title>results</title></head><body>";
    for (const auto& r : results)
        page += ResultBlock(engine, r);
    return page + "</body></html>";
}

// Value of `key` in a query "a=1&b=2"; '' when absent.
inline std::string QueryValue(const std::string& query, const std::string& key)
{
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(at, end - at);
        if (pair.compare(0, key.size() + 1, key + "=") == 0)
            return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return "";
}

// The n-th result of the whole search: a site of its own.
inline TResult NumberedResult(int n)
{
    const std::string site = "http://www.site" + std::to_string(n) + ".com";
    return {site + "/add-url.html", "Add Site " + std::to_string(n)};
}

// Serves numbered result pages at `info.endpoint`: `linesAt(start, perPage)`
// is the number of results of each page, `page(start, lines)` writes the page
// of `lines` results numbered on from `start`.
inline void ServeNumberedPages(TLoopbackHttpServer& server, const TEngineInfo& info,
                               std::function<int(int start, int perPage)> linesAt,
                               std::function<std::string(int start, int lines)> page)
{
    const std::string startKey = info.startKey, countKey = info.countKey;
    server.OnRequest(info.endpoint, [startKey, countKey, linesAt, page](const TLoopbackRequest& request) {
        const int start = std::atoi(QueryValue(request.Query, startKey).c_str());
        const int perPage = std::atoi(QueryValue(request.Query, countKey).c_str());
        return TLoopbackResponse::Ok(page(start, linesAt(start, perPage)));
    });
}

// Serves the engine's result pages; `linesAt(start, perPage)` is the number
// of results of each page, numbered on from `start`.
inline void ServeResults(TLoopbackHttpServer& server, TEngine engine, std::function<int(int start, int perPage)> linesAt)
{
    ServeNumberedPages(server, Info(engine), std::move(linesAt), [engine](int start, int lines) {
        std::vector<TResult> results;
        for (int i = 0; i < lines; ++i)
            results.push_back(NumberedResult(start + i));
        return ResultPage(engine, results);
    });
}

// The pages of the result requests to `info.endpoint` so far, as (start, per page).
inline std::vector<std::pair<int, int>> RequestedPages(const TLoopbackHttpServer& server, const TEngineInfo& info)
{
    std::vector<std::pair<int, int>> pages;
    for (const auto& r : server.RequestsTo(info.endpoint))
        pages.emplace_back(std::atoi(QueryValue(r.Query, info.startKey).c_str()),
                           std::atoi(QueryValue(r.Query, info.countKey).c_str()));
    return pages;
}

inline std::vector<std::pair<int, int>> RequestedPages(const TLoopbackHttpServer& server, TEngine engine)
{
    return RequestedPages(server, Info(engine));
}

// Every other page a client asks through the proxy: one whose description
// names its address; the rank endpoint answers `rank`.
inline void ServeSitesAndRanks(TLoopbackHttpServer& server, const std::string& rank = "5")
{
    server.SetFallback([](const TLoopbackRequest& request) {
        return TLoopbackResponse::Ok("<html><head><meta name=\"description\" content=\"  Page " + request.Host +
                                     request.Path + "  \"></head><body>form</body></html>");
    });
    server.On("http://toolbarqueries.google.com/search", TLoopbackResponse::Ok("Rank_1:1:" + rank, "text/plain"));
}

inline std::string DescriptionOf(const std::string& url)
{
    return "Page " + url.substr(7);  // as ServeSitesAndRanks writes it, without "http://"
}
