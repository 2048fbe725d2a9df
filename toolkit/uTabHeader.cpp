/*
 * Builds a tab's header row: a fixed-size picture from the style's standard icons beside a bold
 * title stacked over one line of text. The tab's new vertical layout is returned so the caller can
 * add the tab's own contents under the header.
 */
#include "uTabHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* AddTabHeader(QWidget* tab, const QString& prefix, const QString& title, const QString& line,
                          QStyle::StandardPixmap icon, int pictureSize)
{
    auto* layout = new QVBoxLayout(tab);
    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(tab);
    picture->setObjectName("img" + prefix);
    picture->setFixedSize(pictureSize, pictureSize);
    // The style's icon is scaled to the same square size as the label, so the picture fills it
    // exactly.
    picture->setPixmap(tab->style()->standardIcon(icon).pixmap(pictureSize, pictureSize));
    auto* titles = new QVBoxLayout;
    auto* titleLabel = new QLabel(title, tab);
    titleLabel->setObjectName("label" + prefix + "Title");
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    auto* lineLabel = new QLabel(line, tab);
    lineLabel->setObjectName("label" + prefix + "Info");
    titles->addWidget(titleLabel);
    titles->addWidget(lineLabel);
    header->addWidget(picture);
    // Stretch factor 1 gives the title column all extra width, so the picture keeps its fixed size
    // at the left.
    header->addLayout(titles, 1);
    layout->addLayout(header);
    return layout;
}
