#include "myListView.h"

#include "TempDatabase.h"
#include "uIniFile.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string>;  // caption, then sub-items

std::vector<std::string> Column(const TMyListview& view, int column)
{
    std::vector<std::string> out;
    for (int i = 0; i < view.ItemCount(); ++i)
        out.push_back(TMyListview::ItemText(view.Item(i), column));
    return out;
}

void Fill(TMyListview& view, const std::vector<Row>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        view.AddItem(rows[i][0], Row(rows[i].begin() + 1, rows[i].end()), static_cast<qint64>(i + 1));
}

std::vector<int> Widths(const TMyListview& view)
{
    std::vector<int> out;
    for (int i = 0; i < view.columnCount(); ++i)
        out.push_back(view.columnWidth(i));
    return out;
}

// ---------------------------------------------------------------- sorting

TEST(ListViewSort, HeaderClicksFollowTheComparisonRules)
{
    struct Step {
        int click;
        bool ascending;
        std::vector<std::string> captions;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<Step> steps;
    } cases[] = {
        {"numbers compare as text", {{"10"}, {"abc"}, {"9"}}, {{0, true, {"10", "9", "abc"}}}},
        {"case is ignored", {{"Beta"}, {"alpha"}}, {{0, true, {"alpha", "Beta"}}}},
        {"a prefix sorts first", {{"ab"}, {"a"}, {"A b"}}, {{0, true, {"a", "A b", "ab"}}}},
        // Letters fold to upper case, so '_' (0x5F) sorts after every letter.
        {"letters fold to upper case", {{"_x"}, {"b"}, {"A"}}, {{0, true, {"A", "b", "_x"}}}},
        {"UTF-8 bytes sort after ASCII", {{"\xC3\xA9t\xC3\xA9"}, {"zoo"}}, {{0, true, {"zoo", "\xC3\xA9t\xC3\xA9"}}}},
        {"second click reverses, another column starts ascending",
         {{"r1", "x", "b"}, {"r2", "y", "c"}, {"r3", "z", "a"}},
         {{2, true, {"r3", "r1", "r2"}}, {2, false, {"r2", "r1", "r3"}}, {0, true, {"r1", "r2", "r3"}},
          {0, false, {"r3", "r2", "r1"}}, {0, true, {"r1", "r2", "r3"}}}},
        {"a row without the sorted sub-item sorts as ''",
         {{"long", "x", "b"}, {"short"}, {"mid", "y", "a"}},
         {{2, true, {"short", "mid", "long"}}, {2, false, {"long", "mid", "short"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMyListview view;
        view.AddColumn("A", 50);
        view.AddColumn("B", 50);
        view.AddColumn("C", 50);
        Fill(view, c.rows);
        EXPECT_EQ(view.SortColumn, -1);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("click " + std::to_string(s + 1));
            emit view.header()->sectionClicked(c.steps[s].click);
            EXPECT_EQ(view.SortColumn, c.steps[s].click);
            EXPECT_EQ(view.SortAscending, c.steps[s].ascending);
            EXPECT_EQ(Column(view, 0), c.steps[s].captions);
        }
    }
}

TEST(ListViewSort, RowsKeepIdentityCheckStateAndSelection)
{
    TMyListview view;
    view.AddColumn("Name", 80);
    view.SetCheckBoxes(true);
    view.AddItem("c", {}, 30);
    QTreeWidgetItem* b = view.AddItem("b", {}, 20);
    view.AddItem("a", {}, 10);
    TMyListview::SetChecked(b, true);
    view.setCurrentItem(b);
    ASSERT_TRUE(b->isSelected());
    int selectionChanges = 0;
    int currentChanges = 0;
    QObject::connect(&view, &QTreeWidget::itemSelectionChanged, [&] { ++selectionChanges; });
    QObject::connect(&view, &QTreeWidget::currentItemChanged, [&] { ++currentChanges; });

    view.ColumnClick(0);

    ASSERT_EQ(Column(view, 0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(TMyListview::ItemData(view.Item(0)), 10);
    EXPECT_EQ(TMyListview::ItemData(view.Item(2)), 30);
    EXPECT_EQ(view.Item(1), b);
    EXPECT_TRUE(TMyListview::Checked(b));
    EXPECT_FALSE(TMyListview::Checked(view.Item(0)));
    EXPECT_EQ(view.currentItem(), b);
    EXPECT_EQ(view.selectedItems(), QList<QTreeWidgetItem*>{b});
    EXPECT_EQ(selectionChanges, 0);
    EXPECT_EQ(currentChanges, 0);
}

TEST(ListViewSort, CustomSortEventDecidesWhenItHandlesTheComparison)
{
    TMyListview view;
    view.AddColumn("Name", 80);
    view.AddColumn("Count", 80);
    Fill(view, {{"b", "100"}, {"C", "9"}, {"a", "10"}});
    struct Call {
        TMyListview* sender;
        int col;
        int resIn;
        bool handledIn;
    };
    std::vector<Call> calls;
    // Numeric order for the count column only; the name column is left to
    // the default comparison.
    view.OnCustomSort = [&](TMyListview* sender, int col, const std::string& s1, const std::string& s2, int& res,
                            bool& handled) {
        calls.push_back({sender, col, res, handled});
        if (col == 1) {
            res = std::stoi(s1) - std::stoi(s2);
            handled = true;
        }
    };
    struct Step {
        int click;
        std::vector<std::string> counts;
        std::vector<std::string> names;
    } steps[] = {
        {1, {"9", "10", "100"}, {"C", "a", "b"}},
        {1, {"100", "10", "9"}, {"b", "a", "C"}},
        {0, {"10", "100", "9"}, {"a", "b", "C"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        calls.clear();
        view.ColumnClick(s.click);
        EXPECT_EQ(Column(view, 1), s.counts);
        EXPECT_EQ(Column(view, 0), s.names);
        ASSERT_FALSE(calls.empty());
        for (const Call& c : calls) {
            EXPECT_EQ(c.sender, &view);
            EXPECT_EQ(c.col, s.click);
            EXPECT_EQ(c.resIn, 0);
            EXPECT_FALSE(c.handledIn);
        }
    }
}

TEST(ListViewSort, ItemComparersApplyTheDirection)
{
    TMyListview view;
    view.AddColumn("Name", 80);
    view.AddColumn("Sub", 80);
    QTreeWidgetItem* x = view.AddItem("x", {"alpha"});
    QTreeWidgetItem* y = view.AddItem("y", {"BETA"});
    QTreeWidgetItem* z = view.AddItem("z");
    view.SortColumn = 1;
    view.SortAscending = true;
    EXPECT_LT(CompareItemsDefault(x, y, &view), 0);
    EXPECT_LT(CompareItemsDefault(z, x, &view), 0);  // missing sub-item is ''
    EXPECT_LT(CompareItemsByEvent(x, y, &view), 0);  // no handler: default comparison
    view.SortAscending = false;
    EXPECT_GT(CompareItemsDefault(x, y, &view), 0);
    view.OnCustomSort = [](TMyListview*, int, const std::string&, const std::string&, int& res, bool& handled) {
        res = INT_MIN;
        handled = true;
    };
    EXPECT_GT(CompareItemsByEvent(x, y, &view), 0);
}

TEST(ListViewText, SplitDelimitedTextAndIsAllDigits)
{
    struct Split {
        char delimiter;
        const char* text;
        std::vector<std::string> pieces;
    } splits[] = {
        {' ', "60 200 200 80", {"60", "200", "200", "80"}},
        {' ', "  100   x\t75 ", {"100", "x", "75"}},
        {' ', "", {}},
        {' ', "   ", {}},
        {',', "a,,b,", {"a", "", "b", ""}},
        {',', "", {}},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(std::string("'") + s.text + "'");
        std::vector<std::string> list{"stale"};
        SplitDelimitedText(s.delimiter, s.text, list);
        EXPECT_EQ(list, s.pieces);
    }
    struct Digits {
        const char* text;
        bool all;
    } digits[] = {{"0123456789", true}, {"", true}, {"12a", false}, {"-1", false}, {" 1", false}, {"\xD9\xA3", false}};
    for (const Digits& d : digits) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(IsAllDigits(d.text), d.all);
    }
}

// ---------------------------------------------------------------- widths

class ListViewWidths : public ::testing::Test {
protected:
    TTempFolder folder;
    std::string ini = folder.Path() + "/settings.ini";

    void SetUp() override { SetSettingsFileNameOverride(ini); }
    void TearDown() override { SetSettingsFileNameOverride(""); }

    static std::unique_ptr<TMyListview> MakeView(const char* name, const std::vector<int>& widths)
    {
        auto view = std::make_unique<TMyListview>();
        view->setObjectName(name);
        for (int w : widths)
            view->AddColumn("col", w);
        return view;
    }
    void Put(const std::string& content) { std::ofstream(ini, std::ios::binary) << content; }
};

TEST_F(ListViewWidths, SavedOnDestructionAndRestoredOnLoadKeepingOtherLines)
{
    const std::string others = "; our settings\r\n[Window]\r\nleft=10\r\n\r\n[columns]\r\nlvOther=1 2\r\n";
    Put(others);
    MakeView("lvTest", {100, 150, 75}).reset();
    EXPECT_EQ(ReadFile(ini), others + "lvTest=100 150 75\r\n");

    auto view = MakeView("lvTest", {10, 10, 10});
    view->Loaded();
    EXPECT_EQ(Widths(*view), (std::vector<int>{100, 150, 75}));
    view->setColumnWidth(1, 222);
    view.reset();
    EXPECT_EQ(ReadFile(ini), others + "lvTest=100 222 75\r\n");
    EXPECT_EQ(TIniFile(ini).ReadString("Columns", "lvOther"), "1 2");
}

TEST_F(ListViewWidths, StoredValueAppliesOnlyWhatIsAValidWidth)
{
    struct Case {
        const char* stored;
        std::vector<int> widths;  // the form's widths are 50 60 70
    } cases[] = {
        {"100 x 75", {100, 60, 75}},
        {"  200    300  ", {200, 300, 70}},
        {"1 2 3 4 5", {1, 2, 3}},
        {"", {50, 60, 70}},
        {"-5 +6 7", {50, 60, 7}},
        {"99999999999 20 0010", {50, 20, 10}},
        {"12abc 30 1.5", {50, 30, 70}},
        {"\"100 200\" 300", {50, 60, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put(std::string("[Columns]\nLVTEST=") + c.stored + "\n");
        auto view = MakeView("lvTest", {50, 60, 70});
        view->Loaded();
        EXPECT_EQ(Widths(*view), c.widths);
    }
}

TEST_F(ListViewWidths, MissingOrUnreadableSettingsLeaveTheFormWidths)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"no file", [] {}},
        {"no section", [&] { Put("[Other]\nlvTest=1 2 3\n"); }},
        {"no key", [&] { Put("[Columns]\nlvTest2=1 2 3\n"); }},
        {"settings.ini is a folder", [&] { fs::create_directory(ini); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ini);
        c.prepare();
        auto view = MakeView("lvTest", {50, 60, 70});
        view->Loaded();
        EXPECT_EQ(Widths(*view), (std::vector<int>{50, 60, 70}));
    }
    // Destroying the last view tried to save into the folder: it is still a
    // folder and nothing else appeared.
    EXPECT_TRUE(fs::is_directory(ini));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST_F(ListViewWidths, SaveIntoAnUnwritablePlaceIsSilentlySkipped)
{
    SetSettingsFileNameOverride(folder.Path() + "/missing/settings.ini");
    EXPECT_NO_THROW(MakeView("lvTest", {1, 2}).reset());
    EXPECT_FALSE(fs::exists(folder.Path() + "/missing"));
}

TEST_F(ListViewWidths, ViewsSharingANameApplyAsManyWidthsAsTheyHaveColumns)
{
    Put("[Columns]\nlvLinks=10 20 30 40\n");
    auto narrow = MakeView("lvLinks", {50, 50});
    auto wide = MakeView("lvLinks", {50, 50, 50, 50, 50});
    narrow->Loaded();
    wide->Loaded();
    EXPECT_EQ(Widths(*narrow), (std::vector<int>{10, 20}));
    EXPECT_EQ(Widths(*wide), (std::vector<int>{10, 20, 30, 40, 50}));
    wide.reset();
    narrow.reset();  // the last one destroyed wins
    EXPECT_EQ(TIniFile(ini).ReadString("Columns", "lvLinks"), "10 20");
}

TEST_F(ListViewWidths, FirstShowLoadsWhenTheFormDidNotAndOnlyOnce)
{
    Put("[Columns]\nlvShown=90 91\n");
    auto view = MakeView("lvShown", {5, 5});
    view->show();
    EXPECT_EQ(Widths(*view), (std::vector<int>{90, 91}));
    view->setColumnWidth(0, 33);
    view->hide();
    view->show();  // showing again (restore from minimised) must not reload
    EXPECT_EQ(view->columnWidth(0), 33);
}

// What a column needs to show a text whole, measured apart from the view's
// own sizing: the glyphs, and the check box beside them in column 0.
int TextWidth(const QFont& font, const std::string& text)
{
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
}

TEST_F(ListViewWidths, OpeningWidthShowsTheHeaderAndTheSamplesWhole)
{
    struct Case {
        const char* name;
        TListColumn column;
        bool checkBoxes;
        int exactly;  // 0: only "wide enough" is checked
    } cases[] = {
        {"header wider than the form's width", {"# Outbound Links", 20}, false, 0},
        {"number wider than its header", {"PR", 10, {"255.255.255.255"}}, false, 0},
        {"widest of several samples", {"Date", 10, {"1 May 2000", "28 Sep 2000 22:58:58"}}, false, 0},
        {"check box beside a date", {"Date", 10, {"28 Sep 2000"}}, true, 0},
        {"check box beside a caption as long as the header", {"Competing Websites", 10}, true, 0},
        {"a wider form width stays", {"PR", 300, {"10"}}, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(ini);  // the previous case's view saved its widths
        TMyListview view;
        view.setObjectName("lvTest");
        view.SetCheckBoxes(c.checkBoxes);
        view.AddColumn(c.column.caption, c.column.width, c.column.samples);
        view.Loaded();
        const int width = view.columnWidth(0);
        if (c.exactly) {
            EXPECT_EQ(width, c.exactly);
            continue;
        }
        const int margin = view.header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view.header());
        const int check = c.checkBoxes ? view.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &view) : 0;
        EXPECT_GE(width, TextWidth(view.header()->font(), c.column.caption) + 2 * margin);
        EXPECT_GE(width, TextWidth(view.font(), c.column.caption) + check);
        for (const std::string& sample : c.column.samples)
            EXPECT_GE(width, TextWidth(view.font(), sample) + check) << sample;
    }
}

TEST_F(ListViewWidths, StoredWidthsWinOverTheOpeningWidth)
{
    Put("[Columns]\nlvTest=5 6\n");
    auto view = std::make_unique<TMyListview>();
    view->setObjectName("lvTest");
    view->AddColumn("Competing Websites", 10, {"9999999999"});
    view->AddColumn("Date Added", 10, {"28 Sep 2000"});
    view->Loaded();
    EXPECT_EQ(Widths(*view), (std::vector<int>{5, 6}));
    // Check boxes after loading (the history list's order) leave a stored
    // first column alone...
    view->SetCheckBoxes(true);
    EXPECT_EQ(Widths(*view), (std::vector<int>{5, 6}));
    view.reset();
    EXPECT_EQ(TIniFile(ini).ReadString("Columns", "lvTest"), "5 6");

    // ...but make room in one that opened without a stored width.
    Put("");
    auto fresh = std::make_unique<TMyListview>();
    fresh->setObjectName("lvTest");
    fresh->AddColumn("Date", 10, {"28 Sep 2000"});
    fresh->Loaded();
    const int plain = fresh->columnWidth(0);
    fresh->SetCheckBoxes(true);
    EXPECT_GE(fresh->columnWidth(0),
              plain + fresh->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, fresh.get()));
}

TEST_F(ListViewWidths, UnnamedViewStoresNothing)
{
    TMyListview().AddColumn("col", 10);
    auto unnamed = std::make_unique<TMyListview>();
    unnamed->AddColumn("col", 10);
    unnamed.reset();
    EXPECT_FALSE(fs::exists(ini));
}

}  // namespace
