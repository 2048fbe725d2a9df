// Maintain section, tab "Import Link Pages": every outside link of a web page
// with its anchor text and, fetched by the details workers, its description.
#include "uFormMaintain.h"

#include "uUrlRowIndex.h"

#include "myListView.h"
#include "uMaintainUi.h"

#include <QHBoxLayout>

using namespace maintain_ui;

namespace {
const int DescriptionColumn = 2;
}

void TformMaintain::BuildImportTab()
{
    QWidget* tab = tabImport;
    auto* layout =
        AddHeader(tab, "Import", "Import Links", "This tool enables you to import any links that are found on a webpage.");
    editImportUrl = Named(new QLineEdit("http://", tab), "editImportUrl");
    btnImport = Button(tab, "btnImport", "Import Links");
    btnCancelImport = Button(tab, "btnCancelImport", "Cancel");
    btnCancelImport->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(BuddyLabel(tab, "labelImportUrl", "Enter URL:", editImportUrl));
    row->addWidget(editImportUrl, 1);
    row->addWidget(btnImport);
    row->addWidget(btnCancelImport);
    layout->addLayout(row);

    lvImport = Named(new TMyListview(tab), "lvImport");
    lvImport->SetCheckBoxes(true);
    // A large page gives hundreds of thousands of rows; descriptions find
    // theirs without a walk.
    new TUrlRowIndex(lvImport, 0);
    const std::pair<const char*, int> columns[] = {
        {"Outgoing URL", 250},  {"Anchor Text", 150}, {"Description Text", 250}, {"Link Category", 100},
        {"Link Type", 80},      {"Reciprocal URL", 150}, {"Email Type", 80},
    };
    for (const auto& [caption, width] : columns)
        lvImport->AddColumn(caption, width);
    lvImport->Loaded();
    layout->addWidget(lvImport, 1);
    sbImportLinks = StatusBar(tab, "sbImportLinks");
    layout->addWidget(sbImportLinks);

    connect(btnImport, &QPushButton::clicked, this, [this] { Guarded([this] { btnImportClick(); }); });
    connect(btnCancelImport, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelImportClick(); }); });
}

void TformMaintain::btnImportClick()
{
    const std::string url = Trimmed(editImportUrl);
    if (url.empty() || url == "http://")
        return;
    if (WorkerSlots.AnyActive(ImportSlot, DetailsLast))
        return;  // the job's record and queue belong to its workers until they end
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->ImportQueue.clear();
        Jobs->ImportInfo.stop = false;
        Jobs->ImportInfo.url = url;
    }
    lvImport->clear();
    SetStatus(sbImportLinks, "Searching....");
    btnCancelImport->setEnabled(true);
    SetSectionBarEnabled(false);
    if (WorkerSlots.StartWorker(ImportSlot, Jobs->Channel,
                                [jobs = Jobs](TWorkerToken token) { ImportLinksThreadProc(jobs, token); })) {
        btnImport->setEnabled(false);
        return;
    }
    // No worker will ever post code 1 for this job: it ends here.
    FinishImportJob();
    if (!WorkerSlots.AnyActive(MaintainJobsFirst, MaintainJobsLast))
        SetSectionBarEnabled(true);
}

void TformMaintain::btnCancelImportClick()
{
    Jobs->ImportInfo.stop = true;
    btnCancelImport->setEnabled(false);
}

void TformMaintain::FinishImportJob()
{
    btnImport->setEnabled(true);
    btnCancelImport->setEnabled(false);
    SetStatus(sbImportLinks, "Ready.");
}

void TformMaintain::AddImportedLink(const TFoundRecord& found)
{
    lvImport->AddItem(found.url, {found.title, "", "", "", "", ""});
    lvImport->ScrollIntoViewLater(lvImport->ItemCount() - 1);
    {
        std::lock_guard<std::mutex> hold(Jobs->WorkerLock);
        Jobs->ImportQueue.push_back(found.url);
    }
    SetStatus(sbImportLinks, "New link found: " + found.url);
    StartJobWorkers(DetailsFirst, DetailsLast, LinkDetailsThreadProc);
}

void TformMaintain::SetImportedLinkDetails(const std::string& url, const std::string& description)
{
    // The first row of the URL in list order.
    const std::vector<QTreeWidgetItem*> rows = RowsOfUrl(lvImport, 0, url);
    if (!rows.empty())
        TMyListview::SetItemText(rows.front(), DescriptionColumn, description);
}
