#pragma once
// The table cursor: the one way the system reads and writes its database.
// A cursor opens one table of one file, selects rows by a filter of equality
// terms or by a locate, walks them in table order and reads, writes, inserts
// and deletes rows by column name. Values are always bound, never pasted into
// SQL text.
#include "uDateTime.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TSqliteConnection;
struct TTableInfo;

// Every failure of the database: a file that cannot be opened, a missing
// table or field, a value that does not convert, a failed write.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Closes every kept connection of this thread, so that a database file can be
// renamed or replaced without a handle on it.
void ReleaseDatabaseConnections();
// The same for one file: its connection of this thread, when there is one.
void ReleaseDatabaseConnection(const std::string& path);

struct TDbValue {
    enum Kind : uint8_t { Null, Int, Text };
    Kind kind = Null;
    int64_t i = 0;
    std::string s;
};

// A stored value as read: text points into the row that holds it.
struct TDbCellView {
    TDbValue::Kind kind = TDbValue::Null;
    int64_t i = 0;
    std::string_view s;
};

// One row. Its texts share one buffer, so reading a row costs one allocation
// for the texts however many columns it has.
class TDbRow {
public:
    int64_t rowid = 0;

    void Reset(size_t columns);
    size_t Size() const { return cells_.size(); }
    TDbCellView Get(size_t column) const;
    void SetNull(size_t column);
    void SetInt(size_t column, int64_t value);
    void SetText(size_t column, std::string_view value);
    void Set(size_t column, const TDbValue& value);

private:
    struct TCell {
        TDbValue::Kind kind = TDbValue::Null;
        uint32_t offset = 0;
        uint32_t length = 0;
        int64_t i = 0;
    };
    std::vector<TCell> cells_;
    std::string text_;
};

class TTableCursor;

// A column of the cursor's current row (or of the row being inserted or
// edited), read and written with conversion to and from the column's type.
class TField {
public:
    std::string AsString() const;
    int32_t AsInteger() const;
    TDateTime AsDateTime() const;
    bool IsNull() const;

    void SetAsString(const std::string& value);
    void SetAsInteger(int64_t value);
    void SetAsDateTime(const TDateTime& value);

private:
    friend class TTableCursor;
    TField(TTableCursor& cursor, int column) : cursor_(cursor), column_(column) {}
    TTableCursor& cursor_;
    int column_;
};

class TTableCursor {
public:
    enum class TState { Inactive, Browse, Insert, Edit };

    TTableCursor();
    ~TTableCursor();
    TTableCursor(const TTableCursor&) = delete;
    TTableCursor& operator=(const TTableCursor&) = delete;

    // Opens `table` of the database file at `path`; the file must exist.
    void Open(const std::string& path, const std::string& table);
    // Releases the cursor; an insert or edit not yet posted is dropped.
    void Close();
    TState State() const { return state_; }

    // Filter: "column = 'value'" terms joined by " AND "; applied while Filtered.
    void SetFilter(const std::string& expression);
    void SetFiltered(bool on);
    const std::string& Filter() const { return filterText_; }
    bool Filtered() const { return filtered_; }
    // Sets the expression and switches filtering on.
    void ApplyFilter(const std::string& expression);
    // Empty expression, filtering off.
    void ClearFilter();

    // Moves to the first visible row, in table order, whose column equals the
    // value; text compares without regard to ASCII case when ignoreCase is set.
    // False, and the position unchanged, when there is none.
    bool Locate(const std::string& column, const std::string& value, bool ignoreCase);
    bool Locate(const std::string& column, const char* value, bool ignoreCase);
    bool Locate(const std::string& column, int64_t value);
    bool Locate(const std::string& column, const TDateTime& value);

    void First();
    void Next();
    bool Eof();

    TField FieldByName(std::string_view column);

    void Insert();
    void Edit();
    void Post();
    void Cancel();
    // Stores a pending insert or edit, then reads the rows again, staying on
    // the current row (or the one after it when it is gone).
    void Refresh();
    // Removes the current row; the cursor stands on the row that followed it.
    void Delete();

private:
    friend class TField;

    void CheckActive() const;
    const TDbRow* CurrentRow();
    TDbCellView CurrentValue(int column);
    void WriteValue(int column, TDbValue value);
    void SettlePending();
    void LoadRows();
    bool FetchRow(int64_t rowid, TDbRow& row);
    void ReadRow(void* stmt, TDbRow& row) const;
    int ColumnIndex(std::string_view column) const;
    bool LocateValue(int column, const TDbValue& value, bool ignoreCase);
    std::string WhereClause(int firstParam) const;
    void BindFilter(void* stmt) const;
    struct TBoundTerm {
        int column;
        TDbValue value;
    };
    std::vector<TBoundTerm> ParseFilter(const std::string& text) const;
    void UseFilter(const std::string& text, bool on);
    [[noreturn]] void Fail(const std::string& what) const;

    std::shared_ptr<TSqliteConnection> conn_;
    std::shared_ptr<const TTableInfo> table_;
    TState state_ = TState::Inactive;

    std::string filterText_;
    bool filtered_ = false;
    std::vector<TBoundTerm> terms_;  // the parsed filter while it is applied

    // The visible rows, read when first needed. Until then the cursor may
    // stand on one known row (`anchor_`), after a locate, a post or a refresh.
    bool loaded_ = false;
    std::vector<TDbRow> rows_;
    size_t pos_ = 0;
    bool hasAnchor_ = false;
    int64_t anchor_ = 0;
    bool anchorFetched_ = false;
    bool anchorExists_ = false;
    TDbRow anchorRow_;

    TDbRow pending_;
    std::vector<bool> written_;
};
