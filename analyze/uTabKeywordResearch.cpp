/*
 * Builds the keyword-research tab and runs its two stages: a blocking request for suggestions,
 * then competition counts fetched by workers in slots AnaCompetitionFirst to AnaCompetitionLast.
 * The search handler fills the list, and under WorkerLock fills the shared KeywordQueue, both from
 * the same suggestion lines, so each queued keyword has a row. Counts come back through
 * CompetitionResult and are matched to rows by phrase. FinishCompetition restores the controls,
 * and it also runs directly when no worker starts. The context menu edits check marks and rows,
 * and exports the checked rows as CSV or HTML.
 */
#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uApplication.h"
#include "uCompetitionWorker.h"
#include "uDialogs.h"
#include "uFormCaptcha.h"
#include "uMain.h"
#include "uStrings.h"
#include "uTextFile.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace AnalyzeUi;

TformAnalyze& TTabKeywordResearch::Form()
{
    return static_cast<TformAnalyze&>(*this);
}

void TTabKeywordResearch::BuildKeywordResearchTab(QWidget* tab)
{
    TformAnalyze* form = &Form();
    QVBoxLayout* layout = AddHeader(tab, "KeywordResearch", "Wordtracker Keyword Research",
                                    "Use this tool to research the number of searches that are being performed and "
                                    "find alternative keywords.");

    gbKeywordResearchSearch = Named(new QGroupBox("Search Criteria", tab), "gbKeywordResearchSearch");
    auto* criteria = new QHBoxLayout(gbKeywordResearchSearch);
    criteria->addWidget(Named(new QLabel("Enter search term:", gbKeywordResearchSearch), "labelKeyword"));
    editKeyword = Named(new QLineEdit(gbKeywordResearchSearch), "editKeyword");
    criteria->addWidget(editKeyword, 1);
    btnKeywordSearch = Button(gbKeywordResearchSearch, "btnKeywordSearch", "Search");
    btnCancelOverture = Button(gbKeywordResearchSearch, "btnCancelOverture", "Cancel", false);
    criteria->addWidget(btnKeywordSearch);
    criteria->addWidget(btnCancelOverture);
    layout->addWidget(gbKeywordResearchSearch);

    lvKeywords = ReportList(tab, "lvKeywords",
                            {{"Keyword", 250},
                             {"Searches", -90, {"99999999"}},
                             {"Competing Websites", -130, {"9999999999"}}},
                            true);
    layout->addWidget(lvKeywords, 1);
    sbWords = StatusBar(tab, "sbWords");
    layout->addWidget(sbWords);

    // The menu is parented to the list, so Qt deletes it together with the list.
    pmOverture = Named(new QMenu(lvKeywords), "pmOverture");
    CheckAll1 = Named(pmOverture->addAction("Check All"), "CheckAll1");
    UncheckAll1 = Named(pmOverture->addAction("Uncheck All"), "UncheckAll1");
    pmOverture->addSeparator();
    DeleteCheckedWords1 = Named(pmOverture->addAction("Delete Checked Words"), "DeleteCheckedWords1");
    Deletecurrentword1 = Named(pmOverture->addAction("Delete Current Word"), "Deletecurrentword1");
    pmOverture->addSeparator();
    ExporttoCSVfile1 = Named(pmOverture->addAction("Export to .CSV file"), "ExporttoCSVfile1");
    ExporttoHTMLfile1 = Named(pmOverture->addAction("Export to .HTML file"), "ExporttoHTMLfile1");
    lvKeywords->setContextMenuPolicy(Qt::CustomContextMenu);
    // The request position is in viewport coordinates, hence the mapping through the viewport
    // rather than the list itself.
    QObject::connect(lvKeywords, &QWidget::customContextMenuRequested, form, [this](const QPoint& at) {
        pmOverture->popup(lvKeywords->viewport()->mapToGlobal(at));
    });

    // One client per tab build, so its cookies persist across every search made from this tab.
    IdHTTPKD = std::make_unique<TKeywordHttpClient>();

    // Generic helpers that wrap each button click and menu action in Guarded the same way. Each
    // helper keeps a copy of its handler.
    auto connectClick = [form](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, form, [handler] { Guarded(handler); });
    };
    auto connectAction = [form](QAction* action, auto handler) {
        QObject::connect(action, &QAction::triggered, form, [handler] { Guarded(handler); });
    };
    connectClick(btnKeywordSearch, [this] { btnKeywordSearchClick(); });
    connectClick(btnCancelOverture, [this] { btnCancelOvertureClick(); });
    connectAction(CheckAll1, [this] { CheckAll1Click(); });
    connectAction(UncheckAll1, [this] { UncheckAll1Click(); });
    connectAction(DeleteCheckedWords1, [this] { DeleteCheckedWords1Click(); });
    connectAction(Deletecurrentword1, [this] { Deletecurrentword1Click(); });
    connectAction(ExporttoCSVfile1, [this] { ExporttoCSVfile1Click(); });
    connectAction(ExporttoHTMLfile1, [this] { ExporttoHTMLfile1Click(); });
}

// Lines that SplitSuggestionLine rejects get no row. The competing-sites cell starts empty until
// UpdateCompetitionRow fills it. Both number columns are right-aligned.
void FillResearchResults(TMyListview* list, const std::vector<std::string>& lines)
{
    list->clear();
    for (const std::string& line : lines) {
        std::string keyword, searches;
        if (!SplitSuggestionLine(line, keyword, searches))
            continue;
        QTreeWidgetItem* item = list->AddItem(keyword, {searches, ""});
        item->setTextAlignment(ColKeywordSearches, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(ColKeywordCompeting, Qt::AlignRight | Qt::AlignVCenter);
    }
}

bool UpdateCompetitionRow(const std::string& keyword, const std::string& count, TMyListview* list)
{
    // Found by the phrase itself, so a sorted or thinned list still gets
    // each count on its own row.
    bool found = false;
    // There is no early exit: if the same phrase sits in two rows, both rows get the count.
    for (int i = 0; i < list->ItemCount(); ++i) {
        QTreeWidgetItem* item = list->Item(i);
        if (SameKeyword(TMyListview::ItemText(item, 0), keyword)) {
            TMyListview::SetItemText(item, ColKeywordCompeting, count);
            found = true;
        }
    }
    return found;
}

void TTabKeywordResearch::btnKeywordSearchClick()
{
    SetStatus(sbWords, "Please wait! Searching...");
    // The list is cleared and the status set even when the term turns out to be empty.
    lvKeywords->clear();
    const std::string term = Trim(S(editKeyword->text()));
    if (term.empty())
        return;

    // searching_ holds FinishCompetition off while processEvents and the request below may let
    // another job's end through.
    searching_ = true;
    btnKeywordSearch->setEnabled(false);
    std::vector<std::string> lines;
    try {
        // Paints the status before the request blocks the window.
        QCoreApplication::processEvents();
        TKeywordSession session = DesktopKeywordSession(*IdHTTPKD, KeywordFormId);
        FindKeywordSuggestions(session, term, lines);
    } catch (...) {
        searching_ = false;
        btnKeywordSearch->setEnabled(true);
        throw;
    }
    searching_ = false;

    FillResearchResults(lvKeywords, lines);
    TAnalyzeJobs& jobs = *Form().Jobs;
    {
        std::lock_guard<std::mutex> hold(jobs.WorkerLock);
        // The queue is rebuilt from the same lines with the same split, so it holds exactly the
        // keywords that got rows, in the same order. For example, five lines with one malformed
        // give four rows and four queued keywords.
        jobs.KeywordQueue.clear();
        for (const std::string& line : lines) {
            std::string keyword, searches;
            if (SplitSuggestionLine(line, keyword, searches))
                jobs.KeywordQueue.push_back(keyword);
        }
        jobs.ResearchInfo.stop = false;
    }
    // Search stays disabled from here until FinishCompetition runs once the competition slots are
    // idle.
    btnCancelOverture->setEnabled(true);
    // No worker will ever post code 1 for this job: finish it here.
    if (Form().StartWorkers(AnaCompetitionFirst, AnaCompetitionLast, CompetitionThreadProc) == 0)
        FinishCompetition();
}

void TTabKeywordResearch::btnCancelOvertureClick()
{
    btnCancelOverture->setEnabled(false);
    std::lock_guard<std::mutex> hold(Form().Jobs->WorkerLock);
    Form().Jobs->ResearchInfo.stop = true;
}

void TTabKeywordResearch::CompetitionResult(const TDetailsRecord& details)
{
    SetStatus(sbWords, "Retrieving details for: " + details.str2);
    // Paints the status; further worker messages may be handled in here too.
    QCoreApplication::processEvents();
    // The row is updated only after processEvents, so a result handled inside that call may fill
    // its row before this one does. str2 names the keyword and str3 holds the count.
    UpdateCompetitionRow(details.str2, details.str3, lvKeywords);
}

void TTabKeywordResearch::FinishCompetition()
{
    // Another job's end while the suggestions are still being fetched.
    if (searching_)
        return;
    btnKeywordSearch->setEnabled(true);
    btnCancelOverture->setEnabled(false);
    SetSectionBarEnabled(true);
    SetStatus(sbWords, "Done.");
}

void TTabKeywordResearch::CheckAll1Click()
{
    for (int i = 0; i < lvKeywords->ItemCount(); ++i)
        TMyListview::SetChecked(lvKeywords->Item(i), true);
}

void TTabKeywordResearch::UncheckAll1Click()
{
    for (int i = 0; i < lvKeywords->ItemCount(); ++i)
        TMyListview::SetChecked(lvKeywords->Item(i), false);
}

void TTabKeywordResearch::DeleteCheckedWords1Click()
{
    // Walks backwards because deleting a QTreeWidgetItem removes it from the list and shifts the
    // later indices. A forward loop would skip the row after each deletion.
    for (int i = lvKeywords->ItemCount() - 1; i >= 0; --i)
        if (TMyListview::Checked(lvKeywords->Item(i)))
            delete lvKeywords->Item(i);
}

void TTabKeywordResearch::Deletecurrentword1Click()
{
    // With several rows selected, only the first in the selection list is deleted; with none
    // selected, nothing happens.
    const QList<QTreeWidgetItem*> selected = lvKeywords->selectedItems();
    if (!selected.isEmpty())
        delete selected.first();
}

void TTabKeywordResearch::ExportKeywords(const char* filter, bool html)
{
    // An empty list returns before the dialog opens, without a message.
    if (lvKeywords->ItemCount() == 0)
        return;
    std::string fileName;
    if (!SaveFileDialog(&Form(), "Export Keywords", filter, fileName))
        return;
    // Only checked rows are exported, in list order. With none checked, the file is still written
    // from an empty set of rows.
    std::vector<TKeywordRow> rows;
    for (int i = 0; i < lvKeywords->ItemCount(); ++i) {
        const QTreeWidgetItem* item = lvKeywords->Item(i);
        if (TMyListview::Checked(item))
            rows.push_back({TMyListview::ItemText(item, 0), TMyListview::ItemText(item, ColKeywordSearches),
                            TMyListview::ItemText(item, ColKeywordCompeting)});
    }
    WriteTextFile(fileName, html ? KeywordsHtmlText(rows) : KeywordsCsvText(rows));
}

void TTabKeywordResearch::ExporttoCSVfile1Click()
{
    ExportKeywords("CSV files (*.csv)|*.csv|All files (*.*)|*.*", false);
}

void TTabKeywordResearch::ExporttoHTMLfile1Click()
{
    ExportKeywords("HTML files (*.html)|*.html|All files (*.*)|*.*", true);
}
