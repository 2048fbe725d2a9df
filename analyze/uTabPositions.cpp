/*
 * Builds the tab that tracks search-engine positions for the current profile's keywords and drives
 * its three workflows: browsing stored history, adding or editing keywords, and running position
 * checks. The in-memory TrackedKeywords list mirrors the database. Each add, edit or remove writes
 * to the database first, then reloads or patches that list and refills the keyword view. Edit
 * state lives in editMode_, EditIndex and EditKeywordID. StartPositions hands a queue and engine
 * URLs to worker slots under the jobs lock. PositionResult then takes each finished keyword, and
 * FinishPositions restores the controls once the workers are done.
 */
#include "uFormAnalyze.h"

#include "myListView.h"
#include "uAnalyzeUi.h"
#include "uApplication.h"
#include "uDialogs.h"
#include "uFindPositions.h"
#include "uHelper.h"
#include "uMain.h"
#include "uPositionWorkers.h"
#include "uStrings.h"
#include "uTrackKeywordsList.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QTime>

#include <deque>

using namespace AnalyzeUi;

namespace {

// The locale's long time format without its zone fields ("t"), keeping
// quoted literals as they are.
QString LongTimeFormatWithoutZone()
{
    // Example: a format of "h:mm:ss AP t" becomes "h:mm:ss AP", while a t inside a quoted literal
    // such as "'at' h" is kept, because each quote mark flips the quoted state before the t is
    // tested.
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept += c;
    }
    // Trimming removes the blank that stood before a dropped trailing t.
    return kept.trimmed();
}

int32_t ProfileID()
{
    // Falls back to profile 0 when there is no main form.
    return Main ? Main->ProfileID : 0;
}

}  // namespace

std::string PositionDateText(const TDateTime& value, bool dropMidnight)
{
    int year, month, day, hour, minute, second, msec;
    value.Decode(year, month, day, hour, minute, second, msec);
    std::string text = ShortDateText(value);
    // Only an exact midnight, milliseconds included, is dropped; 00:00:00.001 still shows its
    // time.
    if (dropMidnight && hour == 0 && minute == 0 && second == 0 && msec == 0)
        return text;
    // The time is built from the decoded fields, so the text carries only the date and wall-clock
    // time the value holds.
    return text + " " + S(QLocale::system().toString(QTime(hour, minute, second, msec), LongTimeFormatWithoutZone()));
}

namespace {
// The widest form of the column's dates: with the time of day.
std::string WithTime(const TDateTime& value)
{
    return PositionDateText(value, false);
}
}  // namespace

TformAnalyze& TTabPositions::Form()
{
    return static_cast<TformAnalyze&>(*this);
}

void TTabPositions::BuildPositionsTab(QWidget* tab)
{
    TformAnalyze* form = &Form();
    QVBoxLayout* layout = AddHeader(tab, "Track", "Search Engine Result Positions & Backlinks",
                                    "Use this tool to track your position in search engines for various keywords "
                                    "and phrases");
    pageTrackSearchEngine = Named(new QTabWidget(tab), "pageTrackSearchEngine");
    layout->addWidget(pageTrackSearchEngine, 1);
    tabPositions = AddTab(pageTrackSearchEngine, "tabPositions", "Search Engine Positions");
    auto* positions = new QVBoxLayout(tabPositions);

    panelCreateKeyword = Named(new QWidget(tabPositions), "panelCreateKeyword");
    auto* fields = new QFormLayout(panelCreateKeyword);
    editTrackKeyword1 = Named(new QLineEdit(panelCreateKeyword), "editTrackKeyword1");
    editTrackKeyword2 = Named(new QLineEdit(panelCreateKeyword), "editTrackKeyword2");
    editTrackKeyword3 = Named(new QLineEdit(panelCreateKeyword), "editTrackKeyword3");
    editTrackURL = Named(new QLineEdit(panelCreateKeyword), "editTrackURL");
    fields->addRow("First Keyword:", editTrackKeyword1);
    fields->addRow("Second Keyword:", editTrackKeyword2);
    fields->addRow("Third Keyword:", editTrackKeyword3);
    fields->addRow("Enter URL:", editTrackURL);
    panelCreateKeyword->setEnabled(false);
    positions->addWidget(panelCreateKeyword);

    auto* buttons = new QGridLayout;
    btnNewKeyword = Button(tabPositions, "btnNewKeyword", "New");
    btnEditKeyword = Button(tabPositions, "btnEditKeyword", "Edit");
    btnOKKeyword = Button(tabPositions, "btnOKKeyword", "OK", false);
    btnCancelKeyword = Button(tabPositions, "btnCancelKeyword", "Cancel", false);
    btnUpdateAllKeywords = Button(tabPositions, "btnUpdateAllKeywords", "Update All");
    btnUpdateSelectedKeyword = Button(tabPositions, "btnUpdateSelectedKeyword", "Update Selected");
    btnRemoveKeyword = Button(tabPositions, "btnRemoveKeyword", "Remove Selected");
    btnCancelPositions = Button(tabPositions, "btnCancelPositions", "Cancel", false);
    int column = 0;
    for (auto* b : {btnNewKeyword, btnEditKeyword, btnOKKeyword, btnCancelKeyword})
        buttons->addWidget(b, 0, column++);
    column = 0;
    for (auto* b : {btnUpdateAllKeywords, btnUpdateSelectedKeyword, btnRemoveKeyword, btnCancelPositions})
        buttons->addWidget(b, 1, column++);
    positions->addLayout(buttons);

    lvTrackKeywords = ReportList(tabPositions, "lvTrackKeywords", {{"Keyword", 250}, {"URL", 300}}, true);
    positions->addWidget(lvTrackKeywords, 1);
    // The Date column gets samples from WithTime, the widest form this column shows, while history
    // rows may be shorter.
    lvTrackResults = ReportList(tabPositions, "lvTrackResults",
                                {{"Date", 140, DateSamples(WithTime)},
                                 {"Search Engine", 90},
                                 {"Search Term", 200},
                                 {"URL", 200},
                                 {"Position", 80, {"100", "Not Top 100"}},
                                 {"Backlinks", 80, {"9999999999"}}});
    positions->addWidget(lvTrackResults, 1);
    pbTrack = ProgressBar(tabPositions, "pbTrack");
    positions->addWidget(pbTrack);

    // Every button handler runs through Guarded, and the form is the connection's context, so Qt
    // drops the connection when the form is destroyed.
    auto onClick = [form](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, form, [handler] { Guarded(handler); });
    };
    onClick(btnNewKeyword, [this] { btnNewKeywordClick(); });
    onClick(btnEditKeyword, [this] { btnEditKeywordClick(); });
    onClick(btnOKKeyword, [this] { btnOKKeywordClick(); });
    onClick(btnCancelKeyword, [this] { btnCancelKeywordClick(); });
    onClick(btnRemoveKeyword, [this] { btnRemoveKeywordClick(); });
    onClick(btnUpdateSelectedKeyword, [this] { btnUpdateSelectedKeywordClick(); });
    onClick(btnUpdateAllKeywords, [this] { btnUpdateAllKeywordsClick(); });
    onClick(btnCancelPositions, [this] { btnCancelPositionsClick(); });
    QObject::connect(lvTrackKeywords, &QTreeWidget::itemSelectionChanged, form,
                     [this] { Guarded([this] { lvTrackKeywordsSelectItem(); }); });
    // Each showing of the tab runs tabTrackSearchEngineShow, which loads the keywords lazily on
    // first use.
    new TOnShow(tab, [this] { Guarded([this] { tabTrackSearchEngineShow(); }); });
}

// ---- the keyword list ------------------------------------------------------------

void TTabPositions::ReloadTrackedKeywords()
{
    // The list is emptied before the profile's rows are read, and the loaded flag is set so that
    // later shows skip the database.
    ClearKeywordList(TrackedKeywords);
    TrackedKeywordsLoaded = true;
    LoadKeywords(ProfileID(), TrackedKeywords);
}

void TTabPositions::RefillKeywordList()
{
    lvTrackKeywords->clear();
    FillKeywordListView(TrackedKeywords, lvTrackKeywords);
}

void TTabPositions::tabTrackSearchEngineShow()
{
    // The database is read once per run; later changes reload explicitly.
    if (!TrackedKeywordsLoaded)
        ReloadTrackedKeywords();
    // Fills the view from the in-memory list rather than the database.
    FillKeywordListView(TrackedKeywords, lvTrackKeywords);
}

void TTabPositions::lvTrackKeywordsSelectItem()
{
    // With several rows selected, only the first is shown.
    const QList<QTreeWidgetItem*> selected = lvTrackKeywords->selectedItems();
    if (selected.isEmpty())
        return;
    TKey* key = KeyOfItem(TrackedKeywords, selected.front());
    if (!key)
        return;
    // ShowKeywordHistory fills only the first keyword and the URL, so the second and third edits
    // are blanked here.
    editTrackKeyword1->clear();
    editTrackKeyword2->clear();
    editTrackKeyword3->clear();
    ShowKeywordHistory(*key);
}

void TTabPositions::ShowKeywordHistory(const TKey& key)
{
    std::vector<TPositionRecord> history;
    LoadPositionHistory(key.ID, history);
    editTrackKeyword1->setText(Q(key.keyword));
    editTrackURL->setText(Q(key.url));

    // Painting is suspended while every stored row is added, then enabled again once.
    lvTrackResults->setUpdatesEnabled(false);
    lvTrackResults->clear();
    // Stored history uses dropMidnight, so a record dated exactly 00:00:00 shows the date alone.
    for (const TPositionRecord& row : history)
        lvTrackResults->AddItem(PositionDateText(row.date, true),
                                {row.engine_name, key.keyword, key.url, PositionText(row.position),
                                 BacklinksText(row.backlinks)});
    lvTrackResults->setUpdatesEnabled(true);
}

// ---- new, edit, OK, cancel, remove -----------------------------------------------

bool TTabPositions::PositionsRunning()
{
    // True while any worker slot in the positions range is active.
    return Form().WorkerSlots.AnyActive(AnaPositionsFirst, AnaPositionsLast);
}

void TTabPositions::EnterEditMode(TEditMode mode)
{
    // Leaves the panel open for typing and turns off New, Edit and the list until OK or Cancel.
    editMode_ = mode;
    panelCreateKeyword->setEnabled(true);
    btnOKKeyword->setEnabled(true);
    btnCancelKeyword->setEnabled(true);
    btnEditKeyword->setEnabled(false);
    btnNewKeyword->setEnabled(false);
    lvTrackKeywords->setEnabled(false);
    // Removing rows now would pull the keyword being edited from under OK.
    btnRemoveKeyword->setEnabled(false);
}

void TTabPositions::LeaveEditMode()
{
    // Reverses EnterEditMode, except that the list and Remove also depend on whether a check is
    // running.
    editMode_ = TEditMode::Browse;
    panelCreateKeyword->setEnabled(false);
    btnOKKeyword->setEnabled(false);
    btnCancelKeyword->setEnabled(false);
    btnEditKeyword->setEnabled(true);
    btnNewKeyword->setEnabled(true);
    // A running check keeps the list and Remove until its last worker ends.
    const bool idle = !PositionsRunning();
    lvTrackKeywords->setEnabled(idle);
    btnRemoveKeyword->setEnabled(idle);
}

void TTabPositions::btnNewKeywordClick()
{
    // Ignored unless the tab is browsing, so a second click cannot reset an edit in progress.
    if (editMode_ != TEditMode::Browse)
        return;
    for (QLineEdit* edit : {editTrackKeyword1, editTrackKeyword2, editTrackKeyword3}) {
        // The Edit mode disables the second and third edits, so they are turned back on here.
        edit->setEnabled(true);
        edit->clear();
    }
    editTrackURL->clear();
    EnterEditMode(TEditMode::New);
    // -1 and 0 mark the new mode, as no stored keyword is being changed.
    EditIndex = -1;
    EditKeywordID = 0;
}

void TTabPositions::btnEditKeywordClick()
{
    if (editMode_ != TEditMode::Browse)
        return;
    const QList<QTreeWidgetItem*> selected = lvTrackKeywords->selectedItems();
    TKey* key = selected.isEmpty() ? nullptr : KeyOfItem(TrackedKeywords, selected.front());
    if (!key) {
        ShowInformation(&Form(), "Please select a keyword to edit!");
        return;
    }
    EnterEditMode(TEditMode::Edit);
    EditKeywordID = key->ID;
    EditIndex = 0;
    // Finds the key's index by pointer identity in TrackedKeywords.
    while (TrackedKeywords[static_cast<size_t>(EditIndex)].get() != key)
        ++EditIndex;
    // An edit changes one keyword row, so only the first keyword edit and the URL stay open.
    editTrackKeyword2->setEnabled(false);
    editTrackKeyword3->setEnabled(false);
}

void TTabPositions::btnOKKeywordClick()
{
    if (editMode_ == TEditMode::Browse)
        return;
    editTrackKeyword2->setEnabled(true);
    editTrackKeyword3->setEnabled(true);
    // Copy of the mode taken before any return, for use in the branches below.
    const TEditMode mode = editMode_;
    // Whatever happens below, the tab goes back to browsing.
    struct TBackToBrowse {
        TTabPositions* tab;
        // Runs on every return and on an exception as the stack unwinds. It restores browse mode
        // and refills the view from TrackedKeywords.
        ~TBackToBrowse()
        {
            tab->LeaveEditMode();
            tab->RefillKeywordList();
        }
    } backToBrowse{this};

    const std::string url = Trim(S(editTrackURL->text()));
    const std::string first = Trim(S(editTrackKeyword1->text()));
    // Both modes need the first keyword and the URL; the tab still returns to browsing afterwards.
    if (first.empty() || url.empty()) {
        ShowMessage("Please complete at least the first keyword and the URL!");
        return;
    }

    if (mode == TEditMode::New) {
        const std::pair<QLineEdit*, const char*> entries[] = {
            {editTrackKeyword1, "First keyword is already in your list!"},
            {editTrackKeyword2, "Second keyword is already in the list!"},
            {editTrackKeyword3, "Third keyword is already in the list!"},
        };
        // Each non-empty keyword is added with the shared URL, and a duplicate is reported and
        // skipped without stopping the rest. Example: "a", "", "a" adds one row and shows the
        // third-keyword message.
        for (const auto& [edit, duplicate] : entries) {
            TKey key;
            key.profile_id = ProfileID();
            key.keyword = Trim(S(edit->text()));
            key.url = url;
            if (key.keyword.empty())
                continue;
            if (KeywordExists(TrackedKeywords, key)) {
                ShowMessage(duplicate);
                continue;
            }
            AddKeyword(key);
            // The next keyword is tested against this one too.
            ReloadTrackedKeywords();
        }
        return;
    }

    // Looks the keyword up by ID rather than EditIndex, so a reload since the edit began still
    // finds the right row; if it is gone, nothing is saved.
    TKey* key = FindKeyById(TrackedKeywords, EditKeywordID);
    if (!key)
        return;
    TKey edited = *key;
    edited.keyword = first;
    edited.url = url;
    // Two rows of one keyword and URL would make one of them unreachable.
    if (KeywordExists(TrackedKeywords, edited, edited.ID)) {
        ShowMessage("First keyword is already in your list!");
        return;
    }
    // The database is written before the in-memory copy is changed, so a throw here leaves the
    // list as stored.
    UpdateKeyword(edited);
    *key = edited;
    // Refreshes the edits and history from the saved values.
    ShowKeywordHistory(*key);
}

void TTabPositions::btnCancelKeywordClick()
{
    if (editMode_ == TEditMode::Browse)
        return;
    // Read before LeaveEditMode resets the mode to Browse.
    const bool editing = editMode_ == TEditMode::Edit;
    LeaveEditMode();
    if (editing)
        if (TKey* key = FindKeyById(TrackedKeywords, EditKeywordID))
            ShowKeywordHistory(*key);
}

void TTabPositions::btnRemoveKeywordClick()
{
    // Removal is blocked while editing or while workers may still report on these keywords.
    if (editMode_ != TEditMode::Browse || PositionsRunning())
        return;
    std::vector<TKey> ticked;
    for (int i = 0; i < lvTrackKeywords->ItemCount(); ++i) {
        const QTreeWidgetItem* item = lvTrackKeywords->Item(i);
        // Removal goes by the rows' check boxes, not by the selection.
        if (!TMyListview::Checked(item))
            continue;
        if (const TKey* key = KeyOfItem(TrackedKeywords, item))
            ticked.push_back(*key);
    }
    // Copies are collected first, then each is deleted from the database.
    for (const TKey& key : ticked)
        DeleteKeyword(key);
    // Rereads the database so the list and view match what remains.
    ReloadTrackedKeywords();
    RefillKeywordList();
}

// ---- the position checks -----------------------------------------------------------

void TTabPositions::btnUpdateSelectedKeywordClick()
{
    StartPositions(false);
}

void TTabPositions::btnUpdateAllKeywordsClick()
{
    StartPositions(true);
}

void TTabPositions::StartPositions(bool all)
{
    TformAnalyze& form = Form();
    // A second start is ignored while any positions worker runs.
    if (PositionsRunning())
        return;  // the queue and the templates belong to the running workers
    // The reads that can fail come before any control changes.
    const std::string google = GetGooglePositionUrl();
    const std::string yahoo = GetYahooPositionUrl();
    const std::string msn = GetMSNPositionUrl();

    lvTrackKeywords->setEnabled(false);
    btnUpdateSelectedKeyword->setEnabled(false);
    btnUpdateAllKeywords->setEnabled(false);
    btnRemoveKeyword->setEnabled(false);

    // "Update All" queues every tracked keyword, while "Update Selected" queues only the ticked
    // rows.
    std::deque<std::string> queue;
    if (all) {
        for (const auto& key : TrackedKeywords)
            queue.push_back(PositionsQueueItem(*key));
    } else {
        for (int i = 0; i < lvTrackKeywords->ItemCount(); ++i) {
            const QTreeWidgetItem* item = lvTrackKeywords->Item(i);
            if (!TMyListview::Checked(item))
                continue;
            if (const TKey* key = KeyOfItem(TrackedKeywords, item))
                queue.push_back(PositionsQueueItem(*key));
        }
    }
    // Counted before the queue is moved into the jobs below; it sets the progress bar's range.
    const int count = static_cast<int>(queue.size());
    if (all)
        DebugLog("PositionInfo.g_pos_url = " + google);
    {
        TAnalyzeJobs& jobs = *form.Jobs;
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        jobs.PositionsQueue = std::move(queue);
        jobs.PositionInfo.g_pos_url = google;
        jobs.PositionInfo.y_pos_url = yahoo;
        jobs.PositionInfo.m_pos_url = msn;
        jobs.PositionInfo.stop = false;
    }
    FormUi::StartProgress(pbTrack, count);
    btnCancelPositions->setEnabled(true);
    // No worker will ever post code 1 for this check: finish it here.
    if (form.StartWorkers(AnaPositionsFirst, AnaPositionsLast, PositionsThreadProc) == 0)
        FinishPositions();
}

void TTabPositions::btnCancelPositionsClick()
{
    {
        // The stop flag is written under the same lock StartPositions uses.
        std::lock_guard<std::mutex> hold(Form().Jobs->WorkerLock);
        Form().Jobs->PositionInfo.stop = true;
    }
    // Cancel stays off until the next start, while the list and Update buttons wait for
    // FinishPositions.
    btnCancelPositions->setEnabled(false);
}

void TTabPositions::PositionResult(const TDetailsRecord& details)
{
    // The progress bar steps before the ID check, so removed keywords still count toward the
    // total.
    StepIt(pbTrack);
    // The check went by ID: a keyword removed since it was queued gets nothing.
    if (!FindKeyById(TrackedKeywords, details.int8))
        return;
    // One timestamp with the time of day shared by all three engine rows of this result.
    const std::string date = PositionDateText(TDateTime::Now(), false);
    const struct {
        const char* engine;
        int position;
        int backlinks;
    } runs[] = {
        {"Google", details.int2, details.int5},
        {"Yahoo", details.int1, details.int6},
        {"MSN", details.int3, details.int7},
    };
    for (const auto& run : runs) {
        // Shows str3 in the Search Term column and str2 in the URL column, then stores the record
        // under the keyword ID int8.
        lvTrackResults->AddItem(date, {run.engine, details.str3, details.str2, PositionText(run.position),
                                       BacklinksText(run.backlinks)});
        // A failed check is stored as -1: history never shows it as a rank.
        AddPositionRecord(details.int8, run.engine, run.position, run.backlinks);
    }
}

void TTabPositions::FinishPositions()
{
    // Re-enables the Update buttons and hides the progress bar whatever the edit mode.
    btnUpdateSelectedKeyword->setEnabled(true);
    btnUpdateAllKeywords->setEnabled(true);
    pbTrack->hide();
    btnCancelPositions->setEnabled(false);
    // While a keyword is being added or edited the list and Remove stay off.
    const bool browsing = editMode_ == TEditMode::Browse;
    btnRemoveKeyword->setEnabled(browsing);
    lvTrackKeywords->setEnabled(browsing);
}

void TTabPositions::ClosePositions()
{
    // Resets the loaded flag so the next show of the tab reads the database again.
    ClearKeywordList(TrackedKeywords);
    TrackedKeywordsLoaded = false;
}
