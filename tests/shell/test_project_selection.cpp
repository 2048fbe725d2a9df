/*
 * Tests the project-selection dialog against a temporary database, with message and input boxes
 * answered from a script. Each test adds project rows, then opens the dialog over a new main
 * window. It works the buttons and checks the stored profiles, the main window's ProfileID and
 * caption, the dialog's result and visibility, and whether the program was marked as terminated.
 * The helpers read the profiles table back through a table cursor, so tests compare what was
 * really stored rather than what the list shows.
 */
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uApplication.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uMain.h"
#include "uProjectSelection.h"
#include "uSettings.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Returns the new row's ID, which tests compare with the main window's ProfileID.
int AddProject(const std::string& name)
{
    return AddProjectRow(GetDatabaseFileName(), name);
}

// Gives a project a profile_data URL, so a removal can be seen to take only that project's data.
void AddProfileData(int id, const std::string& url)
{
    SaveProfileUrl(id, url);
}

// The defaulted equality lets a test compare the whole table with one EXPECT_EQ.
struct TProfileRow {
    int id;
    std::string name;
    bool operator==(const TProfileRow&) const = default;
};

// Rows come back in table order, which tests rely on when they index [0] and [1].
std::vector<TProfileRow> Profiles()
{
    std::vector<TProfileRow> rows;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("ID").AsInteger(), t.FieldByName("profile_name").AsString()});
    return rows;
}

// Entry texts in display order, blanks kept, so trimming in the list itself would show.
std::vector<std::string> ListEntries(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

class ProjectDialogTest : public ::testing::Test {
protected:
    // The terminated flag outlives a test, so each test starts with it cleared.
    void SetUp() override { ResetApplicationTerminated(); }
    void TearDown() override
    {
        // The dialog goes before the main window it was built over, so it never outlives that
        // window.
        dialog.reset();
        main.reset();
        ResetApplicationTerminated();
    }

    // Created after the rows a test needs, as at start-up.
    TformSelectProject& Open()
    {
        // The old dialog is dropped before the main window it points at is replaced, which lets a
        // test call Open once per loop case.
        dialog.reset();
        main = std::make_unique<TMain>();
        // Stopped so nothing the main window's timer drives runs while a test works the dialog.
        main->Timer->stop();
        dialog.reset(new TformSelectProject(main.get()));
        // The main window keeps a pointer to the dialog, as it does at start-up.
        main->ProjectDialog = dialog.get();
        // Shown, so the isVisible checks can tell whether a button closed the dialog.
        dialog->show();
        return *dialog;
    }

    // The current row is what OK and Remove act on.
    void Select(int row) { dialog->lbProject->setCurrentRow(row); }

    // Members are destroyed in reverse order, so dialog and main go before the scripted boxes and
    // the database they use.
    TTempDatabase db;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    std::unique_ptr<TformSelectProject> dialog;
};
}

// Names are listed exactly as stored, blanks included, in insertion order rather than sorted.
TEST_F(ProjectDialogTest, ListsProjectsInTableOrderAndSelectsTheFirst)
{
    AddProject("Zeta shop");
    AddProject("  Alpha  ");
    auto& d = Open();
    EXPECT_EQ(ListEntries(d.lbProject), (std::vector<std::string>{"Zeta shop", "  Alpha  "}));
    EXPECT_EQ(d.lbProject->currentRow(), 0);
    EXPECT_EQ(d.windowTitle().toStdString(), "SEO Marvolent - Select Your Project");
    for (const char* name : {"labelTitle", "labelSelect", "lbProject", "btnOK", "btnNew", "btnRemove", "btnClose"})
        EXPECT_NE(d.findChild<QWidget*>(name), nullptr) << name;
}

// With no rows, both OK and Remove report the same message and leave the dialog open, but New
// still creates a project and accepts the dialog.
TEST_F(ProjectDialogTest, EmptyTableAnswersNoProjectSelectedButNewWorks)
{
    auto& d = Open();
    EXPECT_EQ(d.lbProject->count(), 0);
    d.btnOKClick();
    d.btnRemoveClick();
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"No project selected!", "No project selected!"}));
    EXPECT_EQ(dialogs.Shown()[0].caption, "SEO Marvolent");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(main->ProfileID, 0);

    // Scripts the next input box to be accepted with this text.
    dialogs.Answer(true, "First site");
    d.btnNewClick();
    ASSERT_EQ(Profiles().size(), 1u);
    EXPECT_EQ(main->ProfileID, Profiles()[0].id);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(ApplicationTerminated());
}

// The caption uses the trimmed name: " Beta " gives "SEO Marvolent - Beta". No box is shown on the
// way.
TEST_F(ProjectDialogTest, OkOpensTheSelectedProjectAndSetsTheCaption)
{
    AddProject("Alpha");
    int beta = AddProject(" Beta ");
    auto& d = Open();
    Select(1);
    d.btnOKClick();
    EXPECT_EQ(main->ProfileID, beta);
    EXPECT_EQ(main->windowTitle().toStdString(), "SEO Marvolent - Beta");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(dialogs.Shown().empty());
}

// Unlike OK, New leaves the main caption bare and adds the trimmed name to the end of the list.
TEST_F(ProjectDialogTest, NewTrimsTheNameOpensTheProjectAndLeavesTheCaption)
{
    AddProject("Alpha");
    auto& d = Open();
    dialogs.Answer(true, "   Garden tools  ");
    d.btnNewClick();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, "New Project Name");
    EXPECT_EQ(dialogs.Shown()[0].text, "Please enter the name of your new project:");
    auto rows = Profiles();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Garden tools");
    EXPECT_EQ(main->ProfileID, rows[1].id);
    EXPECT_EQ(main->windowTitle().toStdString(), "SEO Marvolent");
    EXPECT_EQ(ListEntries(d.lbProject), (std::vector<std::string>{"Alpha", "Garden tools"}));
}

TEST_F(ProjectDialogTest, NewRefusesOnlyANameEqualAfterTrimmingWithCaseCounting)
{
    struct TCase {
        const char* stored;
        const char* typed;
        bool accepted;
    };
    // Names are compared after trimming both sides and with case counting: "  Alpha " clashes with
    // "Alpha", but "alpha" does not.
    const TCase cases[] = {
        {"Alpha", "Alpha", false},
        {"Alpha", "  Alpha ", false},
        {" Alpha ", "Alpha", false},
        {"Alpha", "alpha", true},
        {"Alpha", "ALPHA", true},
        {"Alpha", "Alpha 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        // A fresh database and answer script per case keep each case to one stored row.
        TTempDatabase local;
        TScriptedDialogs answers;
        AddProject(c.stored);
        TMain m;
        m.Timer->stop();
        TformSelectProject d(&m);
        answers.Answer(true, c.typed);
        d.btnNewClick();
        EXPECT_EQ(Profiles().size(), c.accepted ? 2u : 1u);
        if (c.accepted) {
            EXPECT_EQ(m.ProfileID, Profiles()[1].id);
            // An accepted name shows only the input box, with no further message.
            EXPECT_TRUE(answers.Texts().size() == 1);
        } else {
            EXPECT_EQ(m.ProfileID, 0);
            EXPECT_EQ(answers.Texts().back(), "A project with this name already exists!");
            EXPECT_NE(d.result(), QDialog::Accepted);
        }
    }
}

TEST_F(ProjectDialogTest, NewWithNothingTypedOrCancelledChangesNothing)
{
    auto& d = Open();
    dialogs.Answer(false, "Ignored");
    d.btnNewClick();
    dialogs.Answer(true, "   ");
    d.btnNewClick();
    EXPECT_TRUE(Profiles().empty());
    EXPECT_EQ(main->ProfileID, 0);
    EXPECT_TRUE(d.isVisible());
}

// "Twin" and "Twin " trim to the same name, so removing either list entry deletes the first
// matching table row.
TEST_F(ProjectDialogTest, DuplicateNamesActOnTheFirstRow)
{
    int first = AddProject("Twin");
    int second = AddProject("Twin ");
    AddProfileData(first, "http://first.example.com/");
    AddProfileData(second, "http://second.example.com/");
    auto& d = Open();

    Select(1);
    dialogs.Answer(true);
    d.btnRemoveClick();
    EXPECT_EQ(Profiles(), (std::vector<TProfileRow>{{second, "Twin "}}));
    EXPECT_EQ(GetProfileUrl(first), "");
    EXPECT_EQ(GetProfileUrl(second), "http://second.example.com/");

    int third = AddProject("Twin");
    // Cleared before LoadProjectList, so the list holds just the table's current rows: "Twin "
    // then the new "Twin".
    d.lbProject->clear();
    d.LoadProjectList();
    Select(1);
    // Row 1 now shows "Twin", yet OK opens the earlier matching row, not the one just added.
    d.btnOKClick();
    EXPECT_EQ(main->ProfileID, second);
    EXPECT_NE(third, second);
}

// Remove asks first: No keeps both rows. Yes deletes the row and its profile_data, refreshes the
// list with its first entry selected, and keeps the dialog open.
TEST_F(ProjectDialogTest, RemoveAsksFirstAndDeletesOnlyTheProjectRowAndItsProfileData)
{
    int keep = AddProject("Keep");
    int gone = AddProject("Gone");
    AddProfileData(keep, "http://keep.example.com/");
    AddProfileData(gone, "http://gone.example.com/");
    SetSetting(gone, "emailpop", "pop.example.com");
    auto& d = Open();

    Select(1);
    dialogs.Answer(false);
    d.btnRemoveClick();
    EXPECT_EQ(Profiles().size(), 2u);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Confirm);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Confirm");
    EXPECT_EQ(dialogs.Shown()[0].text, "Are you sure you want to remove this project?");

    dialogs.Answer(true);
    d.btnRemoveClick();
    EXPECT_EQ(Profiles(), (std::vector<TProfileRow>{{keep, "Keep"}}));
    EXPECT_EQ(GetProfileUrl(gone), "");
    EXPECT_EQ(GetProfileUrl(keep), "http://keep.example.com/");
    // Left behind, unreachable: only the profiles and profile_data rows go.
    EXPECT_EQ(GetSetting(gone, "emailpop"), "pop.example.com");
    EXPECT_EQ(ListEntries(d.lbProject), (std::vector<std::string>{"Keep"}));
    EXPECT_EQ(d.lbProject->currentRow(), 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(ApplicationTerminated());
}

// The new project's ID is above the removed one, so settings rows left under the old ID are not
// picked up.
TEST_F(ProjectDialogTest, ANewProjectNeverInheritsTheRowsOfARemovedOne)
{
    int old = AddProject("Old");
    SetSetting(old, "emailsmtp", "smtp.old.example.com");
    auto& d = Open();
    dialogs.Answer(true);
    d.btnRemoveClick();
    dialogs.Answer(true, "Fresh");
    d.btnNewClick();
    EXPECT_GT(main->ProfileID, old);
    EXPECT_EQ(GetSetting(main->ProfileID, "emailsmtp"), "");
}

TEST_F(ProjectDialogTest, OkOnANameWhoseRowVanishedOpensNothing)
{
    AddProject("Alpha");
    auto& d = Open();
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "profiles");
        // A freshly opened cursor stands on the only row, so this deletes it behind the dialog.
        t.Delete();
    }
    // OK finds no row for the listed name, reports it, and the refreshed list comes back empty.
    d.btnOKClick();
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"No project selected!"}));
    EXPECT_EQ(main->ProfileID, 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.lbProject->count(), 0);
}

TEST_F(ProjectDialogTest, EveryWayOutButOkAndNewEndsTheProgram)
{
    struct TCase {
        const char* how;
        void (*close)(TformSelectProject&);
    };
    // Captureless lambdas convert to the plain function pointer in TCase.
    const TCase cases[] = {
        {"Close button", [](TformSelectProject& d) { d.btnClose->click(); }},
        {"title-bar close", [](TformSelectProject& d) { d.close(); }},
        {"Escape", [](TformSelectProject& d) { d.reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The flag persists between loop cases, so it is cleared before each one.
        ResetApplicationTerminated();
        auto& d = Open();
        c.close(d);
        EXPECT_TRUE(ApplicationTerminated());
        EXPECT_EQ(main->ProfileID, 0);
    }
}

// A database that fails under the buttons: the default handler shows the
// error, nothing unwinds through Qt's signal code, and the dialog stays.
TEST_F(ProjectDialogTest, ADatabaseErrorUnderAButtonIsShownByTheDefaultHandler)
{
    struct TCase {
        const char* button;
        // A pointer to member picks each case's button from whichever dialog Open has just
        // created.
        QPushButton* TformSelectProject::*member;
        bool answerYes;
    };
    const TCase cases[] = {
        {"OK", &TformSelectProject::btnOK, false},
        {"New", &TformSelectProject::btnNew, true},
        {"Remove", &TformSelectProject::btnRemove, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Rows pile up in the shared database across cases; row 0 is selected either way.
        AddProject("Alpha");
        auto& d = Open();
        Select(0);
        // Earlier boxes are dropped, so back() is the box this click produced.
        dialogs.Clear();
        // The answer feeds New's name box and Remove's confirmation.
        if (c.answerYes)
            dialogs.Answer(true, "Beta");
        // Database access fails while this object lives, which is only the rest of the case.
        TBrokenDatabase broken(db.Path());
        // The click goes through Qt's signal, so an error must be shown there rather than escape.
        EXPECT_NO_THROW((d.*c.member)->click());
        ASSERT_FALSE(dialogs.Shown().empty());
        EXPECT_EQ(dialogs.Shown().back().kind, TDialogRequest::Error);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(main->ProfileID, 0);
    }
}
