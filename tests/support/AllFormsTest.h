#pragma once
// Every form of the program made as at start, on a scratch database, with
// the person at the screen scripted. The start-up timer is stopped, so no
// project dialog opens.
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uApplication.h"
#include "uForms.h"
#include "uMain.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

class TAllFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetApplicationTerminated();
        CreateForms();
        Main->Timer->stop();
    }
    void TearDown() override
    {
        DestroyForms();
        ResetApplicationTerminated();
    }

    static std::vector<QWidget*> Sections()
    {
        return {Main->SectionPromote, Main->SectionAnalyze, Main->SectionMaintain, Main->SectionSettings};
    }

    TTempDatabase db;
    TScriptedDialogs dialogs;
};
