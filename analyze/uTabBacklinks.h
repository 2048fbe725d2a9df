#pragma once
// "Backlink Analysis": who links to a site, each backlink's details, and the
// distributions of their IP addresses and page ranks. Slot 0 searches, slots
// 1-4 fetch the details.

#include <string>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TMyListview;
class TUpDown;
class TformAnalyze;
struct TDetailsRecord;
struct TFoundRecord;

// Writes the details into every row of `list` whose URL matches `url` by
// UrlMatchKey; true when at least one row matched.
bool UpdateBacklinkRow(const std::string& url, const std::string& anchorText, const std::string& pageRank,
                       const std::string& ipAddress, int outboundLinks, int allLinks, TMyListview* list);

class TTabBacklinks {
public:
    // Columns of lvBacklinks.
    enum { ColDomain, ColUrl, ColTitle, ColPR, ColAnchor, ColIP, ColOutbound, ColTotal };

    QRadioButton* rbBackGoogle = nullptr;
    QRadioButton* rbBackYahoo = nullptr;
    QRadioButton* rbBackMSN = nullptr;
    QLineEdit* editBackNumber = nullptr;
    TUpDown* udBackNumber = nullptr;
    QCheckBox* cbUnique = nullptr;
    QCheckBox* cbGetPR = nullptr;
    QLineEdit* editSkip = nullptr;
    QLineEdit* editBackUrl = nullptr;
    QPushButton* btnAnalyze = nullptr;
    QPushButton* btnCancelSearch = nullptr;
    QTabWidget* pageLinkAnalysis = nullptr;
    QWidget* tabSummary = nullptr;
    QWidget* tabAnalysis = nullptr;
    TMyListview* lvBacklinks = nullptr;
    QProgressBar* pbBackLinks = nullptr;
    QStatusBar* sbBackLinks = nullptr;
    TMyListview* lvIP = nullptr;
    TMyListview* lvPR = nullptr;
    QPushButton* btnAnalysisRefresh = nullptr;

    void btnAnalyzeClick();
    void btnCancelSearchClick();
    void tabAnalysisShow();
    void btnAnalysisRefreshClick();

protected:
    void BuildBacklinksTab(QWidget* tab);
    // The form's handler: results, and the steps when workers end.
    void BacklinkFound(const TFoundRecord& found);
    void BacklinkDetails(const TDetailsRecord& details);
    void BacklinkSearchEnded();       // the slot-0 worker ended
    void RestartBacklinkDetails();    // a worker ended: URLs still queued get workers
    void FinishBacklinkSearch();      // slots 0-4 are idle

private:
    TformAnalyze& Form();
    void StartBacklinkDetails();

};
