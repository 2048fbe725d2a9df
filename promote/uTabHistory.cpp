// The tab "Submission History": the project's outgoing links by date, read
// anew each time the tab is shown.
#include "uFormPromote.h"

#include "myListView.h"
#include "uPromoteData.h"
#include "uApplication.h"
#include "uPromoteUi.h"

using namespace PromoteUi;

void TformPromote::BuildSubmissionHistoryTab()
{
    auto* layout = new QVBoxLayout(tabSubmissionHistory);
    lvHistory = Named(new TMyListview(tabSubmissionHistory), "lvHistory");
    lvHistory->AddColumn("Date", 90, DateSamples(ShortDateText));
    lvHistory->AddColumn("Domain", 200);
    lvHistory->AddColumn("URL", 350);
    lvHistory->Loaded();
    lvHistory->SetCheckBoxes(true);
    layout->addWidget(lvHistory);
    new FormUi::TOnShow(tabSubmissionHistory, [this] { Guarded([this] { tabSubmissionHistoryShow(); }); });
}

void TformPromote::tabSubmissionHistoryShow()
{
    lvHistory->clear();
    // Each row carries its link's ID, so it names its link after a sort too.
    for (const THistoryRow& row : LoadSubmissionHistory(Main ? Main->ProfileID : 0))
        lvHistory->AddItem(row.date, {row.domain, row.url}, row.linkId);
}
