// The upload of a 1,000-page link directory to a real FTP server on
// 127.0.0.1 (pyftpdlib, started here), against the same files sent by a bare
// libcurl loop on one handle. Both keep one login for the whole tree. The
// loopback server is a Python process: compare medians, single runs vary
// with the machine's load.
#include "FtpTestServer.h"
#include "uFtpUpload.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 20 folders of 50 pages give the 1,000 files, and the item counters read tree.files.size(), so
// changing these changes the reported items with no other edit.
constexpr int Folders = 20;
constexpr int PagesPerFolder = 50;  // index.htm included: 1,000 pages in all

// Builds the page tree once in a fresh temporary folder and lists its files; both benchmarks and
// main's warm-up upload share it through Tree(), and the destructor deletes the whole temporary
// folder.
struct TTree {
    std::string local;
    std::vector<std::string> files;  // relative paths, in the order the uploader walks them
    TTree()
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; it
        // returns null when no folder can be made.
        char folder[] = "/tmp/seomv-bench-ftp-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("mkdtemp failed");
        // Pages sit in a links subfolder, so the upload source is that folder while the destructor
        // removes its parent.
        local = std::string(folder) + "/links";
        // Each page holds its folder and page number plus 3,000 filler bytes, e.g. folder 3, page
        // 7 gives "<html>3/7" then the filler then "</html>", so every file differs and is about 3
        // KB.
        std::string page(3000, 'x');
        for (int f = 0; f < Folders; ++f) {
            const std::string dir = local + "/Category " + std::to_string(f);
            fs::create_directories(dir);
            for (int p = 0; p < PagesPerFolder; ++p) {
                // Page 0 of each folder is index.htm, the rest page1.htm to page49.htm.
                const std::string name = p == 0 ? "index.htm" : "page" + std::to_string(p) + ".htm";
                std::ofstream(dir + "/" + name, std::ios::binary) << "<html>" << f << "/" << p << page << "</html>";
            }
        }
        // Paths are kept relative to local with '/' separators, e.g. "Category 3/page7.htm"; the
        // bare curl loop splits them on '/' to build its URLs.
        for (const auto& entry : fs::recursive_directory_iterator(local))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), local).string());
    }
    ~TTree()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing at program exit.
        fs::remove_all(fs::path(local).parent_path(), ec);
    }
};

// Function-local static: built on the first call and destroyed at exit.
TTree& Tree()
{
    static TTree tree;
    return tree;
}

// The server starts on first use; main's warm-up upload makes that happen before any benchmark is
// timed.
TFtpTestServer& Server()
{
    static TFtpTestServer server;
    return server;
}

void BM_UploadLinkPages(benchmark::State& state)
{
    TTree& tree = Tree();
    TFtpTestServer& server = Server();
    // Made once outside the loop, so building the client is not part of the timed work.
    TFtpClient ftp;
    // Every iteration sends the whole tree; Iterations(2) with Repetitions(5) times ten full
    // uploads.
    for (auto _ : state)
        UploadLinkPages(ftp, {}, server.Server(), TFtpTestServer::User, TFtpTestServer::Password, tree.local,
                        "\\www\\links");
    // Items are iterations times files, e.g. 2 × 1,000 = 2,000 per repetition, matching the bare
    // loop's count.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.files.size()));
}
BENCHMARK(BM_UploadLinkPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5);

// libcurl read callback: curl passes a size of 1, so fread's item count equals the bytes read, and
// 0 at end of file ends that upload.
size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(file));
}

void BM_BareCurlLoop(benchmark::State& state)
{
    TTree& tree = Tree();
    TFtpTestServer& server = Server();
    for (auto _ : state) {
        // One easy handle serves every file of the iteration, so libcurl can reuse its control
        // connection and login between files.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_USERNAME, TFtpTestServer::User);
        curl_easy_setopt(curl, CURLOPT_PASSWORD, TFtpTestServer::Password);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
        const std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/www/links/";
        for (const std::string& rel : tree.files) {
            std::string url = base;
            size_t at = 0;
            // Each folder name is escaped on its own so the slashes stay path separators, e.g.
            // "Category 3/page7.htm" gives "Category%203/" then "page7.htm".
            for (size_t slash; (slash = rel.find('/', at)) != std::string::npos; at = slash + 1) {
                char* segment = curl_easy_escape(curl, rel.data() + at, static_cast<int>(slash - at));
                url += std::string(segment) + "/";
                curl_free(segment);
            }
            char* name = curl_easy_escape(curl, rel.data() + at, static_cast<int>(rel.size() - at));
            url += name;
            curl_free(name);
            FILE* file = std::fopen((tree.local + "/" + rel).c_str(), "rb");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_READDATA, file);
            // The size is given up front because the upload body comes only through the read
            // callback.
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(fs::file_size(tree.local + "/" + rel)));
            const CURLcode code = curl_easy_perform(curl);
            std::fclose(file);
            // The first failure marks the benchmark skipped with curl's message and stops this
            // iteration's files; the handle is still cleaned up below.
            if (code != CURLE_OK) {
                state.SkipWithError(curl_easy_strerror(code));
                break;
            }
        }
        curl_easy_cleanup(curl);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tree.files.size()));
}
BENCHMARK(BM_BareCurlLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    // Global init comes before any easy handle, the warm-up upload's included.
    curl_global_init(CURL_GLOBAL_ALL);
    benchmark::Initialize(&argc, argv);
    // One upload first, so that both sides replace files the server has
    // (creating them is the server's own cost and varies).
    {
        // Scoped so this client is gone before the timed runs start.
        TFtpClient ftp;
        UploadLinkPages(ftp, {}, Server().Server(), TFtpTestServer::User, TFtpTestServer::Password, Tree().local,
                        "\\www\\links");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
