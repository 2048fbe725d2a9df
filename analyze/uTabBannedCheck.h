#pragma once
// "Check Outgoing Links For Banned Websites": the outgoing links of one page,
// each rated by the slot-5 worker.
#include <string>

class QLineEdit;
class QPushButton;
class QStatusBar;
class QWidget;
class TMyListview;
class TformAnalyze;
struct TDetailsRecord;

class TTabBannedCheck {
public:
    QLineEdit* editBannedUrl = nullptr;
    QPushButton* btnCheckBanned = nullptr;
    QPushButton* btnCancelBanned = nullptr;
    TMyListview* lvBanned = nullptr;
    QStatusBar* sbImportLinks = nullptr;

    // Reads the page on the main thread and starts the slot-5 worker on its
    // outgoing links.
    void btnCheckBannedClick();
    void btnCancelBannedClick();

    // Columns of lvBanned.
    enum { ColLinkingTo, ColLikelyhood, ColBannedPR, ColIndexedPages, ColLinkLocation, ColAnchorText };

protected:
    void BuildBannedCheckTab(QWidget* tab);
    // The form's handler: a rated link (code 6, its slot found) and the step
    // when the slot-5 worker ends.
    void BannedResult(const TDetailsRecord& details);
    void FinishBannedCheck();

private:
    TformAnalyze& Form();
    // Back to idle without a worker; `status` goes into the status bar.
    void StopBannedCheck(const std::string& status);
};
