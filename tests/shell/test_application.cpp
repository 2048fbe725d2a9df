#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uProjectSelection.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <fstream>
#include <stdexcept>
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
