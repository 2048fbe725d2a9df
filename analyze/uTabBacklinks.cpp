/*
 * Builds and drives the Backlink Analysis tab. A click copies the criteria into
 * BacklinksSearchInfo and starts the search worker in slot 0. Each found link is added to
 * lvBacklinks and queued, and details workers in slots 1-4 fill in its rank, anchor text, address
 * and link counts. The form's worker message calls back into this class as workers end. The
 * Analysis sub-tab recomputes the IP and PR distributions from the table whenever it is shown or
 * refreshed. These methods run on the form's thread and take WorkerLock whenever they touch the
 * shared record or queue.
 */
#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uApplication.h"
#include "uBacklinkStats.h"
#include "uFindBacklinks.h"
#include "uHelperText.h"
#include "uMain.h"
#include "uStrings.h"
#include "uUpDown.h"
#include "uUrlRowIndex.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace AnalyzeUi;

// Updates every row whose URL column matches, so repeated URLs all get the details. It returns
// false when no row has that URL, for example after the table was cleared for a new search.
bool UpdateBacklinkRow(const std::string& url, const std::string& anchorText, const std::string& pageRank,
                       const std::string& ipAddress, int outboundLinks, int allLinks, TMyListview* list)
{
    // Rows are found by their URL, never by position: a sort moves them.
    bool matched = false;
    for (QTreeWidgetItem* item : RowsOfUrl(list, TTabBacklinks::ColUrl, url)) {
        TMyListview::SetItemText(item, TTabBacklinks::ColPR, pageRank);
        TMyListview::SetItemText(item, TTabBacklinks::ColAnchor, anchorText);
        TMyListview::SetItemText(item, TTabBacklinks::ColIP, ipAddress);
        TMyListview::SetItemText(item, TTabBacklinks::ColOutbound, std::to_string(outboundLinks));
        TMyListview::SetItemText(item, TTabBacklinks::ColTotal, std::to_string(allLinks));
        matched = true;
    }
    return matched;
}

TformAnalyze& TTabBacklinks::Form()
{
    // TformAnalyze inherits this tab class, so the tab object is the form itself seen through its
    // tab base.
    return static_cast<TformAnalyze&>(*this);
}

void TTabBacklinks::BuildBacklinksTab(QWidget* tab)
{
    TformAnalyze* form = &Form();
    QVBoxLayout* layout = AddHeader(tab, "Backlinks", "Backlink Analysis",
                                    "Use this tool to discover why a particular website is ranked highly for a "
                                    "certain keyword or phrase.");

    auto* panel = Named(new QGroupBox("Search Criteria", tab), "gbBacklinkSearch");
    auto* grid = new QGridLayout(panel);
    rbBackGoogle = Named(new QRadioButton("Search Google", panel), "rbBackGoogle");
    rbBackYahoo = Named(new QRadioButton("Search Yahoo!", panel), "rbBackYahoo");
    rbBackMSN = Named(new QRadioButton("Search MSN", panel), "rbBackMSN");
    rbBackGoogle->setChecked(true);
    grid->addWidget(rbBackGoogle, 0, 0);
    grid->addWidget(rbBackYahoo, 1, 0);
    grid->addWidget(rbBackMSN, 2, 0);

    grid->addWidget(Named(new QLabel("Number of results:", panel), "labelBackNumber"), 0, 1);
    auto* number = new QHBoxLayout;
    editBackNumber = Named(new QLineEdit("100", panel), "editBackNumber");
    editBackNumber->setMaximumWidth(80);
    udBackNumber = Named(new TUpDown(editBackNumber, 0, 10000, 100, panel), "udBackNumber");
    number->addWidget(editBackNumber);
    number->addWidget(udBackNumber);
    number->addStretch();
    grid->addLayout(number, 0, 2);
    cbUnique = Named(new QCheckBox("List unique domains only", panel), "cbUnique");
    cbGetPR = Named(new QCheckBox("Get Google PageRank", panel), "cbGetPR");
    grid->addWidget(cbUnique, 1, 1, 1, 2);
    grid->addWidget(cbGetPR, 2, 1, 1, 2);

    grid->addWidget(Named(new QLabel("Skip results beginning with: http://", panel), "labelSkip"), 0, 3);
    editSkip = Named(new QLineEdit(panel), "editSkip");
    grid->addWidget(editSkip, 0, 4);
    grid->addWidget(Named(new QLabel("Enter website:", panel), "labelBackUrl"), 1, 3);
    editBackUrl = Named(new QLineEdit(panel), "editBackUrl");
    grid->addWidget(editBackUrl, 1, 4);

    btnAnalyze = Button(panel, "btnAnalyze", "Analyze");
    btnCancelSearch = Button(panel, "btnCancelSearch", "Cancel", false);
    grid->addWidget(btnAnalyze, 0, 5);
    grid->addWidget(btnCancelSearch, 1, 5);
    layout->addWidget(panel);

    pageLinkAnalysis = Named(new QTabWidget(tab), "pageLinkAnalysis");
    layout->addWidget(pageLinkAnalysis, 1);
    tabSummary = AddTab(pageLinkAnalysis, "tabSummary", "Backlink Summary");
    tabAnalysis = AddTab(pageLinkAnalysis, "tabAnalysis", "Backlink Analysis");

    auto* summary = new QVBoxLayout(tabSummary);
    // PR's negative width right-aligns that column, as ReportList handles it.
    lvBacklinks = ReportList(tabSummary, "lvBacklinks",
                             {{"Domain", 150},
                              {"URL", 200},
                              {"Page Title", 200},
                              {"PR", -40, {"10"}},
                              {"Anchor Text", 150},
                              {"IP Address", 100, {"255.255.255.255"}},
                              {"# Outbound Links", 100, {"99999"}},
                              {"Total # Links", 90, {"99999"}}});
    new TUrlRowIndex(lvBacklinks, ColUrl);  // details find their rows without a walk
    summary->addWidget(lvBacklinks, 1);
    pbBackLinks = ProgressBar(tabSummary, "pbBackLinks");
    summary->addWidget(pbBackLinks);
    sbBackLinks = StatusBar(tabSummary, "sbBackLinks");
    summary->addWidget(sbBackLinks);

    auto* analysis = new QVBoxLayout(tabAnalysis);
    auto* lists = new QHBoxLayout;
    lvIP = ReportList(tabAnalysis, "lvIP",
                      {{"IP Address", 150, {"255.255.255.255"}}, {"Count", 60, {"99999"}}, {"%", 60, {"100.00"}}});
    lvPR = ReportList(tabAnalysis, "lvPR", {{"PR", 60, {"10"}}, {"Count", 60, {"99999"}}, {"%", 60, {"100.00"}}});
    lists->addWidget(lvIP);
    lists->addWidget(lvPR);
    analysis->addLayout(lists, 1);
    auto* refresh = new QHBoxLayout;
    btnAnalysisRefresh = Button(tabAnalysis, "btnAnalysisRefresh", "Refresh");
    refresh->addStretch();
    refresh->addWidget(btnAnalysisRefresh);
    analysis->addLayout(refresh);

    // Each handler goes through Guarded and is connected with the form as context object. Qt drops
    // such a connection when the form is destroyed.
    QObject::connect(btnAnalyze, &QPushButton::clicked, form, [this] { Guarded([this] { btnAnalyzeClick(); }); });
    QObject::connect(btnCancelSearch, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnCancelSearchClick(); }); });
    QObject::connect(btnAnalysisRefresh, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnAnalysisRefreshClick(); }); });
    new TOnShow(tabAnalysis, [this] { Guarded([this] { tabAnalysisShow(); }); });
}

// ---- the search ----------------------------------------------------------------

// A bad number must leave the section as it was: everything that can fail
// happens before any state changes.
void TTabBacklinks::btnAnalyzeClick()
{
    TformAnalyze& form = Form();
    if (form.WorkerSlots.AnyActive(AnaBacklinksSearchSlot, AnaBacklinksDetailsLast))
        return;  // the job's record and queue belong to its workers until they end
    const int count = StrToInt(S(editBackNumber->text()));
    std::string target = Trim(S(editBackUrl->text()));
    TAnalyzeWorkerProc search = BacklinksSearchGoogleThreadProc;
    std::string engine = "google";
    // Only Yahoo gets a scheme added to the target. Google and MSN take it as typed.
    if (rbBackYahoo->isChecked()) {
        target = YahooBacklinksTarget(target);
        search = BacklinksSearchYahooThreadProc;
        engine = "yahoo";
    } else if (rbBackMSN->isChecked()) {
        search = BacklinksSearchMSNThreadProc;
        engine = "msn";
    }
    // The engine name selects the template. The worker fills in its MY_URL from target.
    const std::string urlTemplate = GetBacklinksSearchUrl(engine);

    TAnalyzeJobs& jobs = *form.Jobs;
    {
        // Leftover URLs from a cancelled search would otherwise be fetched for rows that no longer
        // exist.
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        jobs.BacklinksQueue.clear();
    }
    lvBacklinks->clear();
    SetStatus(sbBackLinks, "Searching....");
    btnCancelSearch->setEnabled(true);
    SetSectionBarEnabled(false);
    // The bar runs to the requested count, and each found link steps it once.
    FormUi::StartProgress(pbBackLinks, count);
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        TSubmitInfo& job = jobs.BacklinksSearchInfo;
        job.count = count;
        // our_url is the bare domain of the typed site; the details workers use it to find the
        // anchor text that points at it. target keeps the scheme Yahoo needs.
        job.our_url = Trim(GetDomainName(S(editBackUrl->text())));
        job.unique = cbUnique->isChecked();
        job.get_pr = cbGetPR->isChecked();
        job.skip = Trim(S(editSkip->text()));
        job.target = target;
        job.url = urlTemplate;
        // Clearing stop last, still under the lock, re-arms a job that a cancel or StopAll left
        // stopped.
        job.stop = false;
    }
    if (form.StartWorker(AnaBacklinksSearchSlot, search)) {
        // Analyze stays disabled until FinishBacklinkSearch, which runs once slots 0-4 are all
        // idle.
        btnAnalyze->setEnabled(false);
    } else {
        // No worker will ever post code 1 for this job: finish it here.
        pbBackLinks->hide();
        FinishBacklinkSearch();
    }
}

void TTabBacklinks::btnCancelSearchClick()
{
    {
        std::lock_guard<std::mutex> hold(Form().Jobs->WorkerLock);
        // The details workers watch this same flag, so search and details both end at their next
        // check. The thread-done messages that follow finish the job.
        Form().Jobs->BacklinksSearchInfo.stop = true;
    }
    btnCancelSearch->setEnabled(false);
}

// ---- results -------------------------------------------------------------------

void TTabBacklinks::BacklinkFound(const TFoundRecord& found)
{
    TAnalyzeJobs& jobs = *Form().Jobs;
    std::string skip;
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        // skip is copied under the lock because the record is shared with the workers. It is
        // matched anywhere in the URL.
        skip = jobs.BacklinksSearchInfo.skip;
    }
    if (!skip.empty() && found.url.find(skip) != std::string::npos)
        return;
    // The site fills the first column, and the five detail columns stay empty until
    // BacklinkDetails fills them.
    QTreeWidgetItem* item = lvBacklinks->AddItem(found.site, {found.url, found.title, "", "", "", "", ""});
    item->setTextAlignment(ColPR, Qt::AlignRight | Qt::AlignVCenter);
    lvBacklinks->ScrollIntoViewLater(lvBacklinks->ItemCount() - 1);
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        // Each shown URL is queued for details, and idle details slots are then started; busy
        // slots keep running.
        jobs.BacklinksQueue.push_back(found.url);
    }
    SetStatus(sbBackLinks, "New link found: " + found.url);
    StepIt(pbBackLinks);
    StartBacklinkDetails();
}

void TTabBacklinks::BacklinkDetails(const TDetailsRecord& details)
{
    // Details arrive in any order from up to four workers, so UpdateBacklinkRow finds the rows by
    // URL.
    SetStatus(sbBackLinks, "Retrieving details for: " + details.str2);
    UpdateBacklinkRow(details.str2, details.str3, details.str1, details.str4, details.int1, details.int2,
                      lvBacklinks);
}

void TTabBacklinks::StartBacklinkDetails()
{
    Form().StartWorkers(AnaBacklinksDetailsFirst, AnaBacklinksDetailsLast, BacklinkAnalysisThreadProc);
}

void TTabBacklinks::BacklinkSearchEnded()
{
    pbBackLinks->hide();
    // After the search ends, the view returns to the first row.
    if (lvBacklinks->ItemCount() > 0)
        lvBacklinks->ScrollIntoViewLater(0);
}

void TTabBacklinks::RestartBacklinkDetails()
{
    // Details workers that found the queue empty stay counted until their
    // code 1 is handled; URLs queued in between would wait forever.
    TAnalyzeJobs& jobs = *Form().Jobs;
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        // After a cancel, or when nothing waits in the queue, no worker is started.
        if (jobs.BacklinksSearchInfo.stop || jobs.BacklinksQueue.empty())
            return;
    }
    StartBacklinkDetails();
}

void TTabBacklinks::FinishBacklinkSearch()
{
    btnAnalyze->setEnabled(true);
    // The bar is filled to its end even when fewer links than requested were found.
    pbBackLinks->setValue(pbBackLinks->maximum());
    btnCancelSearch->setEnabled(false);
    SetSectionBarEnabled(true);
    SetStatus(sbBackLinks, "Done.");
}

// ---- distributions -------------------------------------------------------------

void TTabBacklinks::tabAnalysisShow()
{
    // Both lists are rebuilt from scratch, so showing the tab again does not add rows twice.
    lvIP->clear();
    lvPR->clear();
    if (lvBacklinks->ItemCount() == 0)
        return;
    std::vector<std::string> ips, ranks;
    for (int i = 0; i < lvBacklinks->ItemCount(); ++i) {
        ips.push_back(TMyListview::ItemText(lvBacklinks->Item(i), ColIP));
        ranks.push_back(TMyListview::ItemText(lvBacklinks->Item(i), ColPR));
    }
    // IP rows keep their order of first appearance. PR rows are sorted as text, so "10" falls
    // between "1" and "2".
    for (const auto& row : Distribution(ips, false))
        lvIP->AddItem(row.value, {std::to_string(row.count), row.percent});
    for (const auto& row : Distribution(ranks, true))
        lvPR->AddItem(row.value, {std::to_string(row.count), row.percent});
}

void TTabBacklinks::btnAnalysisRefreshClick()
{
    // Refresh recomputes the lists, which picks up details that arrived while the tab was already
    // shown.
    tabAnalysisShow();
}
