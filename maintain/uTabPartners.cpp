// Maintain section, tab "Check Link Partners": whether each partner's
// reciprocal page still mentions the project's site.
#include "uFormMaintain.h"

#include "myListView.h"
#include "uHelper.h"
#include "uLinksList.h"
#include "uMaintainUi.h"
#include "uSettings.h"

#include <QHBoxLayout>
#include <QProgressBar>

using namespace maintain_ui;

// Builds three buttons with Cancel disabled, and a list of check boxes. The list's first column,
// Valid, shows each link's check state, followed by the shared link columns. A progress bar
// without text and a status bar sit below it.
void TformMaintain::BuildPartnersTab()
{
    QWidget* tab = tabCheckLinks;
    auto* layout = AddHeader(tab, "CheckLinks", "Check Link Partners",
                             "Use this tool to check if your link partners still have reciprocal links to your website.");
    btnCheckAll = Button(tab, "btnCheckAll", "Check All Link Parners");
    btnCheckSelected = Button(tab, "btnCheckSelected", "Check Selected");
    btnCancelCheck = Button(tab, "btnCancelCheck", "Cancel");
    btnCancelCheck->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnCheckAll, btnCheckSelected, btnCancelCheck})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    lvCheckLinks = Named(new TMyListview(tab), "lvCheckLinks");
    lvCheckLinks->SetCheckBoxes(true);
    lvCheckLinks->AddColumn("Valid", 80, {CheckStateText(0), CheckStateText(1), CheckStateText(-1)});
    for (const TListColumn& c : LinkListColumns("PageRank", 60))
        lvCheckLinks->AddColumn(c.caption, c.width, c.samples);
    lvCheckLinks->Loaded();
    layout->addWidget(lvCheckLinks, 1);

    pbPartners = FormUi::ProgressBar(tab, "pbPartners");
    pbPartners->setTextVisible(false);
    layout->addWidget(pbPartners);
    sbPartners = StatusBar(tab, "sbPartners");
    layout->addWidget(sbPartners);

    connect(btnCheckAll, &QPushButton::clicked, this, [this] { Guarded([this] { btnCheckAllClick(); }); });
    connect(btnCheckSelected, &QPushButton::clicked, this, [this] { Guarded([this] { btnCheckSelectedClick(); }); });
    connect(btnCancelCheck, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelCheckClick(); }); });
}

// Merges newly stored links into LinkList, then fills the check list from it.
void TformMaintain::tabCheckLinksShow()
{
    LoadLinkList();
    FillPartnerCheckListView(*LinkList, lvCheckLinks);
}

void TformMaintain::btnCheckAllClick()
{
    StartCheck(false);
}

void TformMaintain::btnCheckSelectedClick()
{
    StartCheck(true);
}

// Returns at once while any check worker is still active. Every row, or only ticked rows, is
// mapped to its link by ID. Links whose reciprocal URL is blank after trimming are skipped. The
// rest are queued as an ID and URL pair, and the ID comes back with each result to
// SetPartnerCheckResultById.
void TformMaintain::StartCheck(bool tickedOnly)
{
    if (WorkerSlots.AnyActive(CheckFirst, CheckLast))
        return;  // the job's record and queue belong to its workers until they end
    // Read before any control changes: a store error leaves the tab as it was.
    const std::string ownUrl = PartnerCheckUrl(GetProfileUrl(ProfileId()));
    if (!LinkList) {
        LinkList = std::make_unique<TLinkList>();
        LoadOutgoingLinks(ProfileId(), *LinkList);
    }

    SetStatus(sbPartners, "Checking....");
    btnCheckAll->setEnabled(false);
    btnCheckSelected->setEnabled(false);
    btnCancelCheck->setEnabled(true);
    SetSectionBarEnabled(false);

    // Rows name their links by ID: a sorted list checks the links it shows ticked.
    std::deque<TPartnerCheckItem> queue;
    for (int i = 0; i < lvCheckLinks->ItemCount(); ++i) {
        const QTreeWidgetItem* row = lvCheckLinks->Item(i);
        if (tickedOnly && !TMyListview::Checked(row))
            continue;
        const int index = FindLinkIndexById(static_cast<int>(TMyListview::ItemData(row)), LinkList.get());
        if (index < 0)
            continue;
        const TLink& link = *(*LinkList)[static_cast<size_t>(index)];
        if (Trim(link.reciprocal_url).empty())
            continue;
        queue.push_back({link.ID, link.reciprocal_url});
        DebugLog(Format("URL added: %s", link.reciprocal_url.c_str()));
    }
    // Counted before queue is moved into the shared state. The count becomes the progress maximum,
    // and each result then steps the bar by one toward it.
    const int queued = static_cast<int>(queue.size());
    {
        // The new queue, the cleared stop flag and the site URL are set together under WorkerLock.
        // Clearing the flag lets a job run again after an earlier cancel.
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->CheckQueue = std::move(queue);
        Jobs->CheckInfo.stop = false;
        Jobs->CheckInfo.our_url = ownUrl;
    }
    FormUi::StartProgress(pbPartners, queued);
    // When no worker starts, the job is wound down here. The section bar comes back only if no
    // other maintain job is running.
    if (StartJobWorkers(CheckFirst, CheckLast, PartnerCheckThreadProc) > 0)
        return;
    // No worker will ever post code 1 for this job: it ends here.
    FinishCheckJob();
    if (!WorkerSlots.AnyActive(MaintainJobsFirst, MaintainJobsLast))
        SetSectionBarEnabled(true);
}

// Only sets the stop flag. The buttons come back in FinishCheckJob once the job ends, and Cancel
// is disabled so it takes effect once.
void TformMaintain::btnCancelCheckClick()
{
    Jobs->CheckInfo.stop = true;
    btnCancelCheck->setEnabled(false);
}

void TformMaintain::FinishCheckJob()
{
    btnCheckAll->setEnabled(true);
    btnCheckSelected->setEnabled(true);
    btnCancelCheck->setEnabled(false);
    SetStatus(sbPartners, "Ready.");
    pbPartners->hide();
}

// Shows the reported URL and steps the bar by one, capped at the maximum set from the queue count.
// The result then goes to the link and its rows.
void TformMaintain::PartnerResult(const TLinkPartnerRecord& result)
{
    SetStatus(sbPartners, "Checking: " + result.url);
    pbPartners->setValue(std::min(pbPartners->value() + 1, pbPartners->maximum()));
    SetPartnerCheckResultById(result.link_id, result.found);
}

// Stores the result on the link and rewrites column 0 of every row carrying that ID, so duplicate
// rows all change. An ID no longer in LinkList still updates its rows.
void TformMaintain::SetPartnerCheckResultById(int linkId, int found)
{
    const int index = FindLinkIndexById(linkId, LinkList.get());
    if (index >= 0)
        (*LinkList)[static_cast<size_t>(index)]->check_state = found;
    for (int i = 0; i < lvCheckLinks->ItemCount(); ++i) {
        QTreeWidgetItem* row = lvCheckLinks->Item(i);
        if (TMyListview::ItemData(row) == linkId)
            TMyListview::SetItemText(row, 0, CheckStateText(found));
    }
}
