/*
 * Implements the table cursor on top of a SQLite connection. Values are converted between text,
 * integer and date-time and the stored form of a column; date-times are stored as integer
 * milliseconds. They are always bound to prepared statements. The cursor's rows are either all
 * loaded in rowid order (`rows_`, `pos_`) or not yet read, with the cursor standing on one anchor
 * row found by rowid, which lets a locate or a post avoid reading the whole table. TField reads
 * through CurrentValue and writes through WriteValue into `pending_`, and Post turns that row into
 * an INSERT or UPDATE of only the written columns. Navigation, locating and refiltering first post
 * any pending insert or edit.
 */
#include "uDatabase.h"

#include "FilterExpression.h"
#include "SqliteConnection.h"
#include "uStrings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sqlite3.h>

namespace {
// Whole decimal number with an optional sign and surrounding blanks.
bool ParseInteger(const std::string& text, int64_t& out)
{
    // Surrounding blanks are trimmed first, so " +42 " parses as 42.
    std::string t = Trim(text);
    if (t.empty())
        return false;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // A lone sign such as "-" has no digits and is refused.
    if (i == t.size())
        return false;
    // Only digits may follow the sign, so "1.0", "1e3" and "0x10" are all refused rather than
    // partly parsed.
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return false;
    // strtoll reports overflow only through errno and leaves it alone on success, so errno is
    // cleared first; "9223372036854775808" then fails with ERANGE.
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    out = v;
    return true;
}

TDbValue IntValue(int64_t v)
{
    TDbValue out;
    out.kind = TDbValue::Int;
    out.i = v;
    return out;
}

TDbValue TextValue(std::string v)
{
    TDbValue out;
    out.kind = TDbValue::Text;
    out.s = std::move(v);
    return out;
}

[[noreturn]] void Mismatch(const TColumnInfo& col, const std::string& text, const char* kind)
{
    throw EDatabaseError("'" + text + "' is not a valid " + kind + " value for field '" + col.name + "'");
}

// A text turned into the stored form of the column; for writes an empty text
// clears a number or date-time column, as an empty edit box does.
TDbValue FromText(const TColumnInfo& col, const std::string& text, bool emptyIsNull)
{
    // Text columns keep the text exactly, including an empty one.
    switch (col.type) {
    case TColumnType::Text:
        return TextValue(text);
    case TColumnType::Integer: {
        // Only field writes pass `emptyIsNull`; filter terms and locates pass false, so an empty
        // value there fails to parse and throws.
        if (emptyIsNull && Trim(text).empty())
            return TDbValue{};
        int64_t v;
        if (!ParseInteger(text, v))
            Mismatch(col, text, "integer");
        return IntValue(v);
    }
    case TColumnType::DateTime: {
        if (emptyIsNull && Trim(text).empty())
            return TDbValue{};
        TDateTime dt;
        // A date-time is stored as its millisecond count, the same integer form that AsString and
        // AsDateTime turn back into a TDateTime.
        if (!TDateTime::TryParse(text, dt))
            Mismatch(col, text, "date-time");
        return IntValue(dt.msecs);
    }
    }
    // Reached only for a type outside the enum; it gives the function a return on every path.
    return TDbValue{};
}

TDbValue FromInteger(const TColumnInfo& col, int64_t v)
{
    // A text column takes the decimal form, so 42 is stored as "42".
    if (col.type == TColumnType::Text)
        return TextValue(std::to_string(v));
    if (col.type == TColumnType::DateTime)
        throw EDatabaseError("An integer cannot be stored in the date-time field '" + col.name + "'");
    return IntValue(v);
}

TDbValue FromDateTime(const TColumnInfo& col, const TDateTime& v)
{
    if (col.type == TColumnType::Text)
        return TextValue(v.ToString());
    if (col.type == TColumnType::Integer)
        throw EDatabaseError("A date-time cannot be stored in the integer field '" + col.name + "'");
    return IntValue(v.msecs);
}

// SQLITE_STATIC makes SQLite use the bytes in place without copying. Every caller here keeps the
// viewed text (a filter term, `pending_` or the locate value) unchanged until the statement has
// been stepped.
void Bind(sqlite3_stmt* stmt, int index, const TDbCellView& v)
{
    switch (v.kind) {
    case TDbValue::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case TDbValue::Int:
        sqlite3_bind_int64(stmt, index, v.i);
        break;
    case TDbValue::Text:
        sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
        break;
    }
}

void Bind(sqlite3_stmt* stmt, int index, const TDbValue& v)
{
    // The view points at `v.s`, so `v` must outlive the step of the statement.
    Bind(stmt, index, TDbCellView{v.kind, v.i, v.s});
}

bool ValueEquals(const TDbCellView& stored, const TDbValue& wanted, bool ignoreCase)
{
    // Null never matches, not even a Null, just as "= ?" with a Null bound matches nothing in SQL.
    // Different kinds never match either, so a stored text "5" does not equal an integer 5.
    if (stored.kind != wanted.kind || stored.kind == TDbValue::Null)
        return false;
    if (stored.kind == TDbValue::Int)
        return stored.i == wanted.i;
    return ignoreCase ? SameTextAscii(stored.s, wanted.s) : stored.s == wanted.s;
}
}

// ---- TDbRow -------------------------------------------------------------

void TDbRow::Reset(size_t columns)
{
    // Every cell becomes Null and text offsets restart at zero in an emptied buffer.
    cells_.assign(columns, TCell{});
    text_.clear();
}

TDbCellView TDbRow::Get(size_t column) const
{
    // Text cells are views into `text_`. A later SetText may reallocate the buffer and leave
    // earlier views dangling. `column` must be below Size(), since the index is not checked.
    const TCell& c = cells_[column];
    if (c.kind == TDbValue::Text)
        return {c.kind, 0, std::string_view(text_).substr(c.offset, c.length)};
    return {c.kind, c.i, {}};
}

void TDbRow::SetNull(size_t column)
{
    cells_[column] = TCell{};
}

void TDbRow::SetInt(size_t column, int64_t value)
{
    TCell& c = cells_[column];
    c.kind = TDbValue::Int;
    c.i = value;
}

void TDbRow::SetText(size_t column, std::string_view value)
{
    // An overwritten text stays in the buffer unused; rows are short-lived.
    TCell& c = cells_[column];
    c.kind = TDbValue::Text;
    // The text is appended at the buffer's end: setting "ab" and then "xyz" gives offsets 0 and 2
    // over the buffer "abxyz".
    c.offset = static_cast<uint32_t>(text_.size());
    c.length = static_cast<uint32_t>(value.size());
    text_.append(value);
}

void TDbRow::Set(size_t column, const TDbValue& value)
{
    switch (value.kind) {
    case TDbValue::Null:
        SetNull(column);
        break;
    case TDbValue::Int:
        SetInt(column, value.i);
        break;
    case TDbValue::Text:
        SetText(column, value.s);
        break;
    }
}

// ---- TField -------------------------------------------------------------

std::string TField::AsString() const
{
    // In insert or edit state this reads the pending row, so it shows values written but not yet
    // posted.
    const TDbCellView v = cursor_.CurrentValue(column_);
    const TColumnInfo& col = cursor_.table_->columns[static_cast<size_t>(column_)];
    switch (v.kind) {
    case TDbValue::Null:
        return "";
    case TDbValue::Text:
        return std::string(v.s);
    case TDbValue::Int:
        // Integers in a date-time column are milliseconds and print as a date-time. Other integers
        // print in decimal. A Null prints as "", so only IsNull tells it apart from empty text.
        return col.type == TColumnType::DateTime ? TDateTime{v.i}.ToString() : std::to_string(v.i);
    }
    return "";
}

int32_t TField::AsInteger() const
{
    const TDbCellView v = cursor_.CurrentValue(column_);
    const TColumnInfo& col = cursor_.table_->columns[static_cast<size_t>(column_)];
    // Null and blank text read as 0. Text is parsed strictly. A date-time's milliseconds are
    // refused rather than returned as a number.
    int64_t n = 0;
    if (v.kind == TDbValue::Null)
        return 0;
    if (v.kind == TDbValue::Int) {
        if (col.type == TColumnType::DateTime)
            throw EDatabaseError("The date-time field '" + col.name + "' cannot be read as an integer");
        n = v.i;
    } else {
        std::string text(v.s);
        if (Trim(text).empty())
            return 0;
        if (!ParseInteger(text, n))
            Mismatch(col, text, "integer");
    }
    // The result must fit 32 bits: a stored 3000000000 throws instead of wrapping.
    if (n < INT32_MIN || n > INT32_MAX)
        throw EDatabaseError("The value of field '" + col.name + "' is out of the integer range");
    return static_cast<int32_t>(n);
}

TDateTime TField::AsDateTime() const
{
    const TDbCellView v = cursor_.CurrentValue(column_);
    const TColumnInfo& col = cursor_.table_->columns[static_cast<size_t>(column_)];
    // Null and blank text give a default TDateTime. An integer is accepted only from a date-time
    // column.
    if (v.kind == TDbValue::Null)
        return TDateTime{};
    if (v.kind == TDbValue::Int) {
        if (col.type != TColumnType::DateTime)
            throw EDatabaseError("The integer field '" + col.name + "' cannot be read as a date-time");
        return TDateTime{v.i};
    }
    TDateTime dt;
    std::string text(v.s);
    if (Trim(text).empty())
        return dt;
    if (!TDateTime::TryParse(text, dt))
        Mismatch(col, text, "date-time");
    return dt;
}

bool TField::IsNull() const
{
    return cursor_.CurrentValue(column_).kind == TDbValue::Null;
}

void TField::SetAsString(const std::string& value)
{
    // Passing true makes an empty edit clear an integer or date-time column to Null instead of
    // failing to parse.
    cursor_.WriteValue(column_, FromText(cursor_.table_->columns[static_cast<size_t>(column_)], value, true));
}

void TField::SetAsInteger(int64_t value)
{
    cursor_.WriteValue(column_, FromInteger(cursor_.table_->columns[static_cast<size_t>(column_)], value));
}

void TField::SetAsDateTime(const TDateTime& value)
{
    cursor_.WriteValue(column_, FromDateTime(cursor_.table_->columns[static_cast<size_t>(column_)], value));
}

// ---- TTableCursor -------------------------------------------------------

TTableCursor::TTableCursor() = default;

TTableCursor::~TTableCursor()
{
    // Close does not post, so an insert or edit still pending when the cursor is destroyed is
    // lost.
    Close();
}

void TTableCursor::Fail(const std::string& what) const
{
    throw EDatabaseError(what + (table_ ? " (table '" + table_->name + "')" : std::string()));
}

void TTableCursor::CheckActive() const
{
    if (state_ == TState::Inactive)
        throw EDatabaseError("Cannot perform this operation on a closed table");
}

void TTableCursor::Open(const std::string& path, const std::string& table)
{
    // Close runs first, so a pending insert or edit of the previous table is dropped, not posted.
    Close();
    auto conn = TSqliteConnection::Acquire(path);
    // `table_` is set before the filter is parsed because ParseFilter resolves column names
    // through it. The connection and the Browse state are stored only after both steps succeed, so
    // a throw here leaves the cursor Inactive.
    table_ = conn->Table(table);
    std::vector<TBoundTerm> terms;
    if (filtered_)
        terms = ParseFilter(filterText_);
    conn_ = std::move(conn);
    terms_ = std::move(terms);
    state_ = TState::Browse;
    loaded_ = false;
    hasAnchor_ = false;
}

void TTableCursor::Close()
{
    state_ = TState::Inactive;
    rows_.clear();
    terms_.clear();
    loaded_ = false;
    hasAnchor_ = false;
    table_.reset();
    conn_.reset();
}

// ---- filter -------------------------------------------------------------

std::vector<TTableCursor::TBoundTerm> TTableCursor::ParseFilter(const std::string& text) const
{
    std::vector<TFilterTerm> parsed;
    try {
        // Syntax errors from the expression parser surface as EDatabaseError like every other
        // database failure.
        parsed = ParseFilterExpression(text);
    } catch (const std::invalid_argument& e) {
        throw EDatabaseError(e.what());
    }
    std::vector<TBoundTerm> terms;
    for (const auto& term : parsed) {
        // An unknown column throws "not found" through ColumnIndex.
        int column = ColumnIndex(term.column);
        const TColumnInfo& col = table_->columns[static_cast<size_t>(column)];
        TDbValue value;
        try {
            // Each value is converted once, here, to the column's stored form; e.g. "'7'" for an
            // integer column becomes the integer 7. An empty value in a number or date-time column
            // is a mismatch, not Null.
            value = FromText(col, term.value, false);
        } catch (const EDatabaseError&) {
            throw EDatabaseError("Data type mismatch in the filter \"" + text + "\": '" + term.value +
                                 "' does not fit field '" + col.name + "'");
        }
        terms.push_back({column, std::move(value)});
    }
    return terms;
}

// A filter that does not parse changes nothing: the cursor keeps the rows it had.
void TTableCursor::UseFilter(const std::string& text, bool on)
{
    // A closed cursor only records the filter; Open parses it against the table.
    if (state_ == TState::Inactive) {
        filterText_ = text;
        filtered_ = on;
        return;
    }
    std::vector<TBoundTerm> terms;
    // Parsing comes before anything changes, so a bad filter throws with the old filter, rows and
    // position intact.
    if (on)
        terms = ParseFilter(text);
    // A pending insert or edit is posted under the old filter before the rows are dropped.
    SettlePending();
    filterText_ = text;
    filtered_ = on;
    terms_ = std::move(terms);
    // Rows are read again on next use, and with no anchor the cursor starts at the first row.
    loaded_ = false;
    hasAnchor_ = false;
}

void TTableCursor::SetFilter(const std::string& expression)
{
    UseFilter(expression, filtered_);
}

void TTableCursor::SetFiltered(bool on)
{
    // Nothing happens when the state does not change, so repeated calls keep the position.
    if (filtered_ != on)
        UseFilter(filterText_, on);
}

void TTableCursor::ApplyFilter(const std::string& expression)
{
    UseFilter(expression, true);
}

void TTableCursor::ClearFilter()
{
    UseFilter("", false);
}

std::string TTableCursor::WhereClause(int firstParam) const
{
    std::string sql;
    int param = firstParam;
    for (const auto& term : terms_) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += QuoteIdent(table_->columns[static_cast<size_t>(term.column)].name) + " = ?" +
               std::to_string(param++);
    }
    return sql;
}

void TTableCursor::BindFilter(void* stmt) const
{
    int param = 1;
    for (const auto& term : terms_)
        Bind(static_cast<sqlite3_stmt*>(stmt), param++, term.value);
}

// ---- reading rows -------------------------------------------------------

int TTableCursor::ColumnIndex(std::string_view column) const
{
    // Names match without regard to ASCII case, so "name" finds "Name".
    int index = table_->FindColumn(column);
    if (index < 0)
        throw EDatabaseError("Field '" + std::string(column) + "' not found");
    return index;
}

void TTableCursor::ReadRow(void* rawStmt, TDbRow& row) const
{
    auto* stmt = static_cast<sqlite3_stmt*>(rawStmt);
    // The statement's columns follow `selectList`: rowid at 0, then table column i at i + 1.
    row.rowid = sqlite3_column_int64(stmt, 0);
    int n = static_cast<int>(table_->columns.size());
    row.Reset(static_cast<size_t>(n));
    for (int col = 1; col <= n; ++col) {
        size_t i = static_cast<size_t>(col - 1);
        switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            row.SetInt(i, sqlite3_column_int64(stmt, col));
            break;
        // A real is kept as an integer, so 2.9 reads as 2.
        case SQLITE_FLOAT:
            // SQLite's own conversion truncates and clamps; a cast of a value
            // beyond the 64-bit range would be undefined.
            row.SetInt(i, sqlite3_column_int64(stmt, col));
            break;
        default: {
            // Text and blobs are both read as text. Bytes are asked for after the text so the
            // length matches the text form, and a null pointer becomes an empty text.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            row.SetText(i, std::string_view(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
        }
        }
    }
}

void TTableCursor::LoadRows()
{
    // ORDER BY rowid keeps `rows_` sorted, which the lower_bound below relies on.
    std::string sql = "SELECT " + table_->selectList + " FROM " + QuoteIdent(table_->name) +
                      WhereClause(1) + " ORDER BY rowid";
    TStatement use(conn_->Prepare(sql));
    BindFilter(use.get());
    rows_.clear();
    int rc;
    while ((rc = sqlite3_step(use.get())) == SQLITE_ROW) {
        rows_.emplace_back();
        ReadRow(use.get(), rows_.back());
    }
    // The loop also ends on an error, so anything but SQLITE_DONE is a failed read.
    if (rc != SQLITE_DONE)
        conn_->Fail("Cannot read table '" + table_->name + "'");
    loaded_ = true;
    pos_ = 0;
    // The anchor restores the position to the first row whose rowid is not below it. With rows 3,
    // 7, 9 an anchor of 7 gives pos 1 and an anchor of 8 gives pos 2. INT64_MAX leaves the cursor
    // past the end.
    if (hasAnchor_) {
        auto it = std::lower_bound(rows_.begin(), rows_.end(), anchor_,
                                   [](const TDbRow& r, int64_t id) { return r.rowid < id; });
        pos_ = static_cast<size_t>(it - rows_.begin());
    }
    hasAnchor_ = false;
}

bool TTableCursor::FetchRow(int64_t rowid, TDbRow& row)
{
    // The filter is not applied: a row is found by rowid even when the filter would hide it.
    std::string sql = "SELECT " + table_->selectList + " FROM " + QuoteIdent(table_->name) +
                      " WHERE rowid = ?1";
    TStatement use(conn_->Prepare(sql));
    sqlite3_bind_int64(use.get(), 1, rowid);
    int rc = sqlite3_step(use.get());
    if (rc == SQLITE_ROW) {
        ReadRow(use.get(), row);
        return true;
    }
    if (rc != SQLITE_DONE)
        conn_->Fail("Cannot read table '" + table_->name + "'");
    return false;
}

const TDbRow* TTableCursor::CurrentRow()
{
    CheckActive();
    // Before the rows are read, a known anchor row is served alone. It is fetched once per anchor,
    // as `anchorFetched_` records.
    if (!loaded_ && hasAnchor_) {
        if (!anchorFetched_) {
            anchorExists_ = FetchRow(anchor_, anchorRow_);
            anchorFetched_ = true;
        }
        if (anchorExists_)
            return &anchorRow_;
    }
    // An anchor row that no longer exists falls through to a full load, which places the cursor on
    // the row after it.
    if (!loaded_)
        LoadRows();
    return pos_ < rows_.size() ? &rows_[pos_] : nullptr;
}

TDbCellView TTableCursor::CurrentValue(int column)
{
    if (state_ == TState::Insert || state_ == TState::Edit)
        return pending_.Get(static_cast<size_t>(column));
    const TDbRow* row = CurrentRow();
    if (!row)
        Fail("There is no current row");
    return row->Get(static_cast<size_t>(column));
}

TField TTableCursor::FieldByName(std::string_view column)
{
    CheckActive();
    return TField(*this, ColumnIndex(column));
}

// ---- navigation ---------------------------------------------------------

void TTableCursor::SettlePending()
{
    // Moving or refiltering during an insert or edit posts it; a failed post throws and the move
    // does not happen.
    if (state_ == TState::Insert || state_ == TState::Edit)
        Post();
}

void TTableCursor::First()
{
    CheckActive();
    SettlePending();
    // If the rows are not read yet, dropping the anchor is enough: the next load starts at
    // position 0.
    hasAnchor_ = false;
    if (loaded_)
        pos_ = 0;
}

void TTableCursor::Next()
{
    CheckActive();
    SettlePending();
    // After a locate the load first puts `pos_` on the anchor, so Next moves to the row after the
    // located one.
    if (!loaded_)
        LoadRows();
    if (pos_ < rows_.size())
        ++pos_;
}

bool TTableCursor::Eof()
{
    // This may read the anchor row or the whole view. On a closed cursor it throws instead of
    // answering.
    return CurrentRow() == nullptr;
}

bool TTableCursor::Locate(const std::string& column, const std::string& value, bool ignoreCase)
{
    CheckActive();
    int index = ColumnIndex(column);
    // The text is converted as a filter term is, so an empty text fails for a number or date-time
    // column.
    return LocateValue(index, FromText(table_->columns[static_cast<size_t>(index)], value, false), ignoreCase);
}

bool TTableCursor::Locate(const std::string& column, const char* value, bool ignoreCase)
{
    return Locate(column, std::string(value), ignoreCase);
}

bool TTableCursor::Locate(const std::string& column, int64_t value)
{
    CheckActive();
    int index = ColumnIndex(column);
    return LocateValue(index, FromInteger(table_->columns[static_cast<size_t>(index)], value), false);
}

bool TTableCursor::Locate(const std::string& column, const TDateTime& value)
{
    CheckActive();
    int index = ColumnIndex(column);
    return LocateValue(index, FromDateTime(table_->columns[static_cast<size_t>(index)], value), false);
}

bool TTableCursor::LocateValue(int column, const TDbValue& value, bool ignoreCase)
{
    SettlePending();
    // Only a text value is compared without case; integers and date-times compare exactly.
    bool textCompare = value.kind == TDbValue::Text;
    // With rows loaded, the scan follows rowid order and leaves `pos_` unchanged when nothing
    // matches.
    if (loaded_) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (ValueEquals(rows_[i].Get(static_cast<size_t>(column)), value, ignoreCase && textCompare)) {
                pos_ = i;
                return true;
            }
        return false;
    }
    // Not read yet: ask for the one row instead of reading the whole view.
    std::string where = WhereClause(1);
    where += where.empty() ? " WHERE " : " AND ";
    where += QuoteIdent(table_->columns[static_cast<size_t>(column)].name) + " = ?" +
             std::to_string(terms_.size() + 1);
    // NOCASE folds ASCII letters only, which matches SameTextAscii in the loaded case.
    if (ignoreCase && textCompare)
        where += " COLLATE NOCASE";
    std::string sql = "SELECT " + table_->selectList + " FROM " + QuoteIdent(table_->name) + where +
                      " ORDER BY rowid LIMIT 1";
    TStatement use(conn_->Prepare(sql));
    BindFilter(use.get());
    // Filter terms take ?1 to ?n, so the sought value is bound at n + 1.
    Bind(use.get(), static_cast<int>(terms_.size()) + 1, value);
    int rc = sqlite3_step(use.get());
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        conn_->Fail("Cannot search table '" + table_->name + "'");
    // The found row becomes the anchor while `loaded_` stays false. A later load then finds it
    // with lower_bound, and a locate that finds nothing leaves the old anchor alone.
    ReadRow(use.get(), anchorRow_);
    anchor_ = anchorRow_.rowid;
    hasAnchor_ = anchorFetched_ = anchorExists_ = true;
    return true;
}

// ---- writing ------------------------------------------------------------

void TTableCursor::WriteValue(int column, TDbValue value)
{
    if (state_ != TState::Insert && state_ != TState::Edit)
        Fail("The table is not in insert or edit mode");
    pending_.Set(static_cast<size_t>(column), value);
    // Only columns marked here are written by Post; the others keep their stored value or default.
    written_[static_cast<size_t>(column)] = true;
}

void TTableCursor::Insert()
{
    CheckActive();
    SettlePending();
    // A fresh row is all Null with rowid 0; the engine assigns the real rowid on insert.
    pending_ = TDbRow{};
    pending_.Reset(table_->columns.size());
    written_.assign(table_->columns.size(), false);
    state_ = TState::Insert;
}

void TTableCursor::Edit()
{
    CheckActive();
    SettlePending();
    const TDbRow* row = CurrentRow();
    if (!row)
        Fail("There is no current row to edit");
    // The copy carries the rowid that Post's UPDATE targets.
    pending_ = *row;
    written_.assign(table_->columns.size(), false);
    state_ = TState::Edit;
}

void TTableCursor::Cancel()
{
    if (state_ == TState::Insert || state_ == TState::Edit)
        state_ = TState::Browse;
}

void TTableCursor::Post()
{
    CheckActive();
    // Posting in Browse state does nothing.
    if (state_ == TState::Browse)
        return;
    std::vector<size_t> cols;
    for (size_t i = 0; i < written_.size(); ++i)
        if (written_[i])
            cols.push_back(i);

    int64_t rowid = pending_.rowid;
    if (state_ == TState::Insert) {
        std::string sql = "INSERT INTO " + QuoteIdent(table_->name);
        if (cols.empty()) {
            // With no column written, every column takes its default. Unwritten columns are
            // likewise left out of a column list, so their defaults apply.
            sql += " DEFAULT VALUES";
        } else {
            std::string names, params;
            for (size_t k = 0; k < cols.size(); ++k) {
                names += (k ? ", " : "") + QuoteIdent(table_->columns[cols[k]].name);
                params += (k ? ", ?" : "?") + std::to_string(k + 1);
            }
            sql += " (" + names + ") VALUES (" + params + ")";
        }
        TStatement use(conn_->Prepare(sql));
        for (size_t k = 0; k < cols.size(); ++k)
            Bind(use.get(), static_cast<int>(k) + 1, pending_.Get(cols[k]));
        // A failed step throws while the state is still Insert or Edit, so the pending row can be
        // posted again or cancelled.
        if (sqlite3_step(use.get()) != SQLITE_DONE)
            conn_->Fail("Cannot insert into table '" + table_->name + "'");
        rowid = sqlite3_last_insert_rowid(conn_->Handle());
    } else if (!cols.empty()) {
        std::string sql = "UPDATE " + QuoteIdent(table_->name) + " SET ";
        for (size_t k = 0; k < cols.size(); ++k)
            sql += (k ? ", " : "") + QuoteIdent(table_->columns[cols[k]].name) + " = ?" + std::to_string(k + 1);
        sql += " WHERE rowid = ?" + std::to_string(cols.size() + 1);
        TStatement use(conn_->Prepare(sql));
        for (size_t k = 0; k < cols.size(); ++k)
            Bind(use.get(), static_cast<int>(k) + 1, pending_.Get(cols[k]));
        sqlite3_bind_int64(use.get(), static_cast<int>(cols.size()) + 1, rowid);
        if (sqlite3_step(use.get()) != SQLITE_DONE)
            conn_->Fail("Cannot update table '" + table_->name + "'");
    }

    bool inserted = state_ == TState::Insert;
    // Browse is set before the read-back because FetchRow and the position update must not see a
    // pending row.
    state_ = TState::Browse;
    // Read the stored row back: it carries its auto-number and column defaults.
    TDbRow stored;
    if (!FetchRow(rowid, stored))
        Fail("The row just stored could not be read back");
    if (loaded_) {
        // The new row is appended at the end without checking the filter; a Refresh reads the
        // filtered view again.
        if (inserted) {
            rows_.push_back(std::move(stored));
            pos_ = rows_.size() - 1;
        } else if (pos_ < rows_.size()) {
            rows_[pos_] = std::move(stored);
        }
    } else {
        // Without loaded rows the stored row becomes the anchor, so the next load positions on it.
        anchorRow_ = std::move(stored);
        anchor_ = rowid;
        hasAnchor_ = anchorFetched_ = anchorExists_ = true;
    }
}

void TTableCursor::Refresh()
{
    CheckActive();
    SettlePending();
    // The current row is the loaded one at `pos_`, or an anchor row known to exist.
    const TDbRow* row = loaded_ ? (pos_ < rows_.size() ? &rows_[pos_] : nullptr)
                                : (hasAnchor_ && anchorFetched_ && anchorExists_ ? &anchorRow_ : nullptr);
    if (row) {
        // The next load puts the cursor on this rowid, or on the row after it if it has gone
        // meanwhile.
        anchor_ = row->rowid;
        hasAnchor_ = true;
    } else if (loaded_) {
        // Past the end: stay there after reading again.
        anchor_ = INT64_MAX;
        hasAnchor_ = true;
    }
    // Clearing `anchorFetched_` makes an unloaded anchor be fetched fresh instead of served from
    // the stale copy.
    anchorFetched_ = false;
    loaded_ = false;
    rows_.clear();
}

void TTableCursor::Delete()
{
    CheckActive();
    // A pending insert is never stored, so deleting it only drops it.
    if (state_ == TState::Insert) {
        Cancel();
        return;
    }
    // A pending edit is discarded, not posted, before its row is deleted.
    Cancel();
    const TDbRow* row = CurrentRow();
    if (!row)
        Fail("There is no current row to delete");
    int64_t rowid = row->rowid;
    {
        TStatement use(conn_->Prepare("DELETE FROM " + QuoteIdent(table_->name) + " WHERE rowid = ?1"));
        sqlite3_bind_int64(use.get(), 1, rowid);
        if (sqlite3_step(use.get()) != SQLITE_DONE)
            conn_->Fail("Cannot delete from table '" + table_->name + "'");
    }
    if (loaded_) {
        // `pos_` is kept, so it now names the row that followed, or the end.
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(pos_));
    } else {
        // The anchor is marked as gone, so CurrentRow loads the rows and lower_bound lands on the
        // next higher rowid.
        anchor_ = rowid;
        hasAnchor_ = anchorFetched_ = true;
        anchorExists_ = false;
    }
}
