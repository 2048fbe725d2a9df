#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uBrowser.h"
#include "uMain.h"

#include <QCloseEvent>

using namespace AnalyzeUi;

TformAnalyze* formAnalyze = nullptr;

TformAnalyze::TformAnalyze(QWidget* parent) : QWidget(parent)
{
    formAnalyze = this;
    setObjectName("formAnalyze");
    setWindowTitle("Analyze");
    resize(780, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pageAnalyze = Named(new QTabWidget(this), "pageAnalyze");
    layout->addWidget(pageAnalyze);

    tabBacklinkAnalysis = AddTab(pageAnalyze, "tabBacklinkAnalysis", "Backlink Analysis");
    tabKeywordResearch = AddTab(pageAnalyze, "tabKeywordResearch", "Keyword Research");
    tabKeywordOptimization = AddTab(pageAnalyze, "tabKeywordOptimization", "Keyword Analysis");
    tabCheckOutgoing = AddTab(pageAnalyze, "tabCheckOutgoing", "Check Outgoing Links For Banned Websites");
    // "&&" shows as one ampersand in a tab's caption.
    tabTrackSearchEngine = AddTab(pageAnalyze, "tabTrackSearchEngine", "Track Search Engine Positions && Backlinks");

    BuildBacklinksTab(tabBacklinkAnalysis);
    BuildKeywordResearchTab(tabKeywordResearch);
    BuildKeywordReportTab(tabKeywordOptimization);
    BuildBannedCheckTab(tabCheckOutgoing);
    BuildPositionsTab(tabTrackSearchEngine);
    pageAnalyze->setCurrentIndex(0);

    FormCreate();
}

TformAnalyze::~TformAnalyze()
{
    // Nothing may reach this object once its destruction has begun.
    if (Jobs) {
        Jobs->Channel->Detach();
        Jobs->StopAll();
    }
    if (formAnalyze == this)
        formAnalyze = nullptr;
}

void TformAnalyze::FormCreate()
{
    Jobs = std::make_shared<TAnalyzeJobs>(this);
    NavigateBrowser("about:blank", anaweb);
}

void TformAnalyze::FormClose()
{
    // No wait: the workers hold the shared state and end at their next look
    // at their stop flag. What they still use stays valid until then.
    Jobs->StopAll();
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->BacklinksQueue.clear();
        Jobs->KeywordQueue.clear();
        Jobs->PositionsQueue.clear();
        // The banned-site worker walks the list by index under the lock, so an
        // empty list simply ends it.
        Jobs->BannedList.clear();
    }
    CloseKeywordReport();
    ClosePositions();
}

void TformAnalyze::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

bool TformAnalyze::event(QEvent* event)
{
    if (event->type() == TWorkerEvent::EventType()) {
        auto* message = static_cast<TWorkerEvent*>(event);
        WMWorkerMessage(message->Code(), message->Token(), message->Record());
        return true;
    }
    return QWidget::event(event);
}

bool TformAnalyze::StartWorker(int slot, TAnalyzeWorkerProc proc)
{
    return WorkerSlots.StartWorker(slot, Jobs->Channel, [jobs = Jobs, proc](TWorkerToken token) { proc(jobs, token); });
}

int TformAnalyze::StartWorkers(int first, int last, TAnalyzeWorkerProc proc)
{
    return WorkerSlots.StartWorkers(first, last, Jobs->Channel,
                                    [jobs = Jobs, proc](TWorkerToken token) { proc(jobs, token); });
}

void TformAnalyze::WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record)
{
    if (code == wcThreadDone) {
        const int slot = WorkerSlots.EndWorker(token);
        if (slot < 0)
            return;
        if (slot == AnaBacklinksSearchSlot)
            BacklinkSearchEnded();
        RestartBacklinkDetails();
        // Every job that is idle now gets its finishing step, whichever
        // worker ended.
        if (!WorkerSlots.AnyActive(AnaBacklinksSearchSlot, AnaBacklinksDetailsLast))
            FinishBacklinkSearch();
        if (slot == AnaBannedSlot)
            FinishBannedCheck();
        if (!WorkerSlots.AnyActive(AnaCompetitionFirst, AnaCompetitionLast))
            FinishCompetition();
        if (!WorkerSlots.AnyActive(AnaPositionsFirst, AnaPositionsLast))
            FinishPositions();
        return;
    }

    auto* details = dynamic_cast<TDetailsRecord*>(record);
    // The banned-site check shows its progress even for a record it then drops.
    if (code == wcBannedResult && details)
        SetStatus(sbImportLinks, "Analyzing: " + details->str2);
    if (!record || FindWorkerSlot(token) < 0)
        return;
    switch (code) {
    case wcBacklinkFound:
        if (auto* found = dynamic_cast<TFoundRecord*>(record))
            BacklinkFound(*found);
        break;
    case wcBacklinkDetails:
        if (details)
            BacklinkDetails(*details);
        break;
    case wcBannedResult:
        if (details)
            BannedResult(*details);
        break;
    case wcCompetitionResult:
        if (details)
            CompetitionResult(*details);
        break;
    case wcPositionResult:
        if (details)
            PositionResult(*details);
        break;
    default:
        break;  // not a code of this form
    }
}
