#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uProjectSelection.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <fstream>
#include <stdexcept>
#include <vector>
#include "uApplication.h"
#include "uDialogs.h"
#include "uHelper.h"

namespace {
class TThrowing : public QObject {
public:
    int delivered = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++delivered;
        if (delivered == 1)
            throw std::runtime_error("Something went wrong in a handler");
        return true;
    }
};
}

TEST(DefaultErrorHandler, ShowsTheMessageWithTheApplicationTitleAndGoesOn)
{
    TScriptedDialogs dialogs;
    TThrowing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    ASSERT_TRUE(WaitUntil([&] { return target.delivered == 2; }));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
    EXPECT_EQ(dialogs.Shown()[0].caption, "SEO Marvolent");
    EXPECT_EQ(dialogs.Shown()[0].text, "Something went wrong in a handler");
}

// A failure that repeats with every event while the first box is up gets
// that one box, not a stack of boxes nested in each other's event loops.
TEST(DefaultErrorHandler, OneBoxAtATimeWhileErrorsKeepComing)
{
    class TAlwaysThrowing : public QObject {
    public:
        int delivered = 0;
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            ++delivered;
            throw std::runtime_error("Cannot write to the database");
        }
    } target;
    std::vector<TDialogRequest> shown;
    SetDialogResponder([&](const TDialogRequest& request, std::string&) {
        shown.push_back(request);
        // What the box's own event loop does: deliver more failing events
        // while the box is up.
        for (int i = 0; i < 3; ++i) {
            QEvent again(QEvent::User);
            QCoreApplication::sendEvent(&target, &again);
        }
        return true;
    });
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    WaitUntil([&] { return target.delivered == 4; });
    EXPECT_EQ(target.delivered, 4);
    EXPECT_EQ(shown.size(), 1u);

    // Once that box is closed, the next error is shown again.
    SetDialogResponder([&](const TDialogRequest& request, std::string&) {
        shown.push_back(request);
        return true;
    });
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    WaitUntil([&] { return target.delivered == 5; });
    EXPECT_EQ(shown.size(), 2u);
    SetDialogResponder(nullptr);
}

TEST(DefaultErrorHandler, ADatabaseThatCannotBeOpenedIsReportedByName)
{
    TScriptedDialogs dialogs;
    TTempFolder folder;
    std::string path = folder.Path() + "/seomv.mdb";
    SetDatabaseFileNameOverride(path);
    EXPECT_THROW(TformSelectProject dialog, EDatabaseError);
    // Opening never creates a database in its place.
    EXPECT_FALSE(std::ifstream(path).good());
    SetDatabaseFileNameOverride("");
}
