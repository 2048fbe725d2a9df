/*
 * Builds the keyword-report tab. On Analyze it downloads one page synchronously, turns the page
 * and the keyword into report lines, and shows them in the embedded browser. The lines are kept in
 * ReportLines so that Save writes the shown report without another download. A failed download
 * empties both the lines and the browser.
 */
#include "uFormAnalyze.h"

#include "uAnalyzeUi.h"
#include "uApplication.h"
#include "uBrowser.h"
#include "uDialogs.h"
#include "uHttp.h"
#include "uPageAnalysis.h"
#include "uPageAnalysisView.h"
#include "uStrings.h"
#include "uTextFile.h"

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
    TformAnalyze* form = &Form();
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

    QObject::connect(btnKeyAnalyze, &QPushButton::clicked, form,
                     [this] { Guarded([this] { btnKeyAnalyzeClick(); }); });
    QObject::connect(btnKeySave, &QPushButton::clicked, form, [this] { Guarded([this] { btnKeySaveClick(); }); });
}

void TTabKeywordReport::btnKeyAnalyzeClick()
{
    // The untrimmed text goes into the report, while the trimmed copy is what gets downloaded.
    const std::string typedUrl = S(editKeywordUrl->text());
    const std::string url = Trim(typedUrl);
    // The browser update waits in a local event loop: no second Analyze or a
    // Save of a half-replaced report meanwhile.
    struct TBusy {
        TTabKeywordReport& tab;
        explicit TBusy(TTabKeywordReport& t) : tab(t) { Enable(false); }
        // Runs on every exit, including each early return and an exception from the download or
        // the report, so the buttons never stay off.
        ~TBusy() { Enable(true); }
        void Enable(bool on)
        {
            tab.btnKeyAnalyze->setEnabled(on);
            tab.btnKeySave->setEnabled(on);
        }
    } busy(*this);

    long status = 0;
    bool complete = false;
    const std::string page = HttpGetStatus(url, HttpDefaultReceiveTimeoutMs, status, &complete);
    // Status 0 means no HTTP answer came at all. An error status with a complete body still gets a
    // report.
    if (status == 0 || !complete) {
        // A report of what came (nothing, or the start of the page) would
        // pass a failed download off as the page; and the last report must
        // go, or Save would write it under the new page's name.
        ReportLines.clear();
        anaweb->ClearDocument();
        ShowMessage("The page " + url + " could not be downloaded.");
        return;
    }
    std::vector<std::string> lines;
    BuildAnalysisReport(typedUrl, page, S(editPrimaryKeyword->text()), lines);
    WriteHtmlToBrowser(anaweb, JoinReportLines(lines), true);
    // Stored only after the browser write returned, so a throw there keeps the previous lines.
    ReportLines = std::move(lines);
}

void TTabKeywordReport::btnKeySaveClick()
{
    if (ReportLines.empty()) {
        ShowMessage("Report is empty!");
        return;
    }
    // reportFileName_ goes in as the suggested name and holds the chosen one afterwards. A
    // cancelled dialog writes nothing.
    if (!SaveFileDialog(&Form(), "Export Analysis Report", "HTML files (*.html)|*.html|All files (*.*)|*.*",
                        reportFileName_))
        return;
    WriteTextFile(reportFileName_, JoinReportLines(ReportLines));
}

// Drops the kept report lines; the browser's content is not touched here.
void TTabKeywordReport::CloseKeywordReport()
{
    ReportLines.clear();
}
