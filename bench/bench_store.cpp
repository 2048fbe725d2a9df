// What the table cursor costs over plain SQLite calls, on a copy of the
// shipped database holding one large project among smaller ones. Each
// benchmark runs the raw and the cursor version of one task in every
// iteration, alternating which goes first, and reports both times and the
// ratio cursor/raw.
#include "FilterExpression.h"
#include "SqliteCheck.h"
#include "uDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Profile of the one large project; kRows is its row count, and every benchmark checks or reads
// against it.
constexpr int kProfile = 7;
constexpr int kRows = 10000;
// Each profile here gets kRowsPerOther rows, handed out in turn by MakeDatabase.
const int kOtherProfiles[] = {3, 17, 70};
constexpr int kRowsPerOther = 2000;

// One link_outgoing row in memory. Its fields follow the column order of kColumns, and dates are
// held as TDateTime with their msecs.
struct TLink {
    int64_t id = 0, profileId = 0, status = 0, type = 0;
    std::string url;
    int64_t category = 0;
    std::string anchor, description, reciprocalUrl, contactEmail;
    int64_t pageRank = 0;
    std::string metaDescription, metaKeywords;
    TDateTime added, removed, reminder, renewal;
};

// The order here fixes the column indexes 0 to 16 that the raw ReadLink uses, so the two must
// change together.
const char* const kColumns =
    "ID, profile_id, link_status, link_type, outgoing_url, link_category, anchor, description, reciprocal_url, "
    "contact_email, page_rank, meta_description, meta_keywords, date_added, date_removed, date_reminder, "
    "date_renewal";

// Set by MakeDatabase before any benchmark runs. Every TRaw and every cursor task opens the file
// at this path.
std::string g_path;
// Filled in insert order, so g_ids[k] is the row built from SampleLink(kProfile, k).
// BM_LocateOneLink relies on this to rebuild the row it expects.
std::vector<int64_t> g_ids;  // IDs of the large project's rows

// Every field is derived from n alone, so a row can be rebuilt from its number to check what was
// read. The URL and email are distinct for each n.
TLink SampleLink(int profile, int n)
{
    TLink l;
    l.profileId = profile;
    l.status = n % 4;
    l.type = n % 3;
    l.url = "http://www.example" + std::to_string(n) + ".com/links/partners.html";
    l.category = n % 25;
    l.anchor = "Example anchor text number " + std::to_string(n);
    l.description = "A description of the linking site, long enough to look like a real one, row " + std::to_string(n);
    l.reciprocalUrl = "http://www.example" + std::to_string(n) + ".com/";
    l.contactEmail = "webmaster" + std::to_string(n) + "@example.com";
    l.pageRank = n % 10;
    l.metaDescription = "Meta description of page " + std::to_string(n);
    l.metaKeywords = "links, partners, example, " + std::to_string(n);
    // Month stays in 1 to 12 and day in 1 to 28, so every n gives a valid date. For example, n =
    // 13 gives February 14, 13:13:13.013.
    l.added = TDateTime::Encode(2024, 1 + n % 12, 1 + n % 28, n % 24, n % 60, n % 60, n % 1000);
    l.removed = TDateTime{};
    // Reminder falls 30 days after added and renewal 365 days after, counted in milliseconds at
    // 86400000 per day.
    l.reminder = TDateTime{l.added.msecs + 86400000LL * 30};
    l.renewal = TDateTime{l.added.msecs + 86400000LL * 365};
    return l;
}

// ---- raw SQLite -------------------------------------------------------------

void BindLink(sqlite3_stmt* s, const TLink& l)
{
    // Binds parameters 1 to 16 in the order of kInsertSql. ID is left out so SQLite assigns it.
    sqlite3_bind_int64(s, 1, l.profileId);
    sqlite3_bind_int64(s, 2, l.status);
    sqlite3_bind_int64(s, 3, l.type);
    // SQLITE_STATIC makes SQLite use the string's buffer as it is, so l must outlive the step that
    // uses it.
    sqlite3_bind_text(s, 4, l.url.data(), static_cast<int>(l.url.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 5, l.category);
    sqlite3_bind_text(s, 6, l.anchor.data(), static_cast<int>(l.anchor.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 7, l.description.data(), static_cast<int>(l.description.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 8, l.reciprocalUrl.data(), static_cast<int>(l.reciprocalUrl.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 9, l.contactEmail.data(), static_cast<int>(l.contactEmail.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 10, l.pageRank);
    sqlite3_bind_text(s, 11, l.metaDescription.data(), static_cast<int>(l.metaDescription.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 12, l.metaKeywords.data(), static_cast<int>(l.metaKeywords.size()), SQLITE_STATIC);
    // Dates are stored as integer milliseconds, the same form ReadLink reads back.
    sqlite3_bind_int64(s, 13, l.added.msecs);
    sqlite3_bind_int64(s, 14, l.removed.msecs);
    sqlite3_bind_int64(s, 15, l.reminder.msecs);
    sqlite3_bind_int64(s, 16, l.renewal.msecs);
}

const char* const kInsertSql =
    "INSERT INTO link_outgoing (profile_id, link_status, link_type, outgoing_url, link_category, anchor, "
    "description, reciprocal_url, contact_email, page_rank, meta_description, meta_keywords, date_added, "
    "date_removed, date_reminder, date_renewal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
    "?14, ?15, ?16)";

// A NULL column gives an empty string. The length comes from sqlite3_column_bytes, called after
// sqlite3_column_text, so no NUL scan is needed.
std::string Text(sqlite3_stmt* s, int col)
{
    const unsigned char* t = sqlite3_column_text(s, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, col)))
             : std::string();
}

// Indexes 0 to 16 follow kColumns. Date columns are read as integer milliseconds, and a NULL reads
// as 0.
TLink ReadLink(sqlite3_stmt* s)
{
    TLink l;
    l.id = sqlite3_column_int64(s, 0);
    l.profileId = sqlite3_column_int64(s, 1);
    l.status = sqlite3_column_int64(s, 2);
    l.type = sqlite3_column_int64(s, 3);
    l.url = Text(s, 4);
    l.category = sqlite3_column_int64(s, 5);
    l.anchor = Text(s, 6);
    l.description = Text(s, 7);
    l.reciprocalUrl = Text(s, 8);
    l.contactEmail = Text(s, 9);
    l.pageRank = sqlite3_column_int64(s, 10);
    l.metaDescription = Text(s, 11);
    l.metaKeywords = Text(s, 12);
    l.added = TDateTime{sqlite3_column_int64(s, 13)};
    l.removed = TDateTime{sqlite3_column_int64(s, 14)};
    l.reminder = TDateTime{sqlite3_column_int64(s, 15)};
    l.renewal = TDateTime{sqlite3_column_int64(s, 16)};
    return l;
}

// One connection for the whole run, as a program would keep; statements are
// prepared and finalized per task.
class TRaw {
public:
    // Opens an existing file read-write without creating it. A failing code goes to Check with the
    // connection and a label.
    explicit TRaw(const std::string& path)
    {
        Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), db_, "open");
    }
    ~TRaw() { sqlite3_close_v2(db_); }
    sqlite3* db() const { return db_; }

    // The statement is prepared and finalized on every call, so the raw time includes preparing,
    // as the cursor's time includes opening. ORDER BY ID returns rows in insert order.
    std::vector<TLink> LoadProfile(int profile)
    {
        std::string sql = std::string("SELECT ") + kColumns + " FROM link_outgoing WHERE profile_id = ?1 ORDER BY ID";
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), db_, "prepare load");
        sqlite3_bind_int64(s, 1, profile);
        std::vector<TLink> out;
        int rc;
        // The loop stops at the first code other than SQLITE_ROW. That code is kept past finalize
        // so Check still sees it.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            out.push_back(ReadLink(s));
        sqlite3_finalize(s);
        Check(rc, db_, "load");
        return out;
    }

    // An ID that is not found leaves rc at the end-of-rows code and returns a default TLink with
    // id 0.
    TLink LoadOne(int64_t id)
    {
        std::string sql = std::string("SELECT ") + kColumns + " FROM link_outgoing WHERE ID = ?1";
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), db_, "prepare one");
        sqlite3_bind_int64(s, 1, id);
        TLink l;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            l = ReadLink(s);
        sqlite3_finalize(s);
        Check(rc, db_, "one");
        return l;
    }

    // The connection's last rowid is the ID SQLite gave this row.
    int64_t Insert(const TLink& l)
    {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(db_, kInsertSql, -1, &s, nullptr), db_, "prepare insert");
        BindLink(s, l);
        int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        Check(rc, db_, "insert");
        return sqlite3_last_insert_rowid(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

// ---- the cursor -------------------------------------------------------------

TLink ReadLink(TTableCursor& t)
{
    // Every field is looked up by name for every row, and that lookup is part of what the cursor's
    // time measures.
    TLink l;
    l.id = t.FieldByName("ID").AsInteger();
    l.profileId = t.FieldByName("profile_id").AsInteger();
    l.status = t.FieldByName("link_status").AsInteger();
    l.type = t.FieldByName("link_type").AsInteger();
    l.url = t.FieldByName("outgoing_url").AsString();
    l.category = t.FieldByName("link_category").AsInteger();
    l.anchor = t.FieldByName("anchor").AsString();
    l.description = t.FieldByName("description").AsString();
    l.reciprocalUrl = t.FieldByName("reciprocal_url").AsString();
    l.contactEmail = t.FieldByName("contact_email").AsString();
    l.pageRank = t.FieldByName("page_rank").AsInteger();
    l.metaDescription = t.FieldByName("meta_description").AsString();
    l.metaKeywords = t.FieldByName("meta_keywords").AsString();
    l.added = t.FieldByName("date_added").AsDateTime();
    l.removed = t.FieldByName("date_removed").AsDateTime();
    l.reminder = t.FieldByName("date_reminder").AsDateTime();
    l.renewal = t.FieldByName("date_renewal").AsDateTime();
    return l;
}

// Opens a new cursor by path on each call, while the raw side keeps its connection open. The
// profile number goes through QuotedFilterValue before it joins the filter text.
std::vector<TLink> CursorLoadProfile(int profile)
{
    TTableCursor t;
    t.Open(g_path, "link_outgoing");
    t.ApplyFilter("profile_id = " + QuotedFilterValue(std::to_string(profile)));
    std::vector<TLink> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(ReadLink(t));
    return out;
}

// A failed Locate returns a default TLink with id 0, the same as the raw miss.
TLink CursorLoadOne(int64_t id)
{
    TTableCursor t;
    t.Open(g_path, "link_outgoing");
    if (!t.Locate("ID", id))
        return TLink{};
    return ReadLink(t);
}

// Sets every column except ID, then posts. The ID is read only after Post and Refresh, and the
// benchmark only checks that it is positive.
int64_t CursorInsert(const TLink& l)
{
    TTableCursor t;
    t.Open(g_path, "link_outgoing");
    t.Insert();
    t.FieldByName("profile_id").SetAsInteger(l.profileId);
    t.FieldByName("link_status").SetAsInteger(l.status);
    t.FieldByName("link_type").SetAsInteger(l.type);
    t.FieldByName("outgoing_url").SetAsString(l.url);
    t.FieldByName("link_category").SetAsInteger(l.category);
    t.FieldByName("anchor").SetAsString(l.anchor);
    t.FieldByName("description").SetAsString(l.description);
    t.FieldByName("reciprocal_url").SetAsString(l.reciprocalUrl);
    t.FieldByName("contact_email").SetAsString(l.contactEmail);
    t.FieldByName("page_rank").SetAsInteger(l.pageRank);
    t.FieldByName("meta_description").SetAsString(l.metaDescription);
    t.FieldByName("meta_keywords").SetAsString(l.metaKeywords);
    t.FieldByName("date_added").SetAsDateTime(l.added);
    t.FieldByName("date_removed").SetAsDateTime(l.removed);
    t.FieldByName("date_reminder").SetAsDateTime(l.reminder);
    t.FieldByName("date_renewal").SetAsDateTime(l.renewal);
    t.Post();
    t.Refresh();
    return t.FieldByName("ID").AsInteger();
}

// ---- set-up -----------------------------------------------------------------

void MakeDatabase()
{
    // mkdtemp replaces the XXXXXX inside pattern with the name of the folder it created.
    char pattern[] = "/tmp/seomv-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch folder");
    g_path = std::string(pattern) + "/seomv.mdb";
    // The folder is new, so copy_file needs no overwrite option.
    fs::copy_file(SEOMV_SHIPPED_DB, g_path);

    TRaw raw(g_path);
    // Every fill row goes in under one transaction and one prepared statement, which is reset
    // between rows.
    Check(sqlite3_exec(raw.db(), "BEGIN", nullptr, nullptr, nullptr), raw.db(), "begin");
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(raw.db(), kInsertSql, -1, &s, nullptr), raw.db(), "prepare fill");
    // The large project's rows are spread among the others', as years of use leave them.
    int others = 0;
    for (int n = 0; n < kRows; ++n) {
        TLink l = SampleLink(kProfile, n);
        BindLink(s, l);
        Check(sqlite3_step(s), raw.db(), "fill");
        sqlite3_reset(s);
        g_ids.push_back(sqlite3_last_insert_rowid(raw.db()));
        // This loop keeps others below (n + 1) * 6000 / 10000, so about three other rows go in for
        // every five large-project rows. After n = 0 one other row is in, and 6000 in all by the
        // end, which is 2000 for each of the three profiles.
        for (; others * kRows < (n + 1) * kRowsPerOther * 3; ++others) {
            TLink o = SampleLink(kOtherProfiles[others % 3], others);
            BindLink(s, o);
            Check(sqlite3_step(s), raw.db(), "fill");
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
    Check(sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr), raw.db(), "commit");
}

void RemoveDatabase()
{
    // Connections are released before the folder is deleted. Any removal error stays in ec and is
    // not reported.
    ReleaseDatabaseConnections();
    std::error_code ec;
    fs::remove_all(fs::path(g_path).parent_path(), ec);
}

using TClock = std::chrono::steady_clock;

// Runs both versions of a task in every iteration, alternating their order so
// neither always finds the caches the other warmed.
template <typename Raw, typename Cursor, typename After = void (*)()>
void Compare(benchmark::State& state, Raw raw, Cursor cursor, After after = [] {})
{
    // Seconds are summed per version, and n counts iterations. Its parity picks which version runs
    // first.
    double rawSec = 0, cursorSec = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto timeOf = [](auto&& task) {
            auto start = TClock::now();
            task();
            return std::chrono::duration<double>(TClock::now() - start).count();
        };
        if (n % 2 == 0) {
            rawSec += timeOf(raw);
            cursorSec += timeOf(cursor);
        } else {
            cursorSec += timeOf(cursor);
            rawSec += timeOf(raw);
        }
        // Runs outside both timings and moves the tasks on to their next input.
        after();
        ++n;
    }
    // Each counter is a per-iteration average. A ratio above 1 means the cursor took longer than
    // the raw calls.
    state.counters["raw_us"] = benchmark::Counter(rawSec * 1e6 / static_cast<double>(n));
    state.counters["cursor_us"] = benchmark::Counter(cursorSec * 1e6 / static_cast<double>(n));
    state.counters["ratio"] = benchmark::Counter(cursorSec / rawSec);
}

void BM_LoadProjectLinks(benchmark::State& state)
{
    // The raw connection opens once, outside the timing, while CursorLoadProfile opens its cursor
    // on every call.
    TRaw db(g_path);
    size_t rawRows = 0, cursorRows = 0;
    Compare(
        state, [&] { rawRows = db.LoadProfile(kProfile).size(); },
        [&] { cursorRows = CursorLoadProfile(kProfile).size(); });
    // Both loads must read exactly kRows rows, taken from the last iteration.
    if (rawRows != static_cast<size_t>(kRows) || cursorRows != rawRows)
        state.SkipWithError("the two loads read different row counts");
    state.counters["rows"] = static_cast<double>(cursorRows);
}

void BM_LocateOneLink(benchmark::State& state)
{
    TRaw db(g_path);
    // Both tasks of one iteration read the same ID, because next changes only in the after step.
    size_t next = 0;
    TLink rawLink, cursorLink;
    Compare(
        state, [&] { rawLink = db.LoadOne(g_ids[next % g_ids.size()]); },
        [&] { cursorLink = CursorLoadOne(g_ids[next % g_ids.size()]); },
        [&] { next += 7919; });  // a prime stride visits rows all over the file
    // Checked once, outside the timing: both read the same, right row.
    next -= 7919;
    // After the loop, next has gone one stride past the last ID read, and the subtraction above
    // brings it back. For example, after three iterations the last index read is 15838 % 10000 =
    // 5838.
    TLink expected = SampleLink(kProfile, static_cast<int>(next % g_ids.size()));
    if (rawLink.id != cursorLink.id || cursorLink.url != rawLink.url || cursorLink.added != rawLink.added ||
        cursorLink.renewal != rawLink.renewal || rawLink.url != expected.url)
        state.SkipWithError("the two versions read different rows");
}

// Each iteration inserts two rows under profile 99 with the same content, so the table grows for
// as long as the benchmark runs.
void BM_InsertOneLink(benchmark::State& state)
{
    TRaw db(g_path);
    int n = 0;
    int64_t lastRaw = 0, lastCursor = 0;
    Compare(
        state, [&] { lastRaw = db.Insert(SampleLink(99, n)); }, [&] { lastCursor = CursorInsert(SampleLink(99, n)); },
        [&] { ++n; });
    if (lastRaw <= 0 || lastCursor <= 0)
        state.SkipWithError("an insert gave no ID");
}

}  // namespace

// MinTime sets a floor in seconds on how long each benchmark runs.
BENCHMARK(BM_LoadProjectLinks)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_LocateOneLink)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_InsertOneLink)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Leftover arguments that the library did not recognize end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        // The database is built once, before any benchmark. A failure exits before anything runs.
        MakeDatabase();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_store: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveDatabase();
    return 0;
}
