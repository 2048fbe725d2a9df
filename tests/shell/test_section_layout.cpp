// The sections at the size the main window opens with, in the desktop's font:
// no tab bar has to scroll, and every list column opens wide enough for its
// header and for the dates and numbers it holds.
#include "AllFormsTest.h"
#include "myListView.h"
#include "uForms.h"
#include "uIniFile.h"
#include "uMain.h"
#include "uTabPositions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Main and Sections() come from TAllFormsTest; this fixture only points the settings file at an
// empty folder.
class SectionLayoutTest : public TAllFormsTest {
protected:
    // No settings.ini: every list opens with its own widths.
    SectionLayoutTest() { SetSettingsFileNameOverride(folder.Path() + "/settings.ini"); }
    ~SectionLayoutTest() override { SetSettingsFileNameOverride(""); }

    // Members are built before the constructor body runs, so Path() is ready. The destructor body
    // runs before the folder goes, so the override is cleared first.
    TTempFolder folder;
};

// Horizontal advance of the whole text in pixels, which is what a column must fit.
int TextWidth(const QFont& font, const std::string& text)
{
    return QFontMetrics(font).horizontalAdvance(QString::fromStdString(text));
}

// Matches the header caption exactly; -1 when it is missing, which the caller asserts against.
int ColumnOf(const TMyListview* list, const std::string& caption)
{
    for (int i = 0; i < list->columnCount(); ++i)
        if (list->headerItem()->text(i).toStdString() == caption)
            return i;
    return -1;
}

// One day in each month: month names differ in width.
std::vector<std::string> Dates(const std::function<std::string(const TDateTime&)>& format)
{
    std::vector<std::string> out;
    // The 28th exists in every month, including February, and 23:59:59 fills every time field with
    // two digits.
    for (int month = 1; month <= 12; ++month)
        out.push_back(format(TDateTime::Encode(2024, month, 28, 23, 59, 59)));
    return out;
}

TEST_F(SectionLayoutTest, ListColumnsOpenWideEnoughForTheirHeadersDatesAndNumbers)
{
    int lists = 0;
    for (QWidget* section : Sections()) {
        for (TMyListview* list : section->findChildren<TMyListview*>()) {
            ++lists;
            QHeaderView* header = list->header();
            // Header text gets this margin on both sides, hence twice it below.
            const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            // The width of a check indicator, which only column 0 of a checkbox list shows beside
            // its text.
            const int check = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
            for (int c = 0; c < list->columnCount(); ++c) {
                const std::string caption = list->headerItem()->text(c).toStdString();
                SCOPED_TRACE(list->objectName().toStdString() + " \"" + caption + "\"");
                EXPECT_GE(list->columnWidth(c), TextWidth(header->font(), caption) + 2 * margin);
                if (c == 0 && list->CheckBoxes()) {
                    // In a checkbox column the caption sits in the list font next to the
                    // indicator, so it needs that room too.
                    EXPECT_GE(list->columnWidth(c), TextWidth(list->font(), caption) + check);
                }
            }
        }
    }
    // A fixed count, so a list added or lost in a section shows up here.
    EXPECT_EQ(lists, 16);

    const std::vector<std::string> dates = Dates(ShortDateText);
    std::vector<std::string> received;
    // The Received column shows the short date followed by the time.
    for (const std::string& date : dates)
        received.push_back(date + " 23:59:59");
    struct TCase {
        QWidget* form;
        const char* list;
        const char* column;
        std::vector<std::string> values;
    };
    QWidget* formMaintain = Main->SectionMaintain;
    QWidget* formPromote = Main->SectionPromote;
    QWidget* formAnalyze = Main->SectionAnalyze;
    // Each case lists the widest texts a column is expected to hold, measured in the list font.
    const TCase cases[] = {
        {formMaintain, "lvLinks", "PR", {"10"}},
        {formMaintain, "lvLinks", "Type", {"Outbound Only", "Link Partner"}},
        {formMaintain, "lvLinks", "Date Added", dates},
        {formMaintain, "lvCheckLinks", "Valid", {"Not Present"}},
        {formMaintain, "lvCheckLinks", "PageRank", {"10"}},
        {formMaintain, "lvCheckLinks", "Date Added", dates},
        {formPromote, "lvLinks", "Status", {"Not Submitted"}},
        {formPromote, "lvBack", "#", {"9999"}},
        {formPromote, "lvHistory", "Date", dates},
        {formPromote, "lvInbox", "Message ID", {"9999"}},
        {formPromote, "lvInbox", "Received", received},
        {formAnalyze, "lvBacklinks", "IP Address", {"255.255.255.255"}},
        {formAnalyze, "lvBacklinks", "# Outbound Links", {"9999"}},
        {formAnalyze, "lvKeywords", "Searches", {"9999999"}},
        {formAnalyze, "lvBanned", "Indexed Pages", {"999999999"}},
        {formAnalyze, "lvTrackResults", "Date", Dates([](const TDateTime& d) { return PositionDateText(d, false); })},
        {formAnalyze, "lvTrackResults", "Position", {"Not Top 100"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " \"" + c.column + "\"");
        auto* list = c.form->findChild<TMyListview*>(c.list);
        ASSERT_NE(list, nullptr);
        const int column = ColumnOf(list, c.column);
        ASSERT_GE(column, 0);
        // Only column 0 of a checkbox list loses width to the indicator.
        const bool checkBox = column == 0 && list->CheckBoxes();
        const int check = checkBox ? list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) : 0;
        for (const std::string& value : c.values)
            EXPECT_GE(list->columnWidth(column), TextWidth(list->font(), value) + check) << value;
    }
}

// Every tab bar that shows as the user goes through all tabs of all sections.
TEST_F(SectionLayoutTest, NoSectionTabBarScrollsAtTheOpeningSize)
{
    // The opening size is at least 900 wide and exactly 633 high, centred within one pixel on the
    // primary screen's available area.
    EXPECT_GE(Main->width(), 900);
    EXPECT_EQ(Main->height(), 633);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(Main->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(Main->geometry().center().y() - area.center().y()), 1);
    const QSize opening = Main->size();

    // Shown, so isVisible and tab bar geometry reflect a real layout.
    Main->show();
    int bars = 0;
    for (QWidget* section : Sections()) {
        Main->DockSection(section);
        for (QTabWidget* pages : section->findChildren<QTabWidget*>()) {
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                // Lets the layout settle after the page change before the bars are measured.
                QCoreApplication::processEvents();
                // Every visible tab widget in the section is checked, nested ones included, for
                // each page in front.
                for (QTabWidget* shown : section->findChildren<QTabWidget*>()) {
                    if (!shown->isVisible())
                        continue;
                    SCOPED_TRACE(shown->objectName().toStdString() + " with " +
                                 pages->tabText(i).toStdString() + " in front");
                    ++bars;
                    QTabBar* bar = shown->tabBar();
                    // The bar must fit its hint, its last tab must end inside it, and no scroll
                    // arrow may be visible.
                    EXPECT_LE(bar->sizeHint().width(), bar->width());
                    EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width());
                    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
                        EXPECT_FALSE(arrow->isVisible());
                }
            }
        }
    }
    EXPECT_GT(bars, 0);
    EXPECT_EQ(Main->size(), opening);  // docking did not have to widen it
}

// Sections far narrower than the window leave FitSections at 900 by 633 rather than shrinking it.
TEST_F(SectionLayoutTest, SectionsThatFitKeepTheWindowAt900)
{
    QWidget narrow;
    auto* layout = new QVBoxLayout(&narrow);
    auto* pages = new QTabWidget(&narrow);
    pages->addTab(new QWidget, "One");
    pages->addTab(new QWidget, "Two");
    layout->addWidget(pages);
    const std::vector<QWidget*> real = Sections();
    // All four section pointers share the one narrow widget for this check.
    Main->SectionPromote = Main->SectionAnalyze = Main->SectionMaintain = Main->SectionSettings = &narrow;
    Main->FitSections();
    EXPECT_EQ(Main->size(), QSize(900, 633));
    // Restored in Sections() order, before the narrow widget is destroyed at the end of the test.
    Main->SectionPromote = real[0];
    Main->SectionAnalyze = real[1];
    Main->SectionMaintain = real[2];
    Main->SectionSettings = real[3];
}

}  // namespace
