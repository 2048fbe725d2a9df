#pragma once
// "Keyword Analysis": how well one page is optimised for a keyword, as a
// report in the embedded browser. No worker.
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;
class TWebBrowser;
class TformAnalyze;

class TTabKeywordReport {
public:
    QLineEdit* editKeywordUrl = nullptr;
    QLineEdit* editPrimaryKeyword = nullptr;
    QPushButton* btnKeyAnalyze = nullptr;
    QPushButton* btnKeySave = nullptr;
    TWebBrowser* anaweb = nullptr;

    // Lines of the last report built in this run; emptied when a page could
    // not be downloaded.
    std::vector<std::string> ReportLines;

    void btnKeyAnalyzeClick();
    void btnKeySaveClick();

protected:
    void BuildKeywordReportTab(QWidget* tab);
    void CloseKeywordReport();

private:
    TformAnalyze& Form();

    // The name chosen in the save dialog last, offered again.
    std::string reportFileName_;
};
