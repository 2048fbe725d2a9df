#pragma once
// Small layout helpers shared by the Analyze section's tab files.
#include "myListView.h"
#include "uFormUi.h"
#include "uQtText.h"
#include "uTabHeader.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

namespace AnalyzeUi {

using FormUi::Named;
using FormUi::AddTab;
using FormUi::StatusBar;
using FormUi::ProgressBar;
using FormUi::StepIt;
using FormUi::SetStatus;
using FormUi::TOnShow;

inline QPushButton* Button(QWidget* parent, const char* name, const char* caption, bool enabled = true)
{
    auto* button = FormUi::Button(parent, name, caption);
    button->setEnabled(enabled);
    return button;
}

// The top of every tab: a picture, a bold title and one line of explanation.
inline QVBoxLayout* AddHeader(QWidget* tab, const char* prefix, const char* title, const char* line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_FileDialogContentsView, 48);
}

// A negative width right-aligns the column.
inline TMyListview* ReportList(QWidget* parent, const char* name, const std::vector<TListColumn>& columns,
                               bool checkBoxes = false)
{
    auto* list = Named(new TMyListview(parent), name);
    for (const TListColumn& c : columns)
        list->AddColumn(c.caption, c.width < 0 ? -c.width : c.width, c.samples);
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].width < 0)
            list->headerItem()->setTextAlignment(static_cast<int>(c), Qt::AlignRight | Qt::AlignVCenter);
    list->SetCheckBoxes(checkBoxes);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->Loaded();
    return list;
}

}  // namespace AnalyzeUi
