// The tab "Find Link Submission Forms": manual entry, the forms search and
// the pop-up menu of its result list.
#include "uFormPromote.h"

#include "FilterExpression.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uDatabase.h"
#include "uFindSubmitForms.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uPageRank.h"
#include "uPromoteUi.h"
#include "uStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include <exception>

using namespace PromoteUi;

// Widgets are added top to bottom: the manual entry row, the search criteria grid, the result list
// with its pop-up menu, then the progress and status bars. After that each signal is connected,
// and every handler except the menu pop-up runs inside Guarded.
void TformPromote::BuildFindFormsTab()
{
    QWidget* tab = tabFindForms;
    auto* layout = new QVBoxLayout(tab);
    AddHeader(layout, tab, "labelFindForms", "Find Link Submission Pages",
              "Use this tool to search the Internet for websites with link submission forms.");

    gbManualEntry = Named(new QGroupBox("Manual Entry", tab), "gbManualEntry");
    auto* manual = new QHBoxLayout(gbManualEntry);
    manual->addWidget(Named(new QLabel("Add URL:", gbManualEntry), "labelAddURL"));
    editAddURL = Named(new QLineEdit("http://", gbManualEntry), "editAddURL");
    manual->addWidget(editAddURL, 1);
    btnAddURL = Button(gbManualEntry, "btnAddURL", "Add");
    manual->addWidget(btnAddURL);
    layout->addWidget(gbManualEntry);

    gbSearchCriteria = Named(new QGroupBox("Search Criteria", tab), "gbSearchCriteria");
    auto* criteria = new QGridLayout(gbSearchCriteria);
    rbSearchGoogle = Named(new QRadioButton("Search Google", gbSearchCriteria), "rbSearchGoogle");
    rbSearchYahoo = Named(new QRadioButton("Search Yahoo!", gbSearchCriteria), "rbSearchYahoo");
    rbSearchMSN = Named(new QRadioButton("Search MSN", gbSearchCriteria), "rbSearchMSN");
    // Google is checked from the start, and SelectedEngine also falls back to Google when no other
    // button is checked.
    rbSearchGoogle->setChecked(true);
    criteria->addWidget(rbSearchGoogle, 0, 0);
    criteria->addWidget(rbSearchYahoo, 1, 0);
    criteria->addWidget(rbSearchMSN, 2, 0);

    // The grid has column 0 for the engines, columns 1 and 2 for the result count, columns 3 and 4
    // for the search type and term, and column 5 for the two buttons.
    criteria->addWidget(Named(new QLabel("Number Of Results:", gbSearchCriteria), "labelNumber"), 0, 1);
    auto* number = new QHBoxLayout;
    editNumber = Named(new QLineEdit("100", gbSearchCriteria), "editNumber");
    editNumber->setMaximumWidth(80);
    // StartFormsSearch reads the count from editNumber's text, never from udNumber itself.
    udNumber = Named(new TUpDown(editNumber, 0, 10000, 100, gbSearchCriteria), "udNumber");
    number->addWidget(editNumber);
    number->addWidget(udNumber);
    number->addStretch();
    criteria->addLayout(number, 0, 2);
    // When this is checked, StartFormsSearch replaces the typed count with AllResultsCount, for
    // both the job and the progress bar.
    cbGetAllResults = Named(new QCheckBox("Get All Results", gbSearchCriteria), "cbGetAllResults");
    criteria->addWidget(cbGetAllResults, 1, 2);

    criteria->addWidget(Named(new QLabel("Select Search Type:", gbSearchCriteria), "labelSearchType"), 0, 3);
    cbSearchType = Named(new QComboBox(gbSearchCriteria), "cbSearchType");
    cbSearchType->setEditable(true);
    // This default stays only until the tab is first shown, because tabFindFormsShow calls
    // LoadSearchTypes, which clears the edit text and then selects the first stored option if
    // there is one.
    cbSearchType->setEditText("allintitle:add-url");
    criteria->addWidget(cbSearchType, 0, 4);
    criteria->addWidget(Named(new QLabel("Enter Search Term:", gbSearchCriteria), "labelSearchTerm"), 1, 3);
    editSearchTerm = Named(new QLineEdit(gbSearchCriteria), "editSearchTerm");
    criteria->addWidget(editSearchTerm, 1, 4);

    btnSearch = Button(gbSearchCriteria, "btnSearch", "Search");
    btnCancelSearch = Button(gbSearchCriteria, "btnCancelSearch", "Cancel");
    // Cancel is enabled only by StartFormsSearch, and btnCancelSearchClick disables it again after
    // a single use.
    btnCancelSearch->setEnabled(false);
    criteria->addWidget(btnSearch, 0, 5);
    criteria->addWidget(btnCancelSearch, 1, 5);
    layout->addWidget(gbSearchCriteria);

    // The Status column's sample text matches the status that btnAddURLClick gives its rows.
    lvLinks = ResultList(tab, "lvLinks", {"Status", 90, {"Not Submitted"}});
    layout->addWidget(lvLinks, 1);
    pmLinks = Named(new QMenu(lvLinks), "pmLinks");
    OpenDomain1 = Named(pmLinks->addAction("Open Domain"), "OpenDomain1");
    OpenURL1 = Named(pmLinks->addAction("Open URL"), "OpenURL1");
    UpdateURLDetails1 = Named(pmLinks->addAction("Update URL Details"), "UpdateURLDetails1");

    pbSubmitForms = ProgressBar(tab, "pbSubmitForms");
    layout->addWidget(pbSubmitForms);
    sbSubmitForms = StatusBar(tab, "sbSubmitForms");
    layout->addWidget(sbSubmitForms);

    connect(btnAddURL, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddURLClick(); }); });
    connect(rbSearchGoogle, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchGoogleClick(); }); });
    connect(rbSearchYahoo, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchYahooClick(); }); });
    connect(rbSearchMSN, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchMSNClick(); }); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnSearchClick(); }); });
    connect(btnCancelSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelSearchClick(); }); });
    // The request gives the position in viewport coordinates, so it is mapped from the viewport
    // rather than from lvLinks itself.
    connect(lvLinks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmLinks->popup(lvLinks->viewport()->mapToGlobal(at)); });
    connect(OpenDomain1, &QAction::triggered, this, [this] { Guarded([this] { OpenDomain1Click(); }); });
    connect(OpenURL1, &QAction::triggered, this, [this] { Guarded([this] { OpenURL1Click(); }); });
    connect(UpdateURLDetails1, &QAction::triggered, this, [this] { Guarded([this] { UpdateURLDetails1Click(); }); });
    // The search types are reloaded every time the tab is shown, not only once.
    new FormUi::TOnShow(tabFindForms, [this] { Guarded([this] { tabFindFormsShow(); }); });
}

// ---- "Find Link Submission Forms" -------------------------------------------------

void TformPromote::LoadSearchTypes(const std::string& engine)
{
    cbSearchType->clear();
    // clear() removes the items but not the typed text of an editable combo. Without
    // clearEditText, the previous engine's text would remain when the new engine has no stored
    // options.
    cbSearchType->clearEditText();
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "engines");
    // Each engines row for this engine whose setting is search_option adds its engine_value as one
    // item, in the order the cursor returns them.
    t.ApplyFilter("engine_name = " + QuotedFilterValue(engine) + " AND engine_setting = 'search_option'");
    for (t.First(); !t.Eof(); t.Next())
        cbSearchType->addItem(Q(t.FieldByName("engine_value").AsString()));
    // With no matching rows, the combo stays empty and StartFormsSearch sends an empty
    // search_type.
    if (cbSearchType->count() > 0)
        cbSearchType->setCurrentIndex(0);
    t.Close();
}

std::string TformPromote::SelectedEngine() const
{
    // Yahoo is tested before MSN, and any other state gives "google".
    if (rbSearchYahoo->isChecked())
        return "yahoo";
    if (rbSearchMSN->isChecked())
        return "msn";
    return "google";
}

void TformPromote::tabFindFormsShow()
{
    // Showing the tab again keeps the chosen engine but reloads its list, which discards any typed
    // search type.
    LoadSearchTypes(SelectedEngine());
}

void TformPromote::rbSearchGoogleClick()
{
    // clicked fires only on user clicks, so the initial setChecked(true) loads nothing;
    // tabFindFormsShow covers that case.
    LoadSearchTypes("google");
}

void TformPromote::rbSearchYahooClick()
{
    LoadSearchTypes("yahoo");
}

void TformPromote::rbSearchMSNClick()
{
    LoadSearchTypes("msn");
}

void TformPromote::btnSearchClick()
{
    // A failure here must leave the section usable, not locked with nothing
    // running: everything that can fail happens before any state changes.
    try {
        StartFormsSearch();
    } catch (const std::exception& e) {
        // The error is reported through HandleException and the click handler returns normally.
        HandleException(e);
    }
}

void TformPromote::StartFormsSearch()
{
    // If the search worker or any details worker in the slot range from FormsSearchSlot to
    // FormsDetailsLast is still active, the click does nothing.
    if (WorkerSlots.AnyActive(FormsSearchSlot, FormsDetailsLast))
        return;  // the job's record and queue belong to its workers until they end
    // StrToInt and GetFormsSearchUrl run before any state changes. Anything they throw leaves the
    // list and the controls as they were.
    int count = StrToInt(S(editNumber->text()));
    if (cbGetAllResults->isChecked())
        count = AllResultsCount;
    const std::string engine = SelectedEngine();
    const std::string urlTemplate = GetFormsSearchUrl(engine);

    {
        // The queue is shared with workers, so it is cleared only under WorkerLock.
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->FormsQueue.clear();
    }
    lvLinks->clear();
    SetStatus(sbSubmitForms, "Searching....");
    gbSearchCriteria->setEnabled(false);
    btnCancelSearch->setEnabled(true);
    SetSectionBarEnabled(false);
    // The progress range is the chosen count, for example 100 from the default text.
    StartProgress(pbSubmitForms, count);
    {
        // The job fields are written under the same lock the workers use. Resetting stop keeps an
        // earlier Cancel from ending the new search.
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        TSubmitInfo& job = Jobs->FormsSearchInfo;
        job.count = count;
        job.target = Trim(S(editSearchTerm->text()));
        job.search_type = Trim(S(cbSearchType->currentText()));
        job.url = urlTemplate;
        job.stop = false;
    }
    // Any engine other than "yahoo" or "msn" runs the Google worker.
    const TPromoteWorkerProc search = engine == "yahoo" ? FormsSearchYahooThreadProc
                                      : engine == "msn" ? FormsSearchMSNThreadProc
                                                        : FormsSearchGoogleThreadProc;
    // The worker captures Jobs by value and not this, so it never reaches the form.
    const bool started = WorkerSlots.StartWorker(FormsSearchSlot, Jobs->Channel,
                                                 [jobs = Jobs, search](TWorkerToken token) { search(jobs, token); });
    // Search stays disabled while the worker runs; this function never re-enables it.
    if (started)
        btnSearch->setEnabled(false);
    // The criteria are disabled only while StartWorker is being called, whether or not it
    // succeeds.
    gbSearchCriteria->setEnabled(true);
    if (!started) {
        // No worker will ever post code 1 for this job: finish it here.
        pbSubmitForms->hide();
        // FinishFormsGroup does the same end-of-job work a finished worker would set off.
        FinishFormsGroup();
    }
}

void TformPromote::btnCancelSearchClick()
{
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        // This only raises the flag. Nothing here waits for the worker to end.
        Jobs->FormsSearchInfo.stop = true;
    }
    btnCancelSearch->setEnabled(false);
}

void TformPromote::btnAddURLClick()
{
    const std::string url = Trim(S(editAddURL->text()));
    if (url.empty() || url == "http://")
        return;
    // The row is added without a duplicate check. Its domain comes from GetSiteRoot, and its last
    // three columns start empty.
    lvLinks->AddItem("Not Submitted", {GetSiteRoot(url), url, "", "", ""});
    // The URL also opens in the Submission Form tab's browser.
    NavigateBrowser(url, web);
}

void TformPromote::OpenDomain1Click()
{
    QTreeWidgetItem* item = SelectedRow(lvLinks);
    // SelectedRow gives null when no row is selected.
    if (!item)
        return;
    // CurrentSite is what btnCreateOutgoingClick uses later.
    CurrentSite = TMyListview::ItemText(item, ColDomain);
    NavigateBrowser(CurrentSite, web);
}

void TformPromote::OpenURL1Click()
{
    QTreeWidgetItem* item = SelectedRow(lvLinks);
    if (!item)
        return;
    CurrentSite = TMyListview::ItemText(item, ColDomain);
    // CurrentSite still gets the domain, while the browser opens the full URL.
    NavigateBrowser(TMyListview::ItemText(item, ColUrl), web);
}

void TformPromote::UpdateURLDetails1Click()
{
    QTreeWidgetItem* item = SelectedRow(lvLinks);
    if (!item)
        return;
    const std::string url = Trim(TMyListview::ItemText(item, ColUrl));
    // The fetch and the page rank run inside the menu handler, so the window waits for both to
    // return.
    const std::string description = GetMetaDescription(HttpGet(url));
    const std::string pageRank = GetPageRank(url);
    UpdateLinkDetails(url, description, pageRank, lvLinks);
}
