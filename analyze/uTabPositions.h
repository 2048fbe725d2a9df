#pragma once
// "Track Search Engine Positions & Backlinks": the project's tracked keywords
// and their positions, checked in slots 13-15.
//
// Rows of the keyword list carry their keyword's ID; every action looks the
// keyword up by that ID, so a sort or a refill never makes it act on another.
#include "uTrackKeywords.h"

#include <cstdint>
#include <string>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class TMyListview;
class TformAnalyze;
struct TDetailsRecord;

// A history date as the position lists show it: the short date, a blank and
// the long time (without a zone: stored times are local wall-clock times);
// with dropMidnight the time is left out when it is exactly 00:00:00.
std::string PositionDateText(const TDateTime& value, bool dropMidnight);

class TTabPositions {
public:
    QTabWidget* pageTrackSearchEngine = nullptr;
    QWidget* tabPositions = nullptr;
    QWidget* panelCreateKeyword = nullptr;
    QLineEdit* editTrackKeyword1 = nullptr;
    QLineEdit* editTrackKeyword2 = nullptr;
    QLineEdit* editTrackKeyword3 = nullptr;
    QLineEdit* editTrackURL = nullptr;
    QPushButton* btnNewKeyword = nullptr;
    QPushButton* btnEditKeyword = nullptr;
    QPushButton* btnOKKeyword = nullptr;
    QPushButton* btnCancelKeyword = nullptr;
    QPushButton* btnUpdateAllKeywords = nullptr;
    QPushButton* btnUpdateSelectedKeyword = nullptr;
    QPushButton* btnRemoveKeyword = nullptr;
    QPushButton* btnCancelPositions = nullptr;
    TMyListview* lvTrackKeywords = nullptr;
    TMyListview* lvTrackResults = nullptr;
    QProgressBar* pbTrack = nullptr;

    // The open project's tracked keywords; loaded when the tab is first shown.
    TKeyList TrackedKeywords;
    bool TrackedKeywordsLoaded = false;
    // The keyword being edited: its index in TrackedKeywords when the edit
    // began and its ID (what OK and Cancel go by); -1 and 0 in new mode.
    int EditIndex = -1;
    int32_t EditKeywordID = 0;

    void tabTrackSearchEngineShow();
    void lvTrackKeywordsSelectItem();
    // The keyword into the edits and its stored history into lvTrackResults.
    void ShowKeywordHistory(const TKey& key);
    void btnNewKeywordClick();
    void btnEditKeywordClick();
    void btnOKKeywordClick();
    void btnCancelKeywordClick();
    void btnRemoveKeywordClick();
    void btnUpdateSelectedKeywordClick();
    void btnUpdateAllKeywordsClick();
    void btnCancelPositionsClick();

protected:
    void BuildPositionsTab(QWidget* tab);
    void ClosePositions();
    // The form's handler: positions of one keyword (code 12, its slot found)
    // and the step when slots 13-15 are idle.
    void PositionResult(const TDetailsRecord& details);
    void FinishPositions();

private:
    enum class TEditMode { Browse, New, Edit };

    TformAnalyze& Form();
    void ReloadTrackedKeywords();
    void RefillKeywordList();
    void EnterEditMode(TEditMode mode);
    void LeaveEditMode();
    bool PositionsRunning();
    // Queues the keywords and starts the workers; all or only the ticked ones.
    void StartPositions(bool all);

    TEditMode editMode_ = TEditMode::Browse;
};
