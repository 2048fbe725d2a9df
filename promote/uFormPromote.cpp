#include "uFormPromote.h"

#include "FilterExpression.h"
#include "myListView.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uDatabase.h"
#include "uFindSubmitForms.h"
#include "uFormNewLink.h"
#include "uHTMLHelper.h"
#include "uHelper.h"
#include "uHttp.h"
#include "uMain.h"
#include "uPageRank.h"
#include "uProfileEditForm.h"
#include "uQtText.h"
#include "uStrings.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

TformPromote* formPromote = nullptr;

namespace {

// Columns of both result lists: the caption, then sub-items 0..4.
constexpr int ColDomain = 1;
constexpr int ColUrl = 2;
constexpr int ColPR = 4;
constexpr int ColDescription = 5;

const char* const UrlRowIndexName = "urlRowIndex";

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    return Named(new QPushButton(caption, parent), name);
}

QWidget* Tab(QTabWidget* pages, const char* name, const char* caption)
{
    auto* tab = Named(new QWidget(pages), name);
    pages->addTab(tab, caption);
    return tab;
}

// The header at the top of a tool tab: a title and one line of help.
void AddHeader(QVBoxLayout* layout, QWidget* parent, const char* prefix, const char* title, const char* hint)
{
    auto* titleLabel = Named(new QLabel(title, parent), (std::string(prefix) + "Title").c_str());
    titleLabel->setStyleSheet("font-weight: bold; font-size: 12pt;");
    auto* hintLabel = Named(new QLabel(hint, parent), (std::string(prefix) + "Hint").c_str());
    layout->addWidget(titleLabel);
    layout->addWidget(hintLabel);
}

TMyListview* ResultList(QWidget* parent, const char* name, const char* firstColumn, int firstWidth)
{
    auto* list = Named(new TMyListview(parent), name);
    list->AddColumn(firstColumn, firstWidth);
    list->AddColumn("Domain", 150);
    list->AddColumn("URL", 200);
    list->AddColumn("Page Title", 200);
    list->AddColumn("PR", 40);
    list->AddColumn("Description", 300);
    list->Loaded();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    new TUrlRowIndex(list, ColUrl);
    return list;
}

QProgressBar* ProgressBar(QWidget* parent, const char* name)
{
    auto* bar = Named(new QProgressBar(parent), name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->hide();
    return bar;
}

void StepIt(QProgressBar* bar)
{
    bar->setValue(bar->value() + 1);
}

void SetStatus(QStatusBar* bar, const std::string& text)
{
    bar->showMessage(Q(text));
}

void EnableSectionBar()
{
    if (Main && Main->panelLeft)
        Main->panelLeft->setEnabled(true);
}

}  // namespace

// ---- TUrlRowIndex -------------------------------------------------------------

TUrlRowIndex::TUrlRowIndex(TMyListview* list, int urlColumn) : QObject(list), list_(list), urlColumn_(urlColumn)
{
    setObjectName(UrlRowIndexName);
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (!parent.isValid())
            Add(first, last);
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid())
                    Remove(first, last);
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (!topLeft.parent().isValid() && topLeft.column() <= urlColumn_ && urlColumn_ <= bottomRight.column())
                    Rekey(topLeft.row(), bottomRight.row());
            });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rows_.clear();
        keyOf_.clear();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { Rebuild(); });
    // The list's model is freed after the list itself and clears its rows on
    // the way: nothing may reach the half-destroyed list then.
    connect(list, &QObject::destroyed, this, [this, model] { QObject::disconnect(model, nullptr, this, nullptr); });
    Rebuild();
}

TUrlRowIndex* TUrlRowIndex::Of(const TMyListview* list)
{
    return list ? list->findChild<TUrlRowIndex*>(UrlRowIndexName, Qt::FindDirectChildrenOnly) : nullptr;
}

const std::vector<QTreeWidgetItem*>& TUrlRowIndex::Rows(const std::string& key) const
{
    static const std::vector<QTreeWidgetItem*> none;
    auto it = rows_.find(key);
    return it == rows_.end() ? none : it->second;
}

void TUrlRowIndex::Add(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!item)
            continue;
        std::string key = UrlMatchKey(TMyListview::ItemText(item, urlColumn_));
        rows_[key].push_back(item);
        keyOf_[item] = std::move(key);
    }
}

void TUrlRowIndex::Forget(QTreeWidgetItem* item)
{
    auto at = keyOf_.find(item);
    if (at == keyOf_.end())
        return;
    auto rows = rows_.find(at->second);
    if (rows != rows_.end()) {
        auto& items = rows->second;
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
        if (items.empty())
            rows_.erase(rows);
    }
    keyOf_.erase(at);
}

void TUrlRowIndex::Remove(int first, int last)
{
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem* item = list_->topLevelItem(row))
            Forget(item);
}

void TUrlRowIndex::Rekey(int first, int last)
{
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem* item = list_->topLevelItem(row))
            Forget(item);
    Add(first, last);
}

void TUrlRowIndex::Rebuild()
{
    rows_.clear();
    keyOf_.clear();
    Add(0, list_->topLevelItemCount() - 1);
}

void UpdateLinkDetails(const std::string& url, const std::string& description, const std::string& pageRank,
                       TMyListview* list)
{
    const std::string key = UrlMatchKey(url);
    std::vector<QTreeWidgetItem*> rows;
    if (TUrlRowIndex* index = TUrlRowIndex::Of(list)) {
        rows = index->Rows(key);
    } else {
        for (int i = 0; i < list->ItemCount(); ++i)
            if (UrlMatchKey(TMyListview::ItemText(list->Item(i), ColUrl)) == key)
                rows.push_back(list->Item(i));
    }
    if (rows.empty())
        return;
    // Each change notice costs the view a search through its rows. With
    // uniform row heights a new text cannot move any row, so the notices are
    // left out and one repaint of the visible rows follows instead.
    const bool quiet = list->uniformRowHeights();
    {
        std::optional<QSignalBlocker> block;
        if (quiet)
            block.emplace(list->model());
        for (QTreeWidgetItem* item : rows) {
            TMyListview::SetItemText(item, ColPR, pageRank);
            TMyListview::SetItemText(item, ColDescription, description);
        }
    }
    if (quiet)
        list->viewport()->update();
}

// ---- TformPromote: layout ----------------------------------------------------

TformPromote::TformPromote(QWidget* parent) : QWidget(parent)
{
    formPromote = this;
    setObjectName("formPromote");
    setWindowTitle("Promote");
    resize(780, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pagePromote = Named(new QTabWidget(this), "pagePromote");
    layout->addWidget(pagePromote);

    tabDirectory = Tab(pagePromote, "tabDirectory", "Directory Submission");
    tabFindWebsites = Tab(pagePromote, "tabFindWebsites", "Find Websites With Link Submission Forms");
    tabFindWhoLinks = Tab(pagePromote, "tabFindWhoLinks", "Find Who Links To Your Competitors");
    tabCreateEmail = Tab(pagePromote, "tabCreateEmail", "Create Email Campaigns");

    auto* websites = new QVBoxLayout(tabFindWebsites);
    pageFindWebsites = Named(new QTabWidget(tabFindWebsites), "pageFindWebsites");
    websites->addWidget(pageFindWebsites);
    tabFindForms = Tab(pageFindWebsites, "tabFindForms", "Find Link Submission Forms");
    tabSubmissionForm = Tab(pageFindWebsites, "tabSubmissionForm", "Submission Form Entry");
    tabSubmissionHistory = Tab(pageFindWebsites, "tabSubmissionHistory", "Submission History");

    BuildSubmissionFormTab();

    BuildDirectoryTab();
    BuildFindFormsTab();
    BuildFindWhoLinksTab();
    pagePromote->setCurrentIndex(0);

    FormCreate();
}

void TformPromote::BuildDirectoryTab()
{
    auto* layout = new QVBoxLayout(tabDirectory);
    // Kept loaded and out of sight; nothing reads its page.
    inviPanel = Named(new QWidget(tabDirectory), "inviPanel");
    inviPanel->setFixedSize(1, 1);
    auto* inner = new QVBoxLayout(inviPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    inviWeb = Named(new TWebBrowser(inviPanel), "inviWeb");
    inner->addWidget(inviWeb);
    inviPanel->hide();
    layout->addWidget(inviPanel);
    layout->addStretch();
}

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
    rbSearchGoogle->setChecked(true);
    criteria->addWidget(rbSearchGoogle, 0, 0);
    criteria->addWidget(rbSearchYahoo, 1, 0);
    criteria->addWidget(rbSearchMSN, 2, 0);

    criteria->addWidget(Named(new QLabel("Number Of Results:", gbSearchCriteria), "labelNumber"), 0, 1);
    auto* number = new QHBoxLayout;
    editNumber = Named(new QLineEdit("100", gbSearchCriteria), "editNumber");
    editNumber->setMaximumWidth(80);
    udNumber = Named(new TUpDown(editNumber, 0, 10000, 100, gbSearchCriteria), "udNumber");
    number->addWidget(editNumber);
    number->addWidget(udNumber);
    number->addStretch();
    criteria->addLayout(number, 0, 2);
    cbGetAllResults = Named(new QCheckBox("Get All Results", gbSearchCriteria), "cbGetAllResults");
    criteria->addWidget(cbGetAllResults, 1, 2);

    criteria->addWidget(Named(new QLabel("Select Search Type:", gbSearchCriteria), "labelSearchType"), 0, 3);
    cbSearchType = Named(new QComboBox(gbSearchCriteria), "cbSearchType");
    cbSearchType->setEditable(true);
    cbSearchType->setEditText("allintitle:add-url");
    criteria->addWidget(cbSearchType, 0, 4);
    criteria->addWidget(Named(new QLabel("Enter Search Term:", gbSearchCriteria), "labelSearchTerm"), 1, 3);
    editSearchTerm = Named(new QLineEdit(gbSearchCriteria), "editSearchTerm");
    criteria->addWidget(editSearchTerm, 1, 4);

    btnSearch = Button(gbSearchCriteria, "btnSearch", "Search");
    btnCancelSearch = Button(gbSearchCriteria, "btnCancelSearch", "Cancel");
    btnCancelSearch->setEnabled(false);
    criteria->addWidget(btnSearch, 0, 5);
    criteria->addWidget(btnCancelSearch, 1, 5);
    layout->addWidget(gbSearchCriteria);

    lvLinks = ResultList(tab, "lvLinks", "Status", 90);
    layout->addWidget(lvLinks, 1);
    pmLinks = Named(new QMenu(lvLinks), "pmLinks");
    OpenDomain1 = Named(pmLinks->addAction("Open Domain"), "OpenDomain1");
    OpenURL1 = Named(pmLinks->addAction("Open URL"), "OpenURL1");
    UpdateURLDetails1 = Named(pmLinks->addAction("Update URL Details"), "UpdateURLDetails1");

    pbSubmitForms = ProgressBar(tab, "pbSubmitForms");
    layout->addWidget(pbSubmitForms);
    sbSubmitForms = Named(new QStatusBar(tab), "sbSubmitForms");
    sbSubmitForms->setSizeGripEnabled(false);
    layout->addWidget(sbSubmitForms);

    connect(btnAddURL, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddURLClick(); }); });
    connect(rbSearchGoogle, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchGoogleClick(); }); });
    connect(rbSearchYahoo, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchYahooClick(); }); });
    connect(rbSearchMSN, &QRadioButton::clicked, this, [this] { Guarded([this] { rbSearchMSNClick(); }); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnSearchClick(); }); });
    connect(btnCancelSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelSearchClick(); }); });
    connect(lvLinks, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmLinks->popup(lvLinks->viewport()->mapToGlobal(at)); });
    connect(OpenDomain1, &QAction::triggered, this, [this] { Guarded([this] { OpenDomain1Click(); }); });
    connect(OpenURL1, &QAction::triggered, this, [this] { Guarded([this] { OpenURL1Click(); }); });
    connect(UpdateURLDetails1, &QAction::triggered, this, [this] { Guarded([this] { UpdateURLDetails1Click(); }); });
    tabFindForms->installEventFilter(this);
}

void TformPromote::BuildFindWhoLinksTab()
{
    QWidget* tab = tabFindWhoLinks;
    auto* layout = new QVBoxLayout(tab);
    AddHeader(layout, tab, "labelFindWhoLinks", "View Competitors Backlinks",
              "Use this tool to find out which sites are linking to your competitors websites.");

    auto* criteria = Named(new QGroupBox("Search Criteria", tab), "gbBackSearch");
    auto* buttons = new QHBoxLayout(criteria);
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
    layout->addWidget(criteria);

    lvBack = ResultList(tab, "lvBack", "#", 40);
    lvBack->SetCheckBoxes(true);
    layout->addWidget(lvBack, 1);
    pmBacklinks = Named(new QMenu(lvBack), "pmBacklinks");
    connect(lvBack, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!pmBacklinks->isEmpty())
            pmBacklinks->popup(lvBack->viewport()->mapToGlobal(at));
    });

    pbBackLinks = ProgressBar(tab, "pbBackLinks");
    layout->addWidget(pbBackLinks);
    sbBackLinks = Named(new QStatusBar(tab), "sbBackLinks");
    sbBackLinks->setSizeGripEnabled(false);
    layout->addWidget(sbBackLinks);
}

// ---- life cycle ----------------------------------------------------------------

void TformPromote::FormCreate()
{
    Jobs = std::make_shared<TPromoteJobs>(this);
    // No outside page: the program may run without a network.
    NavigateBrowser("about:blank", inviWeb);
}

TformPromote::~TformPromote()
{
    // Nothing may reach this object once its destruction has begun.
    if (Jobs) {
        Jobs->Channel->Detach();
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->FormsSearchInfo.stop = true;
        Jobs->BacklinksSearchInfo.stop = true;
    }
    if (formPromote == this)
        formPromote = nullptr;
}

bool TformPromote::FormCloseQuery()
{
    SetStatus(sbSubmitForms, "Closing threads.......");
    SetStatus(sbBackLinks, "Closing threads.......");
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->FormsSearchInfo.stop = true;
        Jobs->BacklinksSearchInfo.stop = true;
    }
    WaitForWorkers(WorkerSlots);
    return true;
}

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

bool TformPromote::event(QEvent* event)
{
    if (event->type() == TWorkerEvent::EventType()) {
        auto* message = static_cast<TWorkerEvent*>(event);
        WMWorkerMessage(message->Code(), message->Token(), message->Record());
        return true;
    }
    return QWidget::event(event);
}

bool TformPromote::eventFilter(QObject* watched, QEvent* event)
{
    // A restore from minimised shows the tab again without the user showing it.
    if (watched == tabFindForms && event->type() == QEvent::Show && !event->spontaneous())
        Guarded([this] { tabFindFormsShow(); });
    return QWidget::eventFilter(watched, event);
}

// ---- worker results ----------------------------------------------------------------

void TformPromote::WMWorkerMessage(int code, TWorkerToken token, TWorkerRecord* record)
{
    if (code < wcThreadDone || code > wcBacklinkDetails)
        return;
    if (code == wcThreadDone) {
        const int slot = WorkerSlots.EndWorker(token);
        if (slot < 0)
            return;
        if (slot == FormsSearchSlot) {
            pbSubmitForms->hide();
            if (lvLinks->ItemCount() > 0)
                ScrollIntoViewLater(lvLinks, 0);
        }
        if (slot == BacklinksSearchSlot) {
            pbBackLinks->hide();
            if (lvBack->ItemCount() > 0)
                ScrollIntoViewLater(lvBack, 0);
        }
        // Details workers that found their queue empty stay counted until
        // their code 1 is handled; URLs queued in between would wait forever.
        StartDetailsForQueued(Jobs->FormsSearchInfo, Jobs->FormsQueue, FormsDetailsFirst, FormsDetailsLast,
                              FormsDetailsThreadProc);
        StartDetailsForQueued(Jobs->BacklinksSearchInfo, Jobs->BacklinksQueue, BacklinksDetailsFirst,
                              BacklinksDetailsLast, BacklinksDetailsThreadProc);
        if (!WorkerSlots.AnyActive(FormsSearchSlot, FormsDetailsLast))
            FinishFormsGroup();
        if (!WorkerSlots.AnyActive(BacklinksSearchSlot, BacklinksDetailsLast))
            FinishBacklinksGroup();
        return;
    }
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
            UpdateLinkDetails(details->str2, details->str3, details->str1, lvLinks);
        }
        break;
    case wcBacklinkFound:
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

void TformPromote::AddFoundLink(TMyListview* list, QProgressBar* bar, QStatusBar* status, const std::string& caption,
                                const TFoundRecord& found, std::deque<std::string>& queue, int firstSlot,
                                int lastSlot, TPromoteWorkerProc details)
{
    list->AddItem(caption, {found.site, found.url, found.title, "", ""});
    ScrollIntoViewLater(list, list->ItemCount() - 1);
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

void TformPromote::FinishFormsGroup()
{
    btnSearch->setEnabled(true);
    pbSubmitForms->setValue(pbSubmitForms->maximum());
    btnCancelSearch->setEnabled(false);
    EnableSectionBar();
    SetStatus(sbSubmitForms, "Done.");
}

void TformPromote::FinishBacklinksGroup()
{
    btnBackSearch->setEnabled(true);
    pbBackLinks->setValue(pbBackLinks->maximum());
    btnCancelBSearch->setEnabled(false);
    btnDelSelected->setEnabled(true);
    btnExportResults->setEnabled(true);
    EnableSectionBar();
    SetStatus(sbBackLinks, "Done.");
}

void TformPromote::ScrollIntoViewLater(TMyListview* list, int row)
{
    const QPersistentModelIndex target(list->model()->index(row, 0));
    if (list == lvLinks)
        linksScrollTarget_ = target;
    else
        backScrollTarget_ = target;
    if (scrollQueued_)
        return;
    scrollQueued_ = true;
    // Queued behind the results already posted, so a burst scrolls once.
    QMetaObject::invokeMethod(this, [this] { ScrollPending(); }, Qt::QueuedConnection);
}

void TformPromote::ScrollPending()
{
    scrollQueued_ = false;
    if (linksScrollTarget_.isValid())
        lvLinks->scrollTo(linksScrollTarget_);
    if (backScrollTarget_.isValid())
        lvBack->scrollTo(backScrollTarget_);
    linksScrollTarget_ = QPersistentModelIndex();
    backScrollTarget_ = QPersistentModelIndex();
}

// ---- "Find Link Submission Forms" -------------------------------------------------

void TformPromote::LoadSearchTypes(const std::string& engine)
{
    cbSearchType->clear();
    cbSearchType->clearEditText();
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "engines");
    t.ApplyFilter("engine_name = " + QuotedFilterValue(engine) + " AND engine_setting = 'search_option'");
    for (t.First(); !t.Eof(); t.Next())
        cbSearchType->addItem(Q(t.FieldByName("engine_value").AsString()));
    if (cbSearchType->count() > 0)
        cbSearchType->setCurrentIndex(0);
    t.Close();
}

std::string TformPromote::SelectedEngine() const
{
    if (rbSearchYahoo->isChecked())
        return "yahoo";
    if (rbSearchMSN->isChecked())
        return "msn";
    return "google";
}

void TformPromote::tabFindFormsShow()
{
    LoadSearchTypes(SelectedEngine());
}

void TformPromote::rbSearchGoogleClick()
{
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
        HandleException(e);
    }
}

void TformPromote::StartFormsSearch()
{
    if (WorkerSlots.AnyActive(FormsSearchSlot, FormsDetailsLast))
        return;  // the job's record and queue belong to its workers until they end
    int count = StrToInt(S(editNumber->text()));
    if (cbGetAllResults->isChecked())
        count = AllResultsCount;
    const std::string engine = SelectedEngine();
    const std::string urlTemplate = GetFormsSearchUrl(engine);

    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->FormsQueue.clear();
    }
    lvLinks->clear();
    SetStatus(sbSubmitForms, "Searching....");
    gbSearchCriteria->setEnabled(false);
    btnCancelSearch->setEnabled(true);
    if (Main && Main->panelLeft)
        Main->panelLeft->setEnabled(false);
    // A range of 0..0 would turn the bar into a busy indicator.
    pbSubmitForms->setRange(0, std::max(count, 1));
    pbSubmitForms->setValue(0);
    pbSubmitForms->show();
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        TSubmitInfo& job = Jobs->FormsSearchInfo;
        job.count = count;
        job.target = Trim(S(editSearchTerm->text()));
        job.search_type = Trim(S(cbSearchType->currentText()));
        job.url = urlTemplate;
        job.stop = false;
    }
    const TPromoteWorkerProc search = engine == "yahoo" ? FormsSearchYahooThreadProc
                                      : engine == "msn" ? FormsSearchMSNThreadProc
                                                        : FormsSearchGoogleThreadProc;
    const bool started = WorkerSlots.StartWorker(FormsSearchSlot, Jobs->Channel,
                                                 [jobs = Jobs, search](TWorkerToken token) { search(jobs, token); });
    if (started)
        btnSearch->setEnabled(false);
    gbSearchCriteria->setEnabled(true);
    if (!started) {
        // No worker will ever post code 1 for this job: finish it here.
        pbSubmitForms->hide();
        FinishFormsGroup();
    }
}

void TformPromote::btnCancelSearchClick()
{
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->FormsSearchInfo.stop = true;
    }
    btnCancelSearch->setEnabled(false);
}

void TformPromote::btnAddURLClick()
{
    const std::string url = Trim(S(editAddURL->text()));
    if (url.empty() || url == "http://")
        return;
    lvLinks->AddItem("Not Submitted", {GetSiteRoot(url), url, "", "", ""});
    NavigateBrowser(url, web);
}

QTreeWidgetItem* TformPromote::SelectedLink() const
{
    if (lvLinks->ItemCount() == 0)
        return nullptr;
    QTreeWidgetItem* item = lvLinks->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

void TformPromote::OpenDomain1Click()
{
    QTreeWidgetItem* item = SelectedLink();
    if (!item)
        return;
    CurrentSite = TMyListview::ItemText(item, ColDomain);
    NavigateBrowser(CurrentSite, web);
}

void TformPromote::OpenURL1Click()
{
    QTreeWidgetItem* item = SelectedLink();
    if (!item)
        return;
    CurrentSite = TMyListview::ItemText(item, ColDomain);
    NavigateBrowser(TMyListview::ItemText(item, ColUrl), web);
}

void TformPromote::UpdateURLDetails1Click()
{
    QTreeWidgetItem* item = SelectedLink();
    if (!item)
        return;
    const std::string url = Trim(TMyListview::ItemText(item, ColUrl));
    const std::string description = GetMetaDescription(HttpGet(url));
    const std::string pageRank = GetPageRank(url);
    UpdateLinkDetails(url, description, pageRank, lvLinks);
}

// ---- "Submission Form Entry" --------------------------------------------

void TformPromote::BuildSubmissionFormTab()
{
    auto* layout = new QVBoxLayout(tabSubmissionForm);
    labelSubmitInfoLarge = Named(new QLabel("Autofill Link Submission Forms", tabSubmissionForm), "labelSubmitInfoLarge");
    labelSubmitInfoLarge->setStyleSheet("font-weight: bold; font-size: 12pt;");
    labelSubmitInfoSmall = Named(new QLabel("Use this tool to quickly enter your link details to the link submission "
                                            "form. You can also quickly create an outgoing link.",
                                            tabSubmissionForm),
                                 "labelSubmitInfoSmall");
    layout->addWidget(labelSubmitInfoLarge);
    layout->addWidget(labelSubmitInfoSmall);

    auto* buttons = new QHBoxLayout;
    btnEditAutoValues = Named(new QPushButton("Edit Auto Complete Values", tabSubmissionForm), "btnEditAutoValues");
    btnCreateOutgoing = Named(new QPushButton("Create Outgoing Link", tabSubmissionForm), "btnCreateOutgoing");
    btnAutoComplete = Named(new QPushButton("Auto Complete", tabSubmissionForm), "btnAutoComplete");
    buttons->addWidget(btnEditAutoValues);
    buttons->addWidget(btnCreateOutgoing);
    buttons->addStretch();
    buttons->addWidget(btnAutoComplete);
    layout->addLayout(buttons);

    web = Named(new TWebBrowser(tabSubmissionForm), "web");
    layout->addWidget(web, 1);
    sbSubmission = Named(new QStatusBar(tabSubmissionForm), "sbSubmission");
    sbSubmission->setSizeGripEnabled(false);
    layout->addWidget(sbSubmission);

    connect(btnEditAutoValues, &QPushButton::clicked, this, [this] { Guarded([this] { btnEditAutoValuesClick(); }); });
    connect(btnCreateOutgoing, &QPushButton::clicked, this, [this] { Guarded([this] { btnCreateOutgoingClick(); }); });
    connect(btnAutoComplete, &QPushButton::clicked, this, [this] { Guarded([this] { btnAutoCompleteClick(); }); });
    connect(web, &TWebBrowser::StatusTextChange, this, [this](const QString& text) { webStatusTextChange(text); });
}

void TformPromote::btnAutoCompleteClick()
{
    AutoCompleteForms(web, Main ? Main->ProfileID : 0);
}

void TformPromote::btnEditAutoValuesClick()
{
    if (!formProfile)
        return;
    formProfile->LoadProfile();
    formProfile->exec();
}

void TformPromote::btnCreateOutgoingClick()
{
    std::string site = Trim(CurrentSite);
    if (!site.empty())
        CreateOutgoingLink(site);
}

void TformPromote::CreateOutgoingLink(const std::string& url)
{
    if (!formNewLink)
        return;
    ClearNewLinkForm(formNewLink);
    formNewLink->editOutgoing->setText(Q(url));
    formNewLink->exec();
}

void TformPromote::webStatusTextChange(const QString& text)
{
    sbSubmission->showMessage(text);
}

std::string TformPromote::LookupFormTag(const std::string& fieldName)
{
    return ::LookupFormTag(fieldName);
}

std::string TformPromote::GetProfileValue(int profileId, const std::string& column)
{
    return ::GetProfileValue(profileId, column);
}
