/*
 * Backs a report-style list view: rows are top-level tree items whose column texts sort through
 * CompareText or OnCustomSort, and whose column widths are fitted from the form's width, the
 * header and sample values, then overridden by widths stored in the settings file. AddColumn
 * records a TColumnFit per column and sizes it at once; Loaded (or the first show) reads stored
 * widths and marks those columns as stored, so later refits such as SetCheckBoxes leave them
 * alone. The destructor writes the current widths back under the view's objectName. ColumnClick
 * drives SortItems, which reorders rows while keeping the current item and the selection.
 */
#include "myListView.h"

#include "uDateTime.h"
#include "uIniFile.h"
#include "uStrings.h"

#include <QDate>
#include <QHeaderView>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

const char* const ColumnsSection = "Columns";

// Turns a comparison result into one for the chosen direction, e.g. 5 becomes -1 and -3 becomes 1
// when descending.
int Directed(int res, bool ascending)
{
    if (ascending)
        return res;
    return res > 0 ? -1 : (res < 0 ? 1 : 0);  // -res would overflow for INT_MIN
}

int CompareTextsDefault(const TMyListview* view, const std::string& t1, const std::string& t2)
{
    return Directed(TMyListview::CompareText(t1, t2), view->SortAscending);
}

// The handler may leave `handled` false to fall back to CompareText; its `res` is then discarded.
int CompareTextsByEvent(TMyListview* view, const std::string& t1, const std::string& t2)
{
    int res = 0;
    bool handled = false;
    if (view->OnCustomSort)
        view->OnCustomSort(view, view->SortColumn, t1, t2, res, handled);
    if (!handled)
        res = TMyListview::CompareText(t1, t2);
    return Directed(res, view->SortAscending);
}

// A stored width: a non-empty run of digits that fits a 32-bit integer.
bool ParseWidth(const std::string& piece, int& width)
{
    if (piece.empty() || !IsAllDigits(piece))
        return false;
    // Checking after each digit keeps v at most INT_MAX before the next step, so v * 10 + 9 cannot
    // overflow; "2147483648" fails on its last digit.
    long long v = 0;
    for (char c : piece) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX)
            return false;
    }
    width = static_cast<int>(v);
    return true;
}

}  // namespace

TMyListview::TMyListview(QWidget* parent) : QTreeWidget(parent)
{
    // AddColumn appends columns one by one and expects columnFits_ to line up with their indexes.
    setColumnCount(0);  // columns come from the form, as AddColumn calls
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // We sort ourselves; Qt's own sorting would re-sort on every change.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    // A stretched last column would store the view's width instead of its own.
    header()->setStretchLastSection(false);
    // Stored widths are taken as they are, narrow ones included.
    header()->setMinimumSectionSize(0);
    connect(header(), &QHeaderView::sectionClicked, this, &TMyListview::ColumnClick);
}

TMyListview::~TMyListview()
{
    SaveColumnWidths();
}

void TMyListview::Loaded()
{
    loaded_ = true;
    LoadColumnWidths();
}

void TMyListview::showEvent(QShowEvent* event)
{
    if (!loaded_)
        Loaded();
    QTreeWidget::showEvent(event);
}

void TMyListview::ColumnClick(int column)
{
    // Header images would be switched here; both indexes are -1, so none shows.
    SortAscending = column == SortColumn ? !SortAscending : true;
    SortColumn = column;
    SortItems();
}

void TMyListview::SortItems()
{
    if (SortColumn < 0)
        return;
    // Re-ordering takes the rows out and puts them back; the user should see
    // the same selection afterwards and callers no selection-change signals.
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Captured before takeChildren, which detaches the rows but keeps the item objects, so these
    // pointers stay usable.
    QTreeWidgetItem* current = currentItem();
    QSignalBlocker quiet(this);

    QList<QTreeWidgetItem*> rows = invisibleRootItem()->takeChildren();
    std::vector<std::pair<QTreeWidgetItem*, std::string>> keyed;
    keyed.reserve(static_cast<size_t>(rows.size()));
    // Each key is read once here instead of on every comparison.
    for (QTreeWidgetItem* row : rows)
        keyed.emplace_back(row, ItemText(row, SortColumn));

    // Stable merge sort: a custom comparer that is not a strict order cannot
    // make it read out of bounds.
    const bool byEvent = static_cast<bool>(OnCustomSort);
    // Stability also keeps rows with equal keys in their previous order, so sorting by one column
    // after another breaks ties by the earlier column.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        int res = byEvent ? CompareTextsByEvent(this, a.second, b.second)
                          : CompareTextsDefault(this, a.second, b.second);
        return res < 0;
    });

    rows.clear();
    for (auto& k : keyed)
        rows.append(k.first);
    addTopLevelItems(rows);

    // NoUpdate moves the current item without touching the selection, which the loop below
    // rebuilds row by row.
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}

int TMyListview::CompareText(const std::string& s1, const std::string& s2)
{
    // Only 'a'..'z' fold: 'a' (97) becomes 65, the code of 'A'; UTF-8 bytes above 127 compare by
    // value.
    auto upper = [](char c) -> int {
        unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') ? u - 32 : u;
    };
    size_t n = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < n; ++i) {
        // The byte difference is the result, e.g. "abc" against "ABD" gives 67 - 68 = -1.
        int d = upper(s1[i]) - upper(s2[i]);
        if (d != 0)
            return d;
    }
    if (s1.size() == s2.size())
        return 0;
    // With equal leading bytes the shorter text comes first: "ab" against "abc" gives -1.
    return s1.size() < s2.size() ? -1 : 1;
}

void TMyListview::LoadColumnWidths()
{
    const std::string name = objectName().toStdString();
    if (name.empty())
        return;
    // The stored value is the space-separated list SaveColumnWidths writes, e.g. "120 80 200".
    const std::string value = Trim(TIniFile(GetSettingsFileName()).ReadString(ColumnsSection, name, ""));
    std::vector<std::string> pieces;
    SplitDelimitedText(' ', value, pieces);
    // Extra pieces are ignored and columns without a piece keep their fitted width; a negative
    // count is treated as none.
    const size_t n = std::min(static_cast<size_t>(std::max(columnCount(), 0)), pieces.size());
    for (size_t i = 0; i < n; ++i) {
        int width = 0;
        // Qt itself ignores widths beyond the header's maximum section size.
        if (ParseWidth(pieces[i], width)) {
            setColumnWidth(static_cast<int>(i), width);
            // Only a parsed width marks the column as stored; for "120 x" column 1 stays fitted
            // and can still be refitted.
            if (i < columnFits_.size())
                columnFits_[i].stored = true;
        }
    }
}

void TMyListview::SaveColumnWidths()
{
    // An unnamed view has no key of its own.
    const std::string name = objectName().toStdString();
    if (name.empty())
        return;
    std::string value;
    for (int i = 0; i < columnCount(); ++i) {
        if (i > 0)
            value += ' ';
        // Widths are joined by single blanks in column order, the format LoadColumnWidths splits.
        value += std::to_string(columnWidth(i));
    }
    TIniFile ini(GetSettingsFileName());
    // A file that cannot be written keeps its old widths; nothing is reported.
    if (ini.WriteString(ColumnsSection, name, value))
        ini.UpdateFile();
}

void TMyListview::AddColumn(const std::string& caption, int width, const std::vector<std::string>& samples)
{
    const int index = columnCount();
    setColumnCount(index + 1);
    headerItem()->setText(index, QString::fromStdString(caption));
    TColumnFit fit;
    fit.formWidth = width;
    for (const std::string& sample : samples)
        fit.samples.push_back(QString::fromStdString(sample));
    // Trimming or padding to the new index makes the pushed entry land at this column's slot even
    // if columnFits_ was out of step with columnCount.
    columnFits_.resize(static_cast<size_t>(index));
    columnFits_.push_back(std::move(fit));
    FitColumn(index);
}

// The form's widths were chosen for another desktop font; a column must still
// show its header and its values whole.
int TMyListview::OpeningWidth(int column)
{
    // The column must already have an entry in columnFits_; FitColumn checks this before calling.
    const TColumnFit& fit = columnFits_[static_cast<size_t>(column)];
    // The header's own measure: its font and margins (no sort arrow is shown).
    int width = std::max(fit.formWidth, header()->sectionSizeHint(column));
    const bool checkBox = checkBoxes_ && column == 0;
    // A value as long as the caption still needs room beside its check box.
    if (checkBox)
        width = std::max(width, CellWidth(headerItem()->text(column), true));
    for (const QString& sample : fit.samples)
        width = std::max(width, CellWidth(sample, checkBox));
    return width;
}

void TMyListview::FitColumn(int column)
{
    // Out-of-range columns and those with a stored width keep their current width.
    if (column < 0 || static_cast<size_t>(column) >= columnFits_.size() ||
        columnFits_[static_cast<size_t>(column)].stored)
        return;
    setColumnWidth(column, OpeningWidth(column));
}

int TMyListview::CellWidth(const QString& text, bool checkBox)
{
    QStyleOptionViewItem option;
    // The view's own option carries its font and item margins, so the measure matches what a row
    // draws.
    initViewItemOption(&option);
    option.text = text;
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (checkBox) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = Qt::Unchecked;
    }
    // The style's size for a whole item cell, indicator included when asked for; only the width is
    // used.
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

QTreeWidgetItem* TMyListview::AddItem(const std::string& caption, const std::vector<std::string>& subItems,
                                      qint64 data)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromStdString(caption));
    // Sub-item i lands in column i + 1; texts beyond the column count are still set on the item.
    for (size_t i = 0; i < subItems.size(); ++i)
        item->setText(static_cast<int>(i) + 1, QString::fromStdString(subItems[i]));
    SetItemData(item, data);
    if (checkBoxes_) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An explicit Unchecked state is what makes the indicator appear on the row.
        item->setCheckState(0, Qt::Unchecked);
    }
    addTopLevelItem(item);
    return item;
}

std::string TMyListview::ItemText(const QTreeWidgetItem* item, int column)
{
    if (!item || column < 0)
        return "";
    // A row with fewer texts than the column sorts as ''.
    return item->text(column).toStdString();
}

void TMyListview::SetItemText(QTreeWidgetItem* item, int column, const std::string& text)
{
    item->setText(column, QString::fromStdString(text));
}

qint64 TMyListview::ItemData(const QTreeWidgetItem* item)
{
    // A null item or a row without stored data gives 0.
    return item ? item->data(0, ItemDataRole).toLongLong() : 0;
}

void TMyListview::SetItemData(QTreeWidgetItem* item, qint64 data)
{
    item->setData(0, ItemDataRole, QVariant::fromValue<qlonglong>(data));
}

void TMyListview::SetCheckBoxes(bool on)
{
    checkBoxes_ = on;
    // Column 0 is refitted for the check indicator, unless its width was stored.
    FitColumn(0);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (on) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A row that already has a check state keeps it when boxes are turned on again.
            if (!item->data(0, Qt::CheckStateRole).isValid())
                item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the role removes the indicator altogether; setting Unchecked would still
            // draw a box.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

bool TMyListview::Checked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

void TMyListview::SetChecked(QTreeWidgetItem* item, bool checked)
{
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Each looks up the sort column's texts and passes them to the text comparers above, so
// SortAscending is applied too.
int CompareItemsDefault(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, TMyListview* listView)
{
    return CompareTextsDefault(listView, TMyListview::ItemText(item1, listView->SortColumn),
                               TMyListview::ItemText(item2, listView->SortColumn));
}

int CompareItemsByEvent(const QTreeWidgetItem* item1, const QTreeWidgetItem* item2, TMyListview* listView)
{
    return CompareTextsByEvent(listView, TMyListview::ItemText(item1, listView->SortColumn),
                               TMyListview::ItemText(item2, listView->SortColumn));
}

std::string ShortDateText(const TDateTime& value)
{
    int year, month, day, hour, minute, second, msec;
    // Only the date part is used; the time fields are decoded and discarded.
    value.Decode(year, month, day, hour, minute, second, msec);
    return QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat).toStdString();
}

std::vector<std::string> DateSamples(const std::function<std::string(const TDateTime&)>& format)
{
    std::vector<std::string> samples;
    for (int month = 1; month <= 12; ++month)
        samples.push_back(format(TDateTime::Encode(2000, month, 28, 22, 58, 58)));
    return samples;
}

void SplitDelimitedText(char delimiter, const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    if (delimiter == ' ') {
        // Every byte up to the blank counts as white space, tabs and line breaks included; e.g. "
        // 120\t80 " gives "120" and "80".
        auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && isSpace(text[i]))
                ++i;
            size_t start = i;
            while (i < text.size() && !isSpace(text[i]))
                ++i;
            if (i > start)
                list.push_back(text.substr(start, i - start));
        }
        return;
    }
    // An empty text gives no pieces, while any other text gives one more piece than it has
    // delimiters: "a,,b" gives "a", "", "b" and "a," gives "a", "".
    if (text.empty())
        return;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            list.push_back(text.substr(start));
            return;
        }
        list.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool IsAllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void TMyListview::ScrollIntoViewLater(int row)
{
    // A persistent index follows the row when rows are re-ordered and turns invalid if the row is
    // removed, which the queued call checks.
    scrollTarget_ = QPersistentModelIndex(model()->index(row, 0));
    // A call is already queued; it will read the target just replaced.
    if (scrollQueued_)
        return;
    scrollQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a request made after this point queues a new call.
            scrollQueued_ = false;
            if (scrollTarget_.isValid())
                scrollTo(scrollTarget_);
            scrollTarget_ = QPersistentModelIndex();
        },
        Qt::QueuedConnection);
}
