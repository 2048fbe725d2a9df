#pragma once
// The Analyze section: backlink analysis, keyword research, the keyword
// analysis report, the banned-site check and position tracking, with the
// background workers that feed them.
//
// The form class is spread over one file pair per tab: each tab's controls
// and handlers live in its own class (uTab*.h/.cpp) that the form inherits,
// and this frame holds what they share: the slots, the jobs object and the
// worker message.
#include "uAnalyzeWorkers.h"
#include "uTabBacklinks.h"
#include "uTabBannedCheck.h"
#include "uTabKeywordReport.h"
#include "uTabKeywordResearch.h"
#include "uTabPositions.h"

#include <QWidget>

class QTabWidget;

class TformAnalyze : public QWidget,
                     public TTabBacklinks,
                     public TTabKeywordResearch,
                     public TTabKeywordReport,
                     public TTabBannedCheck,
                     public TTabPositions {
    Q_OBJECT
public:
    explicit TformAnalyze(QWidget* parent = nullptr);
    // Detaches the workers' channel and stops every job; running workers keep
    // the shared state and end on their own.
    ~TformAnalyze() override;

    QTabWidget* pageAnalyze;
    QWidget* tabBacklinkAnalysis;
    QWidget* tabKeywordResearch;
    QWidget* tabKeywordOptimization;
    QWidget* tabCheckOutgoing;
    QWidget* tabTrackSearchEngine;

    // The worker slots and the state shared with the workers.
    TWorkerSlots WorkerSlots{AnaSlotCount};
    TAnalyzeJobsPtr Jobs;

    void FormCreate();
    // Stops every job and lets go of the queued work without waiting.
    void FormClose();

    // Index of the active slot running that worker, or -1.
    int FindWorkerSlot(TWorkerToken token) const { return WorkerSlots.FindWorkerSlot(token); }
    // Starts `proc` in the slot when it is idle; false when it did not start.
    bool StartWorker(int slot, TAnalyzeWorkerProc proc);
    // Starts `proc` in every idle slot of first..last; the number started.
    int StartWorkers(int first, int last, TAnalyzeWorkerProc proc);

    // The worker message: the code, the posting worker's token and its record
    // (null for wcThreadDone); the record stays owned by the event.
    void WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TformAnalyze* formAnalyze;
