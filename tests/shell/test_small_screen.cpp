// The main window on a 1024x768 screen, narrower than the width at which no
// section's tab bar scrolls: the window shrinks to the screen and every
// button of every section stays reachable.
#include "AllFormsTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SmallScreenTest : public TAllFormsTest {};

// The part of `w` that its ancestors up to `top` leave uncut, in `top`'s coordinates.
QRect UncutRect(QWidget* w, QWidget* top)
{
    QRect rect(w->mapTo(top, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        rect &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return rect & top->rect();
}

// Names the button and its place, for the failure message.
std::string Describe(QAbstractButton* b, QWidget* top)
{
    const QRect r(b->mapTo(top, QPoint(0, 0)), b->size());
    return "\"" + b->text().toStdString() + "\" (" + b->objectName().toStdString() + ") at x " +
           std::to_string(r.left()) + ".." + std::to_string(r.right()) + ", y " + std::to_string(r.top()) + ".." +
           std::to_string(r.bottom()) + " in a window of " + std::to_string(top->width()) + "x" +
           std::to_string(top->height());
}

// Puts in front every tab that holds `w`, so that a tab bar inside a tab shows.
void BringForward(QWidget* w)
{
    for (QWidget* c = w; c && c->parentWidget(); c = c->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(c->parentWidget()->parentWidget()); pages && pages->indexOf(c) >= 0)
            pages->setCurrentWidget(c);
}

void ExpectButtonsInside(QWidget* form, int& buttons)
{
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
        if (!b->isVisible())
            continue;
        ++buttons;
        const QRect whole(b->mapTo(Main, QPoint(0, 0)), b->size());
        EXPECT_EQ(UncutRect(b, Main), whole) << Describe(b, Main);
    }
}

TEST_F(SmallScreenTest, WindowAndEveryButtonOfEverySectionStayOnTheScreen)
{
    const QRect area = Main->screen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1024, 768)) << "the test run sets up the screen";

    Main->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(Main->frameGeometry()))
        << "frame at x " << Main->frameGeometry().left() << ".." << Main->frameGeometry().right() << ", y "
        << Main->frameGeometry().top() << ".." << Main->frameGeometry().bottom();

    int buttons = 0;
    ExpectButtonsInside(Main->panelLeft, buttons);
    for (QWidget* section : Sections()) {
        Main->DockSection(section);
        const QList<QTabWidget*> all = section->findChildren<QTabWidget*>();
        if (all.isEmpty()) {
            QCoreApplication::processEvents();
            ExpectButtonsInside(section, buttons);
        }
        for (QTabWidget* pages : all) {
            BringForward(pages);
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                QCoreApplication::processEvents();
                SCOPED_TRACE(section->objectName().toStdString() + ", " + pages->tabText(i).toStdString() +
                             " in front");
                ExpectButtonsInside(section, buttons);
            }
        }
    }
    EXPECT_GT(buttons, 4);
    // Docking the sections did not push the window off the screen.
    EXPECT_TRUE(area.contains(Main->frameGeometry()));
}

}  // namespace
