#pragma once
// The Promote section: the directory submission, the search for sites with
// link submission forms, competitor backlinks and e-mail campaigns, with the
// background workers that feed its result lists.
#include "uPromoteWorkers.h"
#include "uUpDown.h"
#include "uUrlRowIndex.h"

#include <QWidget>

#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPlainTextEdit;
struct TMailAccount;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMyListview;
class TWebBrowser;

// Writes page rank and description into every row of the list whose URL
// column (sub-item 1) matches `url` by UrlMatchKey.
void UpdateLinkDetails(const std::string& url, const std::string& description, const std::string& pageRank,
                       TMyListview* list);

class TformPromote : public QWidget {
    Q_OBJECT
public:
    explicit TformPromote(QWidget* parent = nullptr);
    // Detaches the workers' channel first; running workers keep the shared
    // state and end on their own.
    ~TformPromote() override;

    QTabWidget* pagePromote;
    QWidget* tabDirectory;
    QWidget* inviPanel;
    TWebBrowser* inviWeb;
    QWidget* tabFindWebsites;
    QTabWidget* pageFindWebsites;
    QWidget* tabFindForms;
    QWidget* tabSubmissionForm;
    QWidget* tabSubmissionHistory;
    QWidget* tabFindWhoLinks;
    QWidget* tabCreateEmail;

    // "Directory Submission"
    QLabel* labelDirectoryInfoLarge;
    QLabel* labelDirectoryInfoSmall;
    QPushButton* btnDirEditAutoValues;
    QPushButton* btnDirCreateOutgoing;
    QPushButton* btnDirAutoComplete;
    QSplitter* splitterDir;
    QTreeWidget* tvDir;
    TWebBrowser* dirweb;
    QStatusBar* sbDirectory;

    // "Submission Form Entry"
    QLabel* labelSubmitInfoLarge;
    QLabel* labelSubmitInfoSmall;
    QPushButton* btnEditAutoValues;
    QPushButton* btnCreateOutgoing;
    QPushButton* btnAutoComplete;
    QStatusBar* sbSubmission;

    // "Find Link Submission Forms"
    QGroupBox* gbManualEntry;
    QLineEdit* editAddURL;
    QPushButton* btnAddURL;
    QGroupBox* gbSearchCriteria;
    QRadioButton* rbSearchGoogle;
    QRadioButton* rbSearchYahoo;
    QRadioButton* rbSearchMSN;
    QLineEdit* editNumber;
    TUpDown* udNumber;
    QCheckBox* cbGetAllResults;
    QComboBox* cbSearchType;
    QLineEdit* editSearchTerm;
    QPushButton* btnSearch;
    QPushButton* btnCancelSearch;
    TMyListview* lvLinks;
    QMenu* pmLinks;
    QAction* OpenDomain1;
    QAction* OpenURL1;
    QAction* UpdateURLDetails1;
    QProgressBar* pbSubmitForms;
    QStatusBar* sbSubmitForms;

    // "Submission Form Entry"
    TWebBrowser* web;

    // "Submission History"
    TMyListview* lvHistory;

    // "Find Who Links To Your Competitors"
    QGroupBox* gbBackSearch;
    QRadioButton* rbBackGoogle;
    QRadioButton* rbBackYahoo;
    QRadioButton* rbBackMSN;
    QLineEdit* editBackNumber;
    TUpDown* udBackNumber;
    QCheckBox* cbBackGetAll;
    QLineEdit* editBackUrl;
    QPushButton* btnBackSearch;
    QPushButton* btnCancelBSearch;
    QPushButton* btnDelSelected;
    QPushButton* btnExportResults;
    TMyListview* lvBack;
    QMenu* pmBacklinks;
    QAction* OpenURLinanewwindow1;
    QAction* Opendomaininanewwindow1;
    QProgressBar* pbBackLinks;
    QStatusBar* sbBackLinks;

    // "Create Email Campaigns" (uTabEmail.cpp)
    QTabWidget* pageEmails;
    QWidget* tabInbox;
    QPushButton* btnNewEmail;
    QPushButton* btnReply;
    QPushButton* btnReceive;
    QPushButton* btnInboxDelete;
    TMyListview* lvInbox;
    QSplitter* splitterInbox;
    QPlainTextEdit* memoEmailInbox;
    QStatusBar* sbInbox;
    QWidget* tabOutbox;
    QPushButton* btnSend;
    QPushButton* btnOutboxDelete;
    TMyListview* lvOutbox;
    QSplitter* splitterOutbox;
    QPlainTextEdit* memoOutbox;
    QStatusBar* sbOutbox;
    QWidget* tabSentItems;
    QPushButton* btnSentDelete;
    TMyListview* lvSentItems;
    QSplitter* splitterSent;
    QPlainTextEdit* memoSent;

    // The worker slots and the state shared with the workers.
    TWorkerSlots WorkerSlots{PromoteSlotCount};
    TPromoteJobsPtr Jobs;
    // The site last opened from the list, for "Create Outgoing Link".
    std::string CurrentSite;

    void FormCreate();
    // Stops both jobs and waits for the workers (at most about 15 s); always true.
    bool FormCloseQuery();
    void FormClose();

    // The worker message: the code, the posting worker's token and its record
    // (null for wcThreadDone); the record stays owned by the event.
    void WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record);

    void LoadSearchTypes(const std::string& engine);
    void tabFindFormsShow();
    void rbSearchGoogleClick();
    void rbSearchYahooClick();
    void rbSearchMSNClick();
    void btnSearchClick();
    void btnCancelSearchClick();
    void btnAddURLClick();
    void OpenDomain1Click();
    void OpenURL1Click();
    void UpdateURLDetails1Click();

    void btnAutoCompleteClick();
    void btnEditAutoValuesClick();
    void btnCreateOutgoingClick();
    // Opens the New Outgoing Link dialog with `url` as the outgoing URL.
    void CreateOutgoingLink(const std::string& url);
    void webStatusTextChange(const QString& text);
    std::string LookupFormTag(const std::string& fieldName);
    std::string GetProfileValue(int profileId, const std::string& column);

    // "Directory Submission". Tree nodes carry their row's ID, which is how
    // the handlers find the row again.
    void tabDirectoryShow();
    void LoadDirectoryTree();
    void tvDirChange();
    void btnDirCreateOutgoingClick();
    void CreateOutgoingForDirectory(int directoryId);
    void dirwebStatusTextChange(const QString& text);
    void btnDirAutoCompleteClick();
    // The ID of the directories row a node stands for.
    static int DirectoryIdOf(const QTreeWidgetItem* node);

    // "Submission History"
    void tabSubmissionHistoryShow();

    // "Find Who Links To Your Competitors"
    void btnBackSearchClick();
    void btnCancelBSearchClick();
    void btnExportResultsClick();
    void btnDelSelectedClick();
    void OpenURLinanewwindow1Click();
    void Opendomaininanewwindow1Click();

    // "Create Email Campaigns". Mail runs on the main thread and blocks it
    // while a server talks.
    void tabInboxShow();
    void tabOutboxShow();
    void tabSentItemsShow();
    void btnReceiveClick();
    void ReceiveEmails(const TMailAccount& account);
    void btnSendClick();
    void btnNewEmailClick();
    void btnReplyClick();
    void btnInboxDeleteClick();
    void btnOutboxDeleteClick();
    void btnSentDeleteClick();
    void ShowMessageBody(const std::string& table, int messageId, QPlainTextEdit* memo);
    void popStatus(const std::string& text);
    void smtpStatus(const std::string& text);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Each tab is built by its own file: uTabDirectory, uTabFindForms,
    // uTabSubmitForm, uTabHistory, uTabCompetitors, uTabEmail.
    void BuildDirectoryTab();
    void BuildSubmissionFormTab();
    void BuildFindFormsTab();
    void BuildFindWhoLinksTab();
    void BuildSubmissionHistoryTab();
    void BuildCreateEmailTab();
    void DeleteCheckedMessages(TMyListview* list, const std::string& table, QPlainTextEdit* memo);
    bool receiving_ = false;  // a receive is under way; a second click does nothing
    void StartFormsSearch();
    void StartBacklinksSearch();
    std::string SelectedBackEngine() const;
    // The selected engine's key in table engines.
    std::string SelectedEngine() const;
    // The finishing steps that return a group to idle.
    void FinishFormsGroup();
    void FinishBacklinksGroup();
    // A found link: a row, its URL queued for details, details workers started.
    void AddFoundLink(TMyListview* list, QProgressBar* bar, QStatusBar* status, const std::string& caption,
                      const TFoundRecord& found, std::deque<std::string>& queue, int firstSlot, int lastSlot,
                      TPromoteWorkerProc details);
    void StartDetailsWorkers(int firstSlot, int lastSlot, TPromoteWorkerProc details);
    // Starts details workers in the idle slots of a range while its job's
    // queue holds URLs and the job is not stopped.
    void StartDetailsForQueued(const TSubmitInfo& job, const std::deque<std::string>& queue, int firstSlot,
                               int lastSlot, TPromoteWorkerProc details);
};

extern TformPromote* formPromote;
