/*
 * Builds the banned-link tab and drives one check. The Check handler downloads the page on the
 * main thread, extracts its external links into the shared BannedList and starts the slot-5
 * worker. Job state lives in the form's Jobs and is touched only under WorkerLock, because the
 * worker reads it from another thread. Each rated link comes back through BannedResult as a new
 * row. FinishBannedCheck restores the buttons when the worker ends, and StopBannedCheck does the
 * same for checks that end before a worker runs.
 */
#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uApplication.h"
#include "uBannedCheckWorker.h"
#include "uDialogs.h"
#include "uHttp.h"
#include "uLinkExtract.h"
#include "uStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace AnalyzeUi;

// Downcast to the form that derives from this tab; it is valid only while this tab is a base of a
// TformAnalyze object.
TformAnalyze& TTabBannedCheck::Form()
{
    return static_cast<TformAnalyze&>(*this);
}

void TTabBannedCheck::BuildBannedCheckTab(QWidget* tab)
{
    TformAnalyze* form = &Form();
    QVBoxLayout* layout = AddHeader(tab, "Banned", "Banned Websites Checking Tool",
                                    "If your website links to a website that is banned by Google, this can "
                                    "negatively affect your own website rankings.");
    auto* row = new QHBoxLayout;
    row->addWidget(Named(new QLabel("Enter URL:", tab), "labelBannedUrl"));
    editBannedUrl = Named(new QLineEdit("http://", tab), "editBannedUrl");
    row->addWidget(editBannedUrl, 1);
    btnCheckBanned = Button(tab, "btnCheckBanned", "Check");
    btnCancelBanned = Button(tab, "btnCancelBanned", "Cancel", false);
    row->addWidget(btnCheckBanned);
    row->addWidget(btnCancelBanned);
    layout->addLayout(row);

    lvBanned = ReportList(tab, "lvBanned",
                          {{"Linking To", 250},
                           {"Banned Likelyhood", 110},
                           {"PR", -40, {"10"}},
                           {"Indexed Pages", 90, {"9999999999"}},
                           {"Link Location", 200},
                           {"Anchor Text", 150}},
                          true);
    layout->addWidget(lvBanned, 1);
    sbImportLinks = StatusBar(tab, "sbImportLinks");
    layout->addWidget(sbImportLinks);

    QObject::connect(btnCheckBanned, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnCheckBannedClick(); }); });
    QObject::connect(btnCancelBanned, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnCancelBannedClick(); }); });
}

void TTabBannedCheck::btnCheckBannedClick()
{
    TAnalyzeJobs& jobs = *Form().Jobs;
    lvBanned->clear();
    {
        // The job is reset before any early return, so a later worker never sees the previous
        // check's list, index or stop flag.
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        jobs.BannedList.clear();
        jobs.BannedInfo.stop = false;
        jobs.BannedInfo.index = -1;
    }
    // The buttons flip before the input is validated, and each failing path below flips them back
    // through StopBannedCheck.
    btnCancelBanned->setEnabled(true);
    btnCheckBanned->setEnabled(false);

    const std::string url = Trim(S(editBannedUrl->text()));
    if (url.empty() || url == "http://") {
        ShowMessage("Please enter the url!");
        StopBannedCheck("");
        return;
    }

    SetStatus(sbImportLinks, "Checking...");
    sbImportLinks->repaint();
    // The window stays blocked while the page downloads.
    long status = 0;
    const std::string page = HttpGetStatus(url, 0, status);
    if (Trim(page).empty() || status >= 400) {
        // Nothing arrived, or the server's error page: saying "Done." with no
        // rows would pass this off as a page without outgoing links.
        const std::string message = "The page " + url + " could not be downloaded.";
        ShowMessage(message);
        StopBannedCheck(message);
        return;
    }

    // The links are collected outside the lock, and the lock is held only for the move into
    // BannedList.
    std::vector<std::string> links;
    ExtractExternalLinks(page, url, links);
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        jobs.BannedList = std::move(links);
    }
    // Only the end of a slot-5 worker would bring the tab back otherwise.
    if (!Form().StartWorker(AnaBannedSlot, BannedCheckThreadProc))
        StopBannedCheck("The check could not be started.");
}

void TTabBannedCheck::StopBannedCheck(const std::string& status)
{
    {
        // Setting stop tells any worker still reading the job to quit. The buttons return at once
        // because no worker of this check will end and do it.
        std::lock_guard<std::mutex> hold(Form().Jobs->WorkerLock);
        Form().Jobs->BannedInfo.stop = true;
    }
    btnCancelBanned->setEnabled(false);
    btnCheckBanned->setEnabled(true);
    SetStatus(sbImportLinks, status);
}

void TTabBannedCheck::btnCancelBannedClick()
{
    {
        std::lock_guard<std::mutex> hold(Form().Jobs->WorkerLock);
        Form().Jobs->BannedInfo.stop = true;
    }
    // Only Cancel goes off here. Check stays disabled until the worker actually ends and
    // FinishBannedCheck runs.
    btnCancelBanned->setEnabled(false);
}

void TTabBannedCheck::BannedResult(const TDetailsRecord& details)
{
    // A query that got no answer leaves its figure empty rather than showing
    // the stand-in 0 that the rating did not use.
    const std::string rank = BannedRankAnswered(details) ? details.str1 : "";
    const std::string indexed = BannedCountAnswered(details) ? std::to_string(details.int4) : "";
    // Column 0 takes the link from str2, and the location and anchor columns are left empty.
    QTreeWidgetItem* item = lvBanned->AddItem(details.str2, {BannedRating(details), rank, indexed, "", ""});
    item->setTextAlignment(ColBannedPR, Qt::AlignRight | Qt::AlignVCenter);
}

// Runs as the step taken when the slot-5 worker ends.
void TTabBannedCheck::FinishBannedCheck()
{
    btnCheckBanned->setEnabled(true);
    btnCancelBanned->setEnabled(false);
    SetStatus(sbImportLinks, "Done.");
}
