/*
 * Builds the Maintain window's six tabs and carries results of background workers back onto the
 * GUI thread. Workers post TWorkerEvent objects, and event() hands them to WMWorkerMessage.
 * WMWorkerMessage drops messages from unknown tokens and dispatches the rest by code. Job state
 * lives in a TMaintainJobs that every worker lambda shares, so it stays alive while any worker
 * holds it. Closing stops the workers and waits for them before the tree, links and queues are
 * cleared. Each worker's end message starts details workers for queued URLs and finishes the jobs
 * once no slot is active.
 */
#include "uFormMaintain.h"

#include "myListView.h"
#include "uLinkCategoriesTree.h"
#include "uMaintainUi.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

using namespace maintain_ui;

TformMaintain* formMaintain = nullptr;

TformMaintain::TformMaintain(QWidget* parent) : QWidget(parent)
{
    // The global is set to this form; the destructor clears it only while it still points here.
    formMaintain = this;
    setObjectName("formMaintain");
    setWindowTitle("Maintain");

    pageMaintain = Named(new QTabWidget(this), "pageMaintain");
    tabLinkCategories = AddTab(pageMaintain, "tabLinkCategories", "Link Categories");
    tabOutgoingLinks = AddTab(pageMaintain, "tabOutgoingLinks", "Outgoing Links");
    tabImport = AddTab(pageMaintain, "tabImport", "Import Link Pages");
    tabAutoCreate = AddTab(pageMaintain, "tabAutoCreate", "Automatic Link Directory Creation");
    tabFTPUpload = AddTab(pageMaintain, "tabFTPUpload", "Upload Links To Site");
    tabCheckLinks = AddTab(pageMaintain, "tabCheckLinks", "Check Link Partners");

    BuildCategoriesTab();
    BuildOutgoingTab();
    BuildImportTab();
    BuildGenerateTab();
    BuildUploadTab();
    BuildPartnersTab();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageMaintain);

    // A tab's show handler runs whenever the tab comes in front, the first
    // tab included when the form is first shown (no tab change signals that).
    new TOnShow(tabLinkCategories, [this] { Guarded([this] { tabLinkCategoriesShow(); }); });
    new TOnShow(tabOutgoingLinks, [this] { Guarded([this] { tabOutgoingLinksShow(); }); });
    new TOnShow(tabCheckLinks, [this] { Guarded([this] { tabCheckLinksShow(); }); });

    // Runs last, after all tabs exist. It creates Jobs, which StartJobWorkers, the close path and
    // the destructor all use.
    FormCreate();
}

TformMaintain::~TformMaintain()
{
    // Nothing may reach this object once its destruction has begun.
    if (Jobs) {
        Jobs->Channel->Detach();
        Jobs->StopAll();
    }
    // The FTP callbacks are cleared for the same reason the channel is detached.
    ftp.OnStatus = nullptr;
    ftp.OnWork = nullptr;
    if (formMaintain == this)
        formMaintain = nullptr;
}

bool TformMaintain::event(QEvent* event)
{
    // Only worker events are consumed and reported as handled; every other event goes on to
    // QWidget.
    if (event->type() == TWorkerEvent::EventType()) {
        auto* message = static_cast<TWorkerEvent*>(event);
        WMWorkerMessage(message->Code(), message->Token(), message->Record());
        return true;
    }
    return QWidget::event(event);
}

// ---- life cycle ----------------------------------------------------------------

void TformMaintain::FormCreate()
{
    Jobs = std::make_shared<TMaintainJobs>(this);
}

bool TformMaintain::FormCloseQuery()
{
    SetStatus(sbImportLinks, "Closing threads.......");
    // Stop is requested before the wait, and the query then always lets the form close.
    Jobs->StopAll();
    WaitForWorkers(WorkerSlots);
    return true;
}

void TformMaintain::FormClose()
{
    ClearCategoryTree(tvDir);
    // The rows name their links by ID only, so they may outlive the records.
    LinkList.reset();
    SelectedLinkIndex = -1;
    // The job records and the lock stay with the shared state: a worker that
    // outlived the wait still uses them.
    std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
    // These queues are only touched under WorkerLock, as StartDetailsForQueued also does.
    Jobs->ImportQueue.clear();
    Jobs->CheckQueue.clear();
}

void TformMaintain::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// ---- worker results ----------------------------------------------------------------

void TformMaintain::WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record)
{
    // A thread-done message is handled before the record and slot checks, so it needs no record.
    if (code == wcThreadDone) {
        WorkerDone(token);
        return;
    }
    if (code != wcLinkFound && code != wcLinkDetails && code != wcPartnerResult)
        return;
    // A token whose slot is no longer known belongs to a worker that has already ended, so its
    // late results are dropped.
    if (!record || FindWorkerSlot(token) < 0)
        return;
    switch (code) {
    case wcLinkFound:
        // The dynamic_cast drops a record whose type does not fit its code.
        if (auto* found = dynamic_cast<TFoundRecord*>(record))
            AddImportedLink(*found);
        break;
    case wcLinkDetails:
        if (auto* details = dynamic_cast<TDetailsRecord*>(record)) {
            SetStatus(sbImportLinks, "Retrieving details for: " + details->str2);
            SetImportedLinkDetails(details->str2, details->str3);
        }
        break;
    case wcPartnerResult:
        if (auto* result = dynamic_cast<TLinkPartnerRecord*>(record))
            PartnerResult(*result);
        break;
    default:
        break;
    }
}

void TformMaintain::WorkerDone(TWorkerToken token)
{
    // A negative answer means the token was already ended or never started, so a repeated done
    // message does nothing.
    if (WorkerSlots.EndWorker(token) < 0)
        return;
    // Pending events, worker messages included, are handled before the list is scrolled and the
    // jobs are finished.
    QCoreApplication::processEvents();
    WorkerPause(200);
    if (lvImport->ItemCount() > 0)
        lvImport->scrollToItem(lvImport->Item(0));
    // Details workers that found the queue empty stay counted until their
    // code 1 is handled; URLs queued in between would wait forever.
    StartDetailsForQueued();
    FinishWhenIdle();
}

int TformMaintain::StartJobWorkers(int firstSlot, int lastSlot, TMaintainWorkerProc proc)
{
    // The lambda holds its own copy of the Jobs pointer, so the shared state outlives the form
    // while any worker runs.
    return WorkerSlots.StartWorkers(firstSlot, lastSlot, Jobs->Channel,
                                    [jobs = Jobs, proc](TWorkerToken token) { proc(jobs, token); });
}

void TformMaintain::StartDetailsForQueued()
{
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        // Nothing starts once the import is stopped or when no URL waits. The lock is released
        // before the workers are started.
        if (Jobs->ImportInfo.stop || Jobs->ImportQueue.empty())
            return;
    }
    StartJobWorkers(DetailsFirst, DetailsLast, LinkDetailsThreadProc);
}

void TformMaintain::FinishWhenIdle()
{
    // While any maintain job slot is active, the section bar stays disabled. The import and check
    // jobs are finished only when every slot is idle.
    if (WorkerSlots.AnyActive(MaintainJobsFirst, MaintainJobsLast)) {
        SetSectionBarEnabled(false);
        return;
    }
    SetSectionBarEnabled(true);
    FinishImportJob();
    FinishCheckJob();
}
