// The Import/Export tab of the Settings section: the export list, exporting
// the listed projects into a file of their own, and importing such a file in
// place of the database in use.
#include "uApplication.h"
#include "uDialogs.h"
#include "uExportHelper.h"
#include "uFormSettings.h"
#include "uQtText.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
const char* const ExportFilter = "SEO Marvolent files (*.mdb)|*.mdb";
const char* const ImportTitle = "Please select a file previously exported from SEO Marvolent";

void ProcessMessages()
{
    QCoreApplication::processEvents();
}

// The selected entry of a list box, or null.
QListWidgetItem* SelectedEntry(QListWidget* list)
{
    QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

// Gives the panel back however the export ends, so an error part-way does
// not leave the tab dead for the rest of the run.
class TBusyPanel {
public:
    TBusyPanel(QWidget* panel, QLabel* notice) : panel_(panel), notice_(notice)
    {
        panel_->setEnabled(false);
        notice_->show();
        ProcessMessages();
    }
    ~TBusyPanel()
    {
        panel_->setEnabled(true);
        notice_->hide();
    }

private:
    QWidget* panel_;
    QLabel* notice_;
};
}  // namespace

void TformSettings::btnAddClick()
{
    if (QListWidgetItem* item = SelectedEntry(lbProfiles)) {
        // Exact comparison: projects whose names differ only in case are
        // two projects, and each can be exported.
        if (lbExport->findItems(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            lbExport->addItem(item->text());
        const int row = lbProfiles->row(item);
        if (row + 1 < lbProfiles->count())
            lbProfiles->setCurrentRow(row + 1);
    }
    btnExport->setEnabled(lbExport->count() > 0);
}

void TformSettings::btnRemoveClick()
{
    if (QListWidgetItem* item = SelectedEntry(lbExport)) {
        delete lbExport->takeItem(lbExport->row(item));
        if (lbExport->count() > 0)
            lbExport->setCurrentRow(0);
    }
    btnExport->setEnabled(lbExport->count() > 0);
}

void TformSettings::btnExportClick()
{
    std::string path;
    if (!SaveFileDialog(this, "Export Selected", ExportFilter, path))
        return;
    std::vector<std::string> names;
    for (int i = 0; i < lbExport->count(); ++i)
        names.push_back(S(lbExport->item(i)->text()));
    TExportResult result;
    {
        TBusyPanel busy(panelImportExport, labelExportInfo);
        result = ExportProjects(path, names, ProcessMessages);
    }
    ShowMessage(result.refused.empty() ? ExportCompleteMessage(result) : result.refused);
}

void TformSettings::btnImportClick()
{
    std::string path;
    if (!OpenFileDialog(this, ImportTitle, ExportFilter, path))
        return;
    // Looked at before the question: a file that cannot serve changes nothing.
    const std::string problem = CheckImportFile(path);
    if (!problem.empty()) {
        ShowMessage(problem);
        return;
    }
    if (!ConfirmYesNo("Your old data will be lost. A backup file will be created.\n"
                      "Are you sure you want to continue?"))
        return;
    const std::string refused = ImportDatabaseFile(path);
    if (!refused.empty()) {
        ShowMessage(refused);
        return;
    }
    ShowMessage("Import complete. Please restart SEO Marvolent to load your new projects.");
    TerminateApplication();
}
