#pragma once
// What the Analyze tests share: the engines' backlink result pages in each
// engine's layout, the found pages with a link to the analysed site, and
// the rank endpoint, all answered by the loopback server in proxy mode.
//
// Found pages live on hosts written as IP addresses, so looking up their
// address never leaves the machine.
#include "PromoteTestSupport.h"  // TProxyEnvironment, QueryValue, TEngine

#include <functional>
#include <string>
#include <vector>

// What the shipped "backlinks_url" rows ask.
inline TEngineInfo BacklinksInfo(TEngine engine)
{
    switch (engine) {
    case TEngine::Yahoo: return {"yahoo", "http://siteexplorer.search.yahoo.com/search", "b", "n"};
    case TEngine::MSN: return {"msn", "http://www.bing.com/search", "first", "count"};
    default: return {"google", "http://www.google.com/search", "start", "num"};
    }
}

// The query key that carries the analysed site.
inline const char* TargetKey(TEngine engine)
{
    return engine == TEngine::Yahoo ? "p" : "q";
}

// The n-th backlink of a search: its own host 127.1.x.y, an address that
// needs no name lookup and stays on this machine even if a request ever
// went past the test's proxy.
inline std::string BacklinkHost(int n)
{
    return "127.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
}

inline std::string BacklinkUrl(int n)
{
    return "http://" + BacklinkHost(n) + "/links" + std::to_string(n) + ".html";
}

inline std::string BacklinkBlock(TEngine engine, const std::string& url, const std::string& title)
{
    switch (engine) {
    case TEngine::Yahoo: return "<td class=\"info\"><a href=\"" + url + "\">" + title + "</a></td>";
    case TEngine::MSN:
        return "<h3><a href=\"" + url + "\" onmousedown=\"return t(this)\">" + title + "</a></h3><p>snippet</p>";
    default: return "<h3 class=\"r\"><a href=\"" + url + "\" class=l>" + title + "</a></h3><p>snippet</p>";
    }
}

inline std::string BacklinkPage(TEngine engine, const std::vector<std::pair<std::string, std::string>>& results)
{
    std::string page = "<html><head><title>results</title></head><body><table>";
    for (const auto& [url, title] : results)
        page += BacklinkBlock(engine, url, title);
    return page + "</table></body></html>";
}

// Serves the engine's backlink pages; `linesAt(start, perPage)` is the
// number of results of each page, numbered on from `start`.
inline void ServeBacklinks(TLoopbackHttpServer& server, TEngine engine, std::function<int(int, int)> linesAt)
{
    ServeNumberedPages(server, BacklinksInfo(engine), std::move(linesAt), [engine](int start, int lines) {
        std::vector<std::pair<std::string, std::string>> results;
        for (int i = 0; i < lines; ++i)
            results.emplace_back(BacklinkUrl(start + i), "Links " + std::to_string(start + i));
        return BacklinkPage(engine, results);
    });
}

// The engine's result requests so far: (start, per page).
inline std::vector<std::pair<int, int>> BacklinkPages(const TLoopbackHttpServer& server, TEngine engine)
{
    return RequestedPages(server, BacklinksInfo(engine));
}

// Requests for found pages (any host that is not an engine's or the rank endpoint's).
inline std::vector<std::string> FetchedPages(const TLoopbackHttpServer& server)
{
    std::vector<std::string> urls;
    for (const auto& r : server.Requests())
        if (r.Proxied && r.Host.compare(0, 6, "127.1.") == 0)
            urls.push_back("http://" + r.Host + r.Path);
    return urls;
}

// Every found page links to the analysed site "www.mysite.com", to one other
// site and to itself; the rank endpoint answers `rank`.
inline void ServeBacklinkPages(TLoopbackHttpServer& server, const std::string& rank = "4")
{
    server.SetFallback([](const TLoopbackRequest& request) {
        return TLoopbackResponse::Ok("<html><body><p>Friends:</p><a href=\"http://www.mysite.com/\">Anchor on " +
                                     request.Host + "</a> <a href=\"http://www.other.org/a.html\">other</a> "
                                     "<a href=\"http://" + request.Host + "/self.html\">self</a></body></html>");
    });
    server.On("http://toolbarqueries.google.com/search", TLoopbackResponse::Ok("Rank_1:1:" + rank, "text/plain"));
}

inline std::string AnchorOn(const std::string& url)
{
    const size_t hostStart = url.find("//") + 2;
    return "Anchor on " + url.substr(hostStart, url.find('/', hostStart) - hostStart);
}
