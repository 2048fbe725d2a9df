#pragma once
// "Keyword Research": related keywords with their searches, then the number
// of competing sites of each, counted in slots 11-12.
#include "uFindOvertureKeywords.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QWidget;
class TMyListview;
class TformAnalyze;
struct TDetailsRecord;

class TTabKeywordResearch {
public:
    QGroupBox* gbKeywordResearchSearch = nullptr;
    QLineEdit* editKeyword = nullptr;
    QPushButton* btnKeywordSearch = nullptr;
    QPushButton* btnCancelOverture = nullptr;
    TMyListview* lvKeywords = nullptr;
    QStatusBar* sbWords = nullptr;
    QMenu* pmOverture = nullptr;
    QAction* CheckAll1 = nullptr;
    QAction* UncheckAll1 = nullptr;
    QAction* DeleteCheckedWords1 = nullptr;
    QAction* Deletecurrentword1 = nullptr;
    QAction* ExporttoCSVfile1 = nullptr;
    QAction* ExporttoHTMLfile1 = nullptr;

    // The keyword service's client for the whole run (its cookies carry the
    // service's state from one search to the next) and the form id the
    // service handed out last.
    std::unique_ptr<TKeywordHttpClient> IdHTTPKD;
    int KeywordFormId = 0;

    void btnKeywordSearchClick();
    void btnCancelOvertureClick();
    void CheckAll1Click();
    void UncheckAll1Click();
    void DeleteCheckedWords1Click();
    void Deletecurrentword1Click();
    void ExporttoCSVfile1Click();
    void ExporttoHTMLfile1Click();

protected:
    void BuildKeywordResearchTab(QWidget* tab);
    // The form's handler: a count (code 11, its slot found) and the step when
    // slots 11-12 are idle.
    void CompetitionResult(const TDetailsRecord& details);
    void FinishCompetition();

private:
    TformAnalyze& Form();
    void ExportKeywords(const char* filter, bool html);

    // True while the suggestion request runs: the Search button stays off
    // even when another job's end lets events through meanwhile.
    bool searching_ = false;
};

// Columns of lvKeywords after the Keyword caption.
constexpr int ColKeywordSearches = 1;
constexpr int ColKeywordCompeting = 2;

// Empties the list and adds a row per suggestion line, in line order.
void FillResearchResults(TMyListview* list, const std::vector<std::string>& lines);
// Writes the count into every row of that keyword (trimmed, ASCII case
// ignored); true when there was one.
bool UpdateCompetitionRow(const std::string& keyword, const std::string& count, TMyListview* list);
