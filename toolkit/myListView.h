#pragma once
// The report-style list of every section: sorts its rows on a header click
// (a second click on the same column reverses the order) and keeps the widths
// of its columns in settings.ini, section "Columns", under the view's
// objectName.
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class TMyListview;
struct TDateTime;

// A column as a form declares it; `samples` are values it must show whole
// (see TMyListview::AddColumn).
struct TListColumn {
    TListColumn(std::string caption, int width, std::vector<std::string> samples = {})
        : caption(std::move(caption)), width(width), samples(std::move(samples))
    {
    }
    std::string caption;
    int width;
    std::vector<std::string> samples;
};

// Optional comparer: set `res` and `handled` to take over the comparison of
// two texts of column `colIndex`; left unhandled, the default comparison runs.
using TSLVOnCustomSort = std::function<void(TMyListview* sender, int colIndex, const std::string& str1,
                                            const std::string& str2, int& res, bool& handled)>;

class TMyListview : public QTreeWidget {
    Q_OBJECT
public:
    // Role of column 0 that holds the row's record identity.
    static constexpr int ItemDataRole = Qt::UserRole;

    explicit TMyListview(QWidget* parent = nullptr);
    // Saves the column widths (the view's window goes away with it).
    ~TMyListview() override;

    // No header images are set up, so both stay -1 and none is shown.
    int AscendingImageIndex = -1;
    int DescendingImageIndex = -1;
    // Sorted column (0 = caption, n = sub-item n-1); -1 before the first click.
    int SortColumn = -1;
    bool SortAscending = true;
    TSLVOnCustomSort OnCustomSort;

    // Call once the form has created the columns: stored widths replace the
    // form's. Runs by itself at the first show when the form did not call it.
    void Loaded();
    // A header click; also reachable from code.
    void ColumnClick(int column);
    void LoadColumnWidths();
    void SaveColumnWidths();

    // Delphi-style CompareText: ASCII letters fold to upper case, bytes
    // compare unsigned, a prefix sorts first. Negative, 0 or positive.
    static int CompareText(const std::string& s1, const std::string& s2);

    // Rows and columns in UTF-8. A column opens at the form's width, widened
    // when its header or a sample of what it holds (a date, a number, one of
    // a few fixed words) would not fit whole in the view's font; a width
    // stored in settings.ini wins.
    void AddColumn(const std::string& caption, int width, const std::vector<std::string>& samples = {});
    QTreeWidgetItem* AddItem(const std::string& caption, const std::vector<std::string>& subItems = {},
                             qint64 data = 0);
    int ItemCount() const { return topLevelItemCount(); }
    QTreeWidgetItem* Item(int index) const { return topLevelItem(index); }
    // '' for a column the row has no text for.
    static std::string ItemText(const QTreeWidgetItem* item, int column);
    static void SetItemText(QTreeWidgetItem* item, int column, const std::string& text);
    static qint64 ItemData(const QTreeWidgetItem* item);
    static void SetItemData(QTreeWidgetItem* item, qint64 data);

    // Check boxes in column 0 on every row, present and future (AddItem); the
    // column makes room for them unless its width was stored.
    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return checkBoxes_; }
    static bool Checked(const QTreeWidgetItem* item);
    static void SetChecked(QTreeWidgetItem* item, bool checked);

    // Scrolls the row into view once the events already queued are handled:
    // scrolling lays the whole list out, so a burst of new rows scrolls once,
    // to the last row asked for.
    void ScrollIntoViewLater(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SortItems();
    // The width column `column` opens with when settings.ini holds none for it.
    int OpeningWidth(int column);
    void FitColumn(int column);
    int CellWidth(const QString& text, bool checkBox);

    struct TColumnFit {
        int formWidth = 0;
        std::vector<QString> samples;
        bool stored = false;
    };
    std::vector<TColumnFit> columnFits_;
    bool loaded_ = false;
    bool checkBoxes_ = false;
    QPersistentModelIndex scrollTarget_;
    bool scrollQueued_ = false;
};

// Comparers of the sort: the texts of the sorted column, with the direction
// applied (negated when descending).
int CompareItemsDefault(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, TMyListview* listView);
int CompareItemsByEvent(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, TMyListview* listView);

// The date in the user's short date format, as the lists show dates.
std::string ShortDateText(const TDateTime& value);

// Samples for a date column: `format` applied to a late hour of one day in
// each month, so the month with the widest name is among them.
std::vector<std::string> DateSamples(const std::function<std::string(const TDateTime&)>& format);

// Clears `list` and fills it with the pieces of `text`. With a blank as the
// delimiter, runs of white space count as one separator and no empty piece
// results; any other delimiter separates at each occurrence.
void SplitDelimitedText(char delimiter, const std::string& text, std::vector<std::string>& list);
// True when every character is '0'..'9' (also for an empty text).
bool IsAllDigits(const std::string& text);
