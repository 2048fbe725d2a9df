#pragma once
// Building blocks shared by the tabs of the Promote section: named widgets,
// the tool-tab header, the result lists and their columns, status texts.
#include "uFormPromote.h"

#include "myListView.h"
#include "uMain.h"
#include "uFormUi.h"
#include "uQtText.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

namespace PromoteUi {

// Columns of both result lists: the caption, then sub-items 0..4.
inline constexpr int ColDomain = 1;
inline constexpr int ColUrl = 2;
inline constexpr int ColPR = 4;
inline constexpr int ColDescription = 5;

using FormUi::Named;
using FormUi::AddTab;
using FormUi::Button;
using FormUi::ProgressBar;
using FormUi::StatusBar;
using FormUi::StartProgress;
using FormUi::StepIt;
using FormUi::SetStatus;

// The header at the top of a tool tab: a title and one line of help.
inline void AddHeader(QVBoxLayout* layout, QWidget* parent, const char* prefix, const char* title, const char* hint)
{
    auto* titleLabel = Named(new QLabel(title, parent), (std::string(prefix) + "Title").c_str());
    titleLabel->setStyleSheet("font-weight: bold; font-size: 12pt;");
    auto* hintLabel = Named(new QLabel(hint, parent), (std::string(prefix) + "Hint").c_str());
    layout->addWidget(titleLabel);
    layout->addWidget(hintLabel);
}

// The selected row (ticks do not count), or null; the row a pop-up menu acts on.
inline QTreeWidgetItem* SelectedRow(const TMyListview* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

inline TMyListview* ResultList(QWidget* parent, const char* name, const TListColumn& first)
{
    auto* list = Named(new TMyListview(parent), name);
    list->AddColumn(first.caption, first.width, first.samples);
    list->AddColumn("Domain", 150);
    list->AddColumn("URL", 200);
    list->AddColumn("Page Title", 200);
    list->AddColumn("PR", 40, {"10"});
    list->AddColumn("Description", 300);
    list->Loaded();
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    new TUrlRowIndex(list, ColUrl);
    return list;
}

}  // namespace PromoteUi
