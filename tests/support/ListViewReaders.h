#pragma once
// What a form shows, read back as plain text: list rows, list headers, the
// status bar's message and a button's caption.
#include "myListView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeySequence>
#include <QStatusBar>

#include <string>
#include <vector>

using TRow = std::vector<std::string>;

// Every row of `list`: `columns` columns from `firstColumn` on, or all the
// rest when -1.
inline std::vector<TRow> Rows(const TMyListview* list, int columns = -1, int firstColumn = 0)
{
    const int end = columns < 0 ? list->columnCount() : firstColumn + columns;
    std::vector<TRow> rows;
    for (int i = 0; i < list->ItemCount(); ++i) {
        TRow row;
        for (int c = firstColumn; c < end; ++c)
            row.push_back(TMyListview::ItemText(list->Item(i), c));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> Headers(const TMyListview* list)
{
    std::vector<std::string> headers;
    for (int c = 0; c < list->columnCount(); ++c)
        headers.push_back(list->headerItem()->text(c).toStdString());
    return headers;
}

inline std::string Status(const QStatusBar* bar)
{
    return bar->currentMessage().toStdString();
}

// A button's caption as it reads on screen (the name the button gives to
// assistive tools: "&&" shows as "&", a lone "&" only underlines the next
// character), or "<shortcut>" when the caption makes itself a keyboard
// shortcut.
inline std::string ShownCaption(QAbstractButton* button)
{
    if (!QKeySequence::mnemonic(button->text()).isEmpty())
        return "<shortcut>";
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(button);
    return shown ? shown->text(QAccessible::Name).toStdString() : "";
}
