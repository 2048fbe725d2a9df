/*
 * Builds the Promote window and turns background worker messages into rows in its two result
 * lists. Messages arrive through event() and go to WMWorkerMessage. A "found" message adds a row
 * and queues its URL for details workers. A "details" message writes page rank and description
 * into every row with that URL. A wcThreadDone message ends the worker, restarts details workers
 * if URLs are still queued, and finishes a search group once none of its slots is active. The
 * queues, the lock and the channel sit in a shared object that the workers hold too; the
 * destructor detaches the channel and stops every job.
 */
#include "uFormPromote.h"

#include "uApplication.h"
#include "uBrowser.h"
#include "uPromoteUi.h"

#include <QCloseEvent>
#include <QSignalBlocker>

#include <optional>

using namespace PromoteUi;

TformPromote* formPromote = nullptr;

// Every row whose URL column equals url gets the same page rank and description; when no row has
// that URL, nothing changes.
void UpdateLinkDetails(const std::string& url, const std::string& description, const std::string& pageRank,
                       TMyListview* list)
{
    const std::vector<QTreeWidgetItem*> rows = RowsOfUrl(list, ColUrl, url);
    if (rows.empty())
        return;
    // Each change notice costs the view a search through its rows. With
    // uniform row heights a new text cannot move any row, so the notices are
    // left out and one repaint of the visible rows follows instead.
    const bool quiet = list->uniformRowHeights();
    {
        // The optional holds a blocker only when quiet is true. It goes out of scope at the
        // closing brace, so model signals are unblocked before the repaint below.
        std::optional<QSignalBlocker> block;
        if (quiet)
            block.emplace(list->model());
        for (QTreeWidgetItem* item : rows) {
            TMyListview::SetItemText(item, ColPR, pageRank);
            TMyListview::SetItemText(item, ColDescription, description);
        }
    }
    // This one update stands in for the per-cell change notices that were blocked.
    if (quiet)
        list->viewport()->update();
}

// ---- TformPromote: layout ----------------------------------------------------

TformPromote::TformPromote(QWidget* parent) : QWidget(parent)
{
    // Only this instance clears the global again, in its destructor. FormCreate runs last, after
    // every tab has been built.
    formPromote = this;
    setObjectName("formPromote");
    setWindowTitle("Promote");
    resize(780, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pagePromote = Named(new QTabWidget(this), "pagePromote");
    layout->addWidget(pagePromote);

    tabDirectory = AddTab(pagePromote, "tabDirectory", "Directory Submission");
    tabFindWebsites = AddTab(pagePromote, "tabFindWebsites", "Find Websites With Link Submission Forms");
    tabFindWhoLinks = AddTab(pagePromote, "tabFindWhoLinks", "Find Who Links To Your Competitors");
    tabCreateEmail = AddTab(pagePromote, "tabCreateEmail", "Create Email Campaigns");

    auto* websites = new QVBoxLayout(tabFindWebsites);
    pageFindWebsites = Named(new QTabWidget(tabFindWebsites), "pageFindWebsites");
    websites->addWidget(pageFindWebsites);
    tabFindForms = AddTab(pageFindWebsites, "tabFindForms", "Find Link Submission Forms");
    tabSubmissionForm = AddTab(pageFindWebsites, "tabSubmissionForm", "Submission Form Entry");
    tabSubmissionHistory = AddTab(pageFindWebsites, "tabSubmissionHistory", "Submission History");

    BuildSubmissionFormTab();
    BuildSubmissionHistoryTab();

    BuildDirectoryTab();
    BuildFindFormsTab();
    BuildFindWhoLinksTab();
    BuildCreateEmailTab();
    pagePromote->setCurrentIndex(0);

    FormCreate();
}

// ---- life cycle ----------------------------------------------------------------

void TformPromote::FormCreate()
{
    // Each worker lambda captures this pointer by value, so the shared state lives as long as the
    // form or any worker holding it.
    Jobs = std::make_shared<TPromoteJobs>(this);
    // No outside page: the program may run without a network.
    NavigateBrowser("about:blank", inviWeb);
}

TformPromote::~TformPromote()
{
    // Nothing may reach this object once its destruction has begun.
    if (Jobs) {
        Jobs->Channel->Detach();
        Jobs->StopAll();
    }
    if (formPromote == this)
        formPromote = nullptr;
}

// Always allows the close. It asks every job to stop and blocks the UI thread until WaitForWorkers
// returns.
bool TformPromote::FormCloseQuery()
{
    SetStatus(sbSubmitForms, "Closing threads.......");
    SetStatus(sbBackLinks, "Closing threads.......");
    Jobs->StopAll();
    WaitForWorkers(WorkerSlots);
    return true;
}

// Empties both URL queues under the lock, so a details worker still running finds nothing further
// to fetch.
void TformPromote::FormClose()
{
    // The records and the lock stay with the shared state: a worker that
    // outlived the wait still uses them.
    std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
    Jobs->FormsQueue.clear();
    Jobs->BacklinksQueue.clear();
}

void TformPromote::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// Worker messages arrive as a custom event type. They are handled and consumed here; every other
// event goes to QWidget.
bool TformPromote::event(QEvent* event)
{
    if (event->type() == TWorkerEvent::EventType()) {
        auto* message = static_cast<TWorkerEvent*>(event);
        WMWorkerMessage(message->Code(), message->Token(), message->Record());
        return true;
    }
    return QWidget::event(event);
}

// ---- worker results ----------------------------------------------------------------

void TformPromote::WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record)
{
    // Codes outside the range from wcThreadDone to wcBacklinkDetails are ignored.
    if (code < wcThreadDone || code > wcBacklinkDetails)
        return;
    if (code == wcThreadDone) {
        // A negative slot means the token is not a running worker, for example a worker already
        // ended, so the message is dropped.
        const int slot = WorkerSlots.EndWorker(token);
        if (slot < 0)
            return;
        if (slot == FormsSearchSlot) {
            pbSubmitForms->hide();
            if (lvLinks->ItemCount() > 0)
                lvLinks->ScrollIntoViewLater(0);
        }
        if (slot == BacklinksSearchSlot) {
            pbBackLinks->hide();
            if (lvBack->ItemCount() > 0)
                lvBack->ScrollIntoViewLater(0);
        }
        // Details workers that found their queue empty stay counted until
        // their code 1 is handled; URLs queued in between would wait forever.
        StartDetailsForQueued(Jobs->FormsSearchInfo, Jobs->FormsQueue, FormsDetailsFirst, FormsDetailsLast,
                              FormsDetailsThreadProc);
        StartDetailsForQueued(Jobs->BacklinksSearchInfo, Jobs->BacklinksQueue, BacklinksDetailsFirst,
                              BacklinksDetailsLast, BacklinksDetailsThreadProc);
        // A group is finished only when its search slot and every one of its details slots are
        // idle. Each range runs from the search slot through the last details slot.
        if (!WorkerSlots.AnyActive(FormsSearchSlot, FormsDetailsLast))
            FinishFormsGroup();
        if (!WorkerSlots.AnyActive(BacklinksSearchSlot, BacklinksDetailsLast))
            FinishBacklinksGroup();
        return;
    }
    // Result messages are dropped when there is no record or when the worker's token no longer has
    // a slot. The dynamic_casts below skip a record of the wrong type.
    if (!record || WorkerSlots.FindWorkerSlot(token) < 0)
        return;
    switch (code) {
    case wcLinkFound:
        if (auto* found = dynamic_cast<TFoundRecord*>(record))
            AddFoundLink(lvLinks, pbSubmitForms, sbSubmitForms, "Not Submitted", *found, Jobs->FormsQueue,
                         FormsDetailsFirst, FormsDetailsLast, FormsDetailsThreadProc);
        break;
    case wcLinkDetails:
        if (auto* details = dynamic_cast<TDetailsRecord*>(record)) {
            SetStatus(sbSubmitForms, "Retrieving details for: " + details->str2);
            // str2 is the URL, str3 the description and str1 the page rank, in the order
            // UpdateLinkDetails takes them.
            UpdateLinkDetails(details->str2, details->str3, details->str1, lvLinks);
        }
        break;
    case wcBacklinkFound:
        // Back-link rows are numbered by position: with 41 rows already listed, the new row's
        // caption is "42".
        if (auto* found = dynamic_cast<TFoundRecord*>(record))
            AddFoundLink(lvBack, pbBackLinks, sbBackLinks, std::to_string(lvBack->ItemCount() + 1), *found,
                         Jobs->BacklinksQueue, BacklinksDetailsFirst, BacklinksDetailsLast,
                         BacklinksDetailsThreadProc);
        break;
    case wcBacklinkDetails:
        if (auto* details = dynamic_cast<TDetailsRecord*>(record)) {
            SetStatus(sbBackLinks, "Retrieving details for: " + details->str2);
            UpdateLinkDetails(details->str2, details->str3, details->str1, lvBack);
        }
        break;
    default:
        break;
    }
}

// Adds a row of site, URL, title and two empty cells for page rank and description, then scrolls
// to it. The URL is queued under WorkerLock because the details workers read the queue. The bar
// steps once and details workers are started for the group's slots.
void TformPromote::AddFoundLink(TMyListview* list, QProgressBar* bar, QStatusBar* status, const std::string& caption,
                                const TFoundRecord& found, std::deque<std::string>& queue, int firstSlot,
                                int lastSlot, TPromoteWorkerProc details)
{
    list->AddItem(caption, {found.site, found.url, found.title, "", ""});
    list->ScrollIntoViewLater(list->ItemCount() - 1);
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        queue.push_back(found.url);
    }
    SetStatus(status, "New link found: " + found.url);
    StepIt(bar);
    StartDetailsWorkers(firstSlot, lastSlot, details);
}

void TformPromote::StartDetailsWorkers(int firstSlot, int lastSlot, TPromoteWorkerProc details)
{
    WorkerSlots.StartWorkers(firstSlot, lastSlot, Jobs->Channel,
                             [jobs = Jobs, details](TWorkerToken token) { details(jobs, token); });
}

// Checks the stop flag and the queue under the lock. Workers are started only when the job is not
// stopped and URLs remain, and only after the lock has been released.
void TformPromote::StartDetailsForQueued(const TSubmitInfo& job, const std::deque<std::string>& queue, int firstSlot,
                                         int lastSlot, TPromoteWorkerProc details)
{
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        if (job.stop || queue.empty())
            return;
    }
    StartDetailsWorkers(firstSlot, lastSlot, details);
}

// The bar is set to its maximum so it reads complete even after a cancel. The search button and
// the section bar come back.
void TformPromote::FinishFormsGroup()
{
    btnSearch->setEnabled(true);
    pbSubmitForms->setValue(pbSubmitForms->maximum());
    btnCancelSearch->setEnabled(false);
    SetSectionBarEnabled(true);
    SetStatus(sbSubmitForms, "Done.");
}

// Like FinishFormsGroup, and it also re-enables deleting and exporting back-link results.
void TformPromote::FinishBacklinksGroup()
{
    btnBackSearch->setEnabled(true);
    pbBackLinks->setValue(pbBackLinks->maximum());
    btnCancelBSearch->setEnabled(false);
    btnDelSelected->setEnabled(true);
    btnExportResults->setEnabled(true);
    SetSectionBarEnabled(true);
    SetStatus(sbBackLinks, "Done.");
}

