#pragma once
// The header at the top of a section's tab: a picture, a bold title and one
// line of explanation.
#include <QString>
#include <QStyle>

class QVBoxLayout;
class QWidget;

// Gives the tab a vertical layout with the header on top and returns it. The
// labels are named "img"+prefix, "label"+prefix+"Title" and
// "label"+prefix+"Info".
QVBoxLayout* AddTabHeader(QWidget* tab, const QString& prefix, const QString& title, const QString& line,
                          QStyle::StandardPixmap icon, int pictureSize);
