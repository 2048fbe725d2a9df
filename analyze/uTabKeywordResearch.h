#pragma once
// "Keyword Research": related keywords with their searches, then the number
// of competing sites of each, counted in slots 11-12.
class QGroupBox;
class QLineEdit;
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

    void btnCancelOvertureClick();

protected:
    void BuildKeywordResearchTab(QWidget* tab);
    // The form's handler: a count (code 11, its slot found) and the step when
    // slots 11-12 are idle.
    void CompetitionResult(const TDetailsRecord& details);
    void FinishCompetition();

private:
    TformAnalyze& Form();
};
