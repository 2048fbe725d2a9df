#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uApplication.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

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

    lvKeywords = ReportList(tab, "lvKeywords", {{"Keyword", 250}, {"Searches", -90}, {"Competing Websites", -130}},
                            true);
    layout->addWidget(lvKeywords, 1);
    sbWords = StatusBar(tab, "sbWords");
    layout->addWidget(sbWords);

    QObject::connect(btnCancelOverture, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnCancelOvertureClick(); }); });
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
}

void TTabKeywordResearch::FinishCompetition()
{
    btnKeywordSearch->setEnabled(true);
    btnCancelOverture->setEnabled(false);
    TformAnalyze::EnableSectionBar(true);
    SetStatus(sbWords, "Done.");
}
