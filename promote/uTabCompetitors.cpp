// The tab "Find Who Links To Your Competitors": the backlinks search, its
// result list with deletion and pop-up menu, and the export of that list.
#include "uFormPromote.h"

#include "uApplication.h"
#include "uDialogs.h"
#include "uFindBacklinks.h"
#include "uHttp.h"
#include "uPromoteText.h"
#include "uPromoteUi.h"
#include "uStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include <exception>

using namespace PromoteUi;

// Builds the competitors tab and connects its buttons and menu items. Every handler runs inside
// Guarded, so an exception does not leave the slot.
void TformPromote::BuildFindWhoLinksTab()
{
    QWidget* tab = tabFindWhoLinks;
    auto* layout = new QVBoxLayout(tab);
    AddHeader(layout, tab, "labelFindWhoLinks", "View Competitors Backlinks",
              "Use this tool to find out which sites are linking to your competitors websites.");

    gbBackSearch = Named(new QGroupBox("Search Criteria", tab), "gbBackSearch");
    QGroupBox* criteria = gbBackSearch;
    auto* grid = new QGridLayout(criteria);
    rbBackGoogle = Named(new QRadioButton("Search Google", criteria), "rbBackGoogle");
    rbBackYahoo = Named(new QRadioButton("Search Yahoo!", criteria), "rbBackYahoo");
    rbBackMSN = Named(new QRadioButton("Search MSN", criteria), "rbBackMSN");
    rbBackGoogle->setChecked(true);
    grid->addWidget(rbBackGoogle, 0, 0);
    grid->addWidget(rbBackYahoo, 1, 0);
    grid->addWidget(rbBackMSN, 2, 0);

    grid->addWidget(Named(new QLabel("Number Of Results:", criteria), "labelBackNumber"), 0, 1);
    auto* number = new QHBoxLayout;
    editBackNumber = Named(new QLineEdit("100", criteria), "editBackNumber");
    editBackNumber->setMaximumWidth(80);
    udBackNumber = Named(new TUpDown(editBackNumber, 0, 10000, 100, criteria), "udBackNumber");
    number->addWidget(editBackNumber);
    number->addWidget(udBackNumber);
    number->addStretch();
    grid->addLayout(number, 0, 2);
    // When this is ticked, StartBacklinksSearch asks for AllResultsCount (65000) results instead
    // of the typed number.
    cbBackGetAll = Named(new QCheckBox("Get All Results", criteria), "cbBackGetAll");
    grid->addWidget(cbBackGetAll, 1, 2);
    grid->addWidget(Named(new QLabel("Enter URL:", criteria), "labelBackUrl"), 0, 3);
    editBackUrl = Named(new QLineEdit(criteria), "editBackUrl");
    grid->addWidget(editBackUrl, 0, 4);

    auto* buttons = new QHBoxLayout;
    btnBackSearch = Button(criteria, "btnBackSearch", "Search");
    btnCancelBSearch = Button(criteria, "btnCancelBSearch", "Cancel");
    btnDelSelected = Button(criteria, "btnDelSelected", "Delete Selected");
    btnExportResults = Button(criteria, "btnExportResults", "Export Results");
    // Both wait for the first worker of the form to end.
    for (auto* b : {btnCancelBSearch, btnDelSelected, btnExportResults})
        b->setEnabled(false);
    for (auto* b : {btnBackSearch, btnCancelBSearch, btnDelSelected, btnExportResults})
        buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 1, 1, 4);
    layout->addWidget(criteria);

    // Column 0 is the row number, sized for "99999", and btnDelSelectedClick renumbers it.
    // ResultList adds Domain to Description as columns 1 to 5, the same columns that ColDomain to
    // ColDescription name.
    lvBack = ResultList(tab, "lvBack", {"#", 40, {"99999"}});
    lvBack->SetCheckBoxes(true);
    layout->addWidget(lvBack, 1);
    pmBacklinks = Named(new QMenu(lvBack), "pmBacklinks");
    OpenURLinanewwindow1 = Named(pmBacklinks->addAction("Open URL in a new window"), "OpenURLinanewwindow1");
    Opendomaininanewwindow1 =
        Named(pmBacklinks->addAction("Open domain in a new window"), "Opendomaininanewwindow1");
    // The request position is in viewport coordinates, so it is mapped to global coordinates
    // before the menu pops up.
    connect(lvBack, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!pmBacklinks->isEmpty())
            pmBacklinks->popup(lvBack->viewport()->mapToGlobal(at));
    });

    pbBackLinks = ProgressBar(tab, "pbBackLinks");
    layout->addWidget(pbBackLinks);
    sbBackLinks = StatusBar(tab, "sbBackLinks");
    layout->addWidget(sbBackLinks);

    connect(btnBackSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnBackSearchClick(); }); });
    connect(btnCancelBSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelBSearchClick(); }); });
    connect(btnDelSelected, &QPushButton::clicked, this, [this] { Guarded([this] { btnDelSelectedClick(); }); });
    connect(btnExportResults, &QPushButton::clicked, this, [this] { Guarded([this] { btnExportResultsClick(); }); });
    connect(OpenURLinanewwindow1, &QAction::triggered, this,
            [this] { Guarded([this] { OpenURLinanewwindow1Click(); }); });
    connect(Opendomaininanewwindow1, &QAction::triggered, this,
            [this] { Guarded([this] { Opendomaininanewwindow1Click(); }); });
}

// If neither Yahoo nor MSN is checked, the result is "google". StartBacklinksSearch uses these
// same strings to choose the worker procedure.
std::string TformPromote::SelectedBackEngine() const
{
    if (rbBackYahoo->isChecked())
        return "yahoo";
    if (rbBackMSN->isChecked())
        return "msn";
    return "google";
}

void TformPromote::btnBackSearchClick()
{
    // As the forms search: whatever can fail happens before anything changes.
    try {
        // Any std::exception thrown while starting, such as StrToInt on a count that is not a
        // number, goes to HandleException.
        StartBacklinksSearch();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TformPromote::StartBacklinksSearch()
{
    // Checks slots 5 to 9 together: the search slot and all four backlinks detail slots.
    if (WorkerSlots.AnyActive(BacklinksSearchSlot, BacklinksDetailsLast))
        return;  // the job's record and queue belong to its workers until they end
    int count = StrToInt(S(editBackNumber->text()));
    if (cbBackGetAll->isChecked())
        count = AllResultsCount;
    const std::string engine = SelectedBackEngine();
    const std::string urlTemplate = GetBacklinksSearchUrl(engine);

    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        // No backlinks worker is running at this point, so clearing the queue cannot take a URL
        // away from a worker that is using it.
        Jobs->BacklinksQueue.clear();
    }
    lvBack->clear();
    SetStatus(sbBackLinks, "Searching....");
    btnCancelBSearch->setEnabled(true);
    btnDelSelected->setEnabled(false);
    btnExportResults->setEnabled(false);
    SetSectionBarEnabled(false);
    // The bar is sized by the requested count. For example, it is 65000 steps when "Get All
    // Results" is ticked.
    StartProgress(pbBackLinks, count);
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        TSubmitInfo& job = Jobs->BacklinksSearchInfo;
        job.count = count;
        job.target = Trim(S(editBackUrl->text()));
        job.url = urlTemplate;
        // Clearing stop here, under the lock, keeps an earlier Cancel from ending the new worker
        // as soon as it starts.
        job.stop = false;
    }
    // "google", or any other value, selects the Google procedure.
    const TPromoteWorkerProc search = engine == "yahoo" ? BacklinksSearchYahooThreadProc
                                      : engine == "msn" ? BacklinksSearchMSNThreadProc
                                                        : BacklinksSearchGoogleThreadProc;
    const bool started = WorkerSlots.StartWorker(BacklinksSearchSlot, Jobs->Channel,
                                                 [jobs = Jobs, search](TWorkerToken token) { search(jobs, token); });
    if (started) {
        btnBackSearch->setEnabled(false);
    } else {
        // No worker will ever post code 1 for this job: finish it here.
        pbBackLinks->hide();
        FinishBacklinksGroup();
    }
}

void TformPromote::btnCancelBSearchClick()
{
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        // This only sets the flag. The worker ends at its next check, and Cancel is disabled so
        // the request is not sent twice.
        Jobs->BacklinksSearchInfo.stop = true;
    }
    btnCancelBSearch->setEnabled(false);
}

void TformPromote::btnExportResultsClick()
{
    if (lvBack->ItemCount() == 0) {
        ShowMessage("Nothing to save.");
        return;
    }
    std::string fileName;
    if (!SaveFileDialog(this, "Export Results",
                        "Comma Separated Files (*.csv)|*.csv|HTML Files (*.html)|*.html|All Files (*.*)|*.*",
                        fileName))
        return;
    std::vector<TBacklinkRow> rows;
    rows.reserve(static_cast<size_t>(lvBack->ItemCount()));
    for (int i = 0; i < lvBack->ItemCount(); ++i) {
        const QTreeWidgetItem* item = lvBack->Item(i);
        TBacklinkRow row;
        // Copies columns 1 to 5, so row[0] is Domain and row[4] is Description, which is the
        // TBacklinkRow order. Every row therefore has five fields and none is skipped by the
        // export.
        for (int column = ColDomain; column <= ColDescription; ++column)
            row.push_back(TMyListview::ItemText(item, column));
        rows.push_back(std::move(row));
    }
    // The format follows the file name, not the chosen filter: "links.html" gives HTML, while
    // "links.csv" or "links.HTML" gives CSV.
    WriteTextFile(fileName, BacklinksExportText(rows, IsHtmlExportName(fileName)));
}

void TformPromote::btnDelSelectedClick()
{
    // Rows are taken by identity, so a sorted list loses exactly the ticked rows.
    std::vector<QTreeWidgetItem*> ticked;
    // Ticked rows are collected first and deleted afterwards, because deleting while walking by
    // index would shift the rows that are still to be checked.
    for (int i = lvBack->ItemCount() - 1; i >= 0; --i)
        if (TMyListview::Checked(lvBack->Item(i)))
            ticked.push_back(lvBack->Item(i));
    for (QTreeWidgetItem* item : ticked)
        delete item;
    // Renumbers in display order. For example, five rows with rows 2 and 4 ticked become rows 1, 2
    // and 3.
    for (int i = 0; i < lvBack->ItemCount(); ++i)
        TMyListview::SetItemText(lvBack->Item(i), 0, std::to_string(i + 1));
}

void TformPromote::OpenURLinanewwindow1Click()
{
    // Ticks are ignored; nothing opens unless a row is selected.
    if (QTreeWidgetItem* item = SelectedRow(lvBack))
        OpenInDefaultBrowser(Trim(TMyListview::ItemText(item, ColUrl)));
}

void TformPromote::Opendomaininanewwindow1Click()
{
    if (QTreeWidgetItem* item = SelectedRow(lvBack))
        OpenInDefaultBrowser(Trim(TMyListview::ItemText(item, ColDomain)));
}
