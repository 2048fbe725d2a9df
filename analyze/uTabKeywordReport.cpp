#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uBrowser.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace AnalyzeUi;

TformAnalyze& TTabKeywordReport::Form()
{
    return static_cast<TformAnalyze&>(*this);
}

void TTabKeywordReport::BuildKeywordReportTab(QWidget* tab)
{
    QVBoxLayout* layout = AddHeader(tab, "KeywordAnalysis", "Keyword Analysis",
                                    "Use this tool to optimize your pages for certain keywords.");
    auto* fields = new QFormLayout;
    editKeywordUrl = Named(new QLineEdit("http://", tab), "editKeywordUrl");
    editPrimaryKeyword = Named(new QLineEdit(tab), "editPrimaryKeyword");
    fields->addRow("URL to analyze:", editKeywordUrl);
    fields->addRow("Keyword (required):", editPrimaryKeyword);
    auto* row = new QHBoxLayout;
    row->addLayout(fields, 1);
    btnKeyAnalyze = Button(tab, "btnKeyAnalyze", "Analyze");
    btnKeySave = Button(tab, "btnKeySave", "Save Report");
    row->addWidget(btnKeyAnalyze);
    row->addWidget(btnKeySave);
    layout->addLayout(row);

    anaweb = Named(new TWebBrowser(tab, false), "anaweb");
    layout->addWidget(anaweb, 1);
}

void TTabKeywordReport::CloseKeywordReport()
{
    ReportLines.clear();
}
