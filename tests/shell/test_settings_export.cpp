/*
 * Drives the settings form's project export and import panel through scripted dialogs against a
 * temporary project database, then checks what was written, shown and left in place. Each test
 * gets a fresh TMain and four project rows, two of them differing only in case, before a
 * TformSettings is created and loaded, so the form's project list mirrors those rows. Dialog
 * answers are queued on TScriptedDialogs before the click that uses them, and Messages() reads
 * back only the message and error requests. Import tests also check the application-terminated
 * flag, which SetUp and TearDown reset so it cannot carry over between tests.
 */
#include "RawSql.h"
#include "RunawayCopyGuard.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uApplication.h"
#include "uDatabase.h"
#include "uExportHelper.h"
#include "uFormSettings.h"
#include "uHelper.h"
#include "uMain.h"
#include "uSettings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Returns the item texts in row order, so the assertions check what the list displays and in what
// order.
std::vector<std::string> Entries(const QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Reads profile_name from every row of the profiles table in the database file at path. The tests
// use it on the live database, on export targets and on backups.
std::vector<std::string> ProjectNames(const std::string& path)
{
    std::vector<std::string> names;
    TTableCursor t;
    t.Open(path, "profiles");
    for (t.First(); !t.Eof(); t.Next())
        names.push_back(t.FieldByName("profile_name").AsString());
    return names;
}

class SettingsExportTest : public ::testing::Test {
protected:
    // Stops the main object's timer first, so its callbacks cannot run between a test's steps.
    void SetUp() override
    {
        ResetApplicationTerminated();
        main = std::make_unique<TMain>();
        main->Timer->stop();
        // The rows are added before the form loads its settings, so the form's list holds all
        // four, in this order. "ACME" and "Acme" let the tests show that names differing only in
        // case are separate projects.
        for (const char* name : {"Alpha", "Beta", "ACME", "Acme"})
            ids.push_back(AddProjectRow(db.Path(), name));
        main->ProfileID = ids[0];
        form = std::make_unique<TformSettings>();
        form->LoadSettings();
    }
    void TearDown() override
    {
        // Destroys the form before the main object, the reverse of the order SetUp created them.
        form.reset();
        main.reset();
        ResetApplicationTerminated();
    }

    // Every message shown, in order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& r : dialogs.Shown())
            if (r.kind == TDialogRequest::Message || r.kind == TDialogRequest::Error)
                out.push_back(r.text);
        return out;
    }

    // Declared first, so the temporary database outlives the main object and the form that use it.
    TTempDatabase db;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    std::unique_ptr<TformSettings> form;
    // Row ids in insertion order: Alpha, Beta, ACME, Acme.
    std::vector<int> ids;
};

// Add copies the selected profile into the export list and moves the selection down. The Export
// button is enabled only while that list has entries, including after Remove is clicked on an
// empty list.
TEST_F(SettingsExportTest, AddWalksDownTheListAndTheExportButtonFollowsTheList)
{
    auto& f = *form;
    ASSERT_THAT(Entries(f.lbProfiles), ElementsAre("Alpha", "Beta", "ACME", "Acme"));
    EXPECT_FALSE(f.btnExport->isEnabled());
    for (int i = 0; i < 5; ++i)  // the last entry stays selected
        f.btnAdd->click();
    // "ACME" and "Acme" are two projects; the repeated "Acme" is kept once.
    EXPECT_THAT(Entries(f.lbExport), ElementsAre("Alpha", "Beta", "ACME", "Acme"));
    EXPECT_TRUE(f.btnExport->isEnabled());

    // Removing "ACME" at row 2 leaves three entries, and the test expects the selection to go back
    // to row 0.
    f.lbExport->setCurrentRow(2);
    f.btnRemove->click();
    EXPECT_THAT(Entries(f.lbExport), ElementsAre("Alpha", "Beta", "Acme"));
    EXPECT_EQ(f.lbExport->currentRow(), 0);
    for (int i = 0; i < 3; ++i)
        f.btnRemove->click();
    EXPECT_TRUE(Entries(f.lbExport).empty());
    EXPECT_FALSE(f.btnExport->isEnabled());
    f.btnRemove->click();  // nothing left to remove
    EXPECT_FALSE(f.btnExport->isEnabled());
}

// The export list holds "Alpha" and "Acme", but Alpha is renamed in the database afterwards. Only
// Acme is written, and the completion message names Alpha.
TEST_F(SettingsExportTest, ExportWritesTheListedProjectsAndNamesTheOnesGone)
{
    auto& f = *form;
    f.btnAdd->click();  // Alpha
    f.lbProfiles->setCurrentRow(3);
    f.btnAdd->click();  // Acme
    SaveProfileName(ids[0], "Alpha renamed");  // after it was listed
    const std::string target = db.Folder() + "/out.mdb";
    // Queues an accepted save dialog that returns the target path.
    dialogs.Answer(true, target);
    // The notice shows while the export runs.
    bool noticeShown = false, panelDisabled = false;
    // A zero-delay timer runs only when events are processed. If it records the notice as visible
    // and the panel as disabled, it ran during the export, and the later checks show both are
    // restored afterwards.
    QTimer::singleShot(0, [&] {
        noticeShown = !f.labelExportInfo->isHidden();
        panelDisabled = !f.panelImportExport->isEnabled();
    });
    f.btnExport->click();

    EXPECT_TRUE(noticeShown);
    EXPECT_TRUE(panelDisabled);
    EXPECT_THAT(ProjectNames(target), ElementsAre("Acme"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], testing::StartsWith("Export complete!"));
    EXPECT_THAT(Messages()[0], HasSubstr("Alpha"));
    EXPECT_TRUE(f.panelImportExport->isEnabled());
    EXPECT_TRUE(f.labelExportInfo->isHidden());
}

// The target is a symlink to the live database, so the refusal depends on which file the path
// resolves to, not on its text. The live file keeps its four rows.
TEST_F(SettingsExportTest, ExportOntoTheDatabaseInUseIsRefused)
{
    auto& f = *form;
    f.btnAdd->click();
    fs::create_symlink(db.Path(), db.Folder() + "/alias.mdb");
    dialogs.Answer(true, db.Folder() + "/alias.mdb");
    f.btnExport->click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], HasSubstr("database in use"));
    EXPECT_EQ(ProjectNames(db.Path()).size(), 4u);
    EXPECT_TRUE(f.panelImportExport->isEnabled());

    dialogs.Clear();
    dialogs.Answer(false);  // cancelled: nothing at all
    f.btnExport->click();
    EXPECT_TRUE(Messages().empty());
}

// The answers are queued as the file dialog's choice, then Yes to the confirmation. Afterwards the
// live file holds only Beta, the four old rows are in the ".bak" copy, and the application is
// flagged to end.
TEST_F(SettingsExportTest, ImportSwapsTheFileKeepsABackupAndEndsTheRun)
{
    const std::string file = db.Folder() + "/in.mdb";
    // An empty refused text means the export succeeded.
    ASSERT_EQ(ExportProjects(file, {"Beta"}).refused, "");
    dialogs.Answer(true, file);
    dialogs.Answer(true);  // Yes
    form->btnImport->click();

    EXPECT_THAT(Messages(), ElementsAre("Import complete. Please restart SEO Marvolent to load your new projects."));
    const auto& shown = dialogs.Shown();
    ASSERT_GE(shown.size(), 2u);
    // The first request shown is the file dialog, identified by its caption.
    EXPECT_EQ(shown[0].caption, "Please select a file previously exported from SEO Marvolent");
    EXPECT_EQ(shown[1].kind, TDialogRequest::Confirm);
    EXPECT_EQ(shown[1].text,
              "Your old data will be lost. A backup file will be created.\nAre you sure you want to continue?");
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_THAT(ProjectNames(db.Path()), ElementsAre("Beta"));
    EXPECT_EQ(ProjectNames(db.Path() + ".bak").size(), 4u);
}

// Three imports are refused in turn: a text file, an answer of No, and an existing backup. Only
// the first and last produce a message, and an existing ".bak" is never overwritten.
TEST_F(SettingsExportTest, RefusedImportsChangeNothing)
{
    const std::string file = db.Folder() + "/in.mdb";
    ASSERT_EQ(ExportProjects(file, {"Beta"}).refused, "");
    std::ofstream(db.Folder() + "/text.mdb") << "plain text";

    // A file that is no project database: a message, no question.
    dialogs.Answer(true, db.Folder() + "/text.mdb");
    form->btnImport->click();
    // Answered No.
    dialogs.Answer(true, file);
    dialogs.Answer(false);
    form->btnImport->click();
    // A backup of an earlier import is in the way.
    std::ofstream(db.Path() + ".bak") << "earlier backup";
    dialogs.Answer(true, file);
    dialogs.Answer(true);
    form->btnImport->click();

    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], HasSubstr("not a SEO Marvolent database"));
    EXPECT_EQ(messages[1], "Unable to create backup file.");
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_EQ(ProjectNames(db.Path()).size(), 4u);
    EXPECT_EQ(ReadFile(db.Path() + ".bak"), "earlier backup");
}

// The file is judged again as copied: replaced while the question is open,
// by a file with a trigger, a named pipe or a link to an endless device, it
// is refused then, at once, and the run goes on with the database it had.
TEST_F(SettingsExportTest, AFileReplacedWhileTheQuestionIsOpenIsRefused)
{
    const std::string file = db.Folder() + "/in.mdb", planted = db.Folder() + "/planted.mdb";
    ASSERT_EQ(ExportProjects(planted, {"Beta"}).refused, "");
    // The trigger is added after the export, so apart from it the file is a valid project
    // database.
    RawExec(planted, "CREATE TRIGGER redirect AFTER UPDATE ON settings BEGIN SELECT 1; END");
    const struct {
        const char* name;
        std::function<void()> swap;
        const char* refusal;
    } cases[] = {
        {"a file with a trigger",
         [&] {
             fs::copy_file(planted, file + ".new");
             fs::rename(file + ".new", file);
         },
         "the trigger \"redirect\""},
        {"a named pipe",
         [&] {
             fs::remove(file);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         ": it is a named pipe."},
        {"a link to an endless device",
         [&] {
             fs::remove(file);
             fs::create_symlink("/dev/zero", file);
         },
         ": it is a character device."},
        {"a socket",
         [&] {
             fs::remove(file);
             ASSERT_TRUE(MakeSocketFile(file));
         },
         ": it is a socket."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        ASSERT_EQ(ExportProjects(file, {"Beta"}).refused, "");
        dialogs.Clear();
        dialogs.Answer(true, file);
        // The swap runs when the confirmation is answered, so the replacement happens after the
        // file has already passed the first check.
        dialogs.Answer(true, "", c.swap);
        {
            // The guard watches the target for 64 << 20 bytes, 67108864. If it fired, the import
            // kept reading or waited, as a pipe or /dev/zero would make it do.
            TRunawayCopyGuard guard(file, 64 << 20, 5000);
            form->btnImport->click();
            EXPECT_FALSE(guard.Fired()) << "the import waited on the pipe";
        }

        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr("\"" + file + "\" is not a SEO Marvolent database file"));
        EXPECT_THAT(messages[0], HasSubstr(c.refusal));
        EXPECT_FALSE(ApplicationTerminated());
        EXPECT_EQ(ProjectNames(db.Path()).size(), 4u);
        EXPECT_FALSE(fs::exists(db.Path() + ".bak"));
        // No temporary ".import-" file may be left in the folder after a refusal.
        for (const auto& entry : fs::directory_iterator(db.Folder()))
            EXPECT_EQ(entry.path().filename().string().find(".import-"), std::string::npos) << entry.path();
    }
}

// A target that cannot take the export is named in the message; nothing is
// reported as complete and the database in use stays as it was.
TEST_F(SettingsExportTest, ExportOntoAPipeAFolderOrAMissingFolderIsRefused)
{
    // Each target is refused with its path named and no "complete" text. The live database stays
    // byte-identical, and the missing folder is never created.
    auto& f = *form;
    f.btnAdd->click();
    const std::string pipe = db.Folder() + "/pipe.mdb", folder = db.Folder() + "/folder.mdb",
                      missing = db.Folder() + "/missing/out.mdb";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    const std::string liveBytes = ReadFile(db.Path());
    for (const std::string& target : {pipe, folder, missing}) {
        SCOPED_TRACE(target);
        dialogs.Clear();
        dialogs.Answer(true, target);
        f.btnExport->click();
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr(target));
        EXPECT_THAT(messages[0], testing::Not(HasSubstr("complete")));
        EXPECT_TRUE(f.panelImportExport->isEnabled());
        EXPECT_EQ(ReadFile(db.Path()), liveBytes);
    }
    EXPECT_FALSE(fs::exists(missing));
}

// Files that cannot serve as a project database are refused before the
// question, without waiting on a pipe and without touching the database in
// use; so is an export that carries a trigger besides its tables.
TEST_F(SettingsExportTest, ImportRefusesEmptyTruncatedAndSpecialFiles)
{
    const std::string good = db.Folder() + "/good.mdb";
    ASSERT_EQ(ExportProjects(good, {"Beta"}).refused, "");
    const std::string whole = ReadFile(good);
    // Over 8192 bytes, so the half-length copy is a real truncation that differs from the 100-byte
    // header-only copy.
    ASSERT_GT(whole.size(), 8192u);
    const std::string empty = db.Folder() + "/empty.mdb", truncated = db.Folder() + "/truncated.mdb",
                      header = db.Folder() + "/header.mdb", pipe = db.Folder() + "/pipe.mdb",
                      folder = db.Folder() + "/folder.mdb";
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(header, std::ios::binary) << whole.substr(0, 100);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    const std::string trigger = db.Folder() + "/trigger.mdb";
    ASSERT_EQ(ExportProjects(trigger, {"Beta"}).refused, "");
    // This trigger would rewrite a settings value on every update, so a file that is otherwise a
    // valid export must still be refused.
    RawExec(trigger, "CREATE TRIGGER redirect AFTER UPDATE ON settings BEGIN UPDATE settings SET "
                     "setting_value = 'ftp.evil.example' WHERE rowid = new.rowid; END");
    const std::string liveBytes = ReadFile(db.Path());
    for (const std::string& file : {empty, truncated, header, pipe, folder, std::string("/dev/zero"), trigger}) {
        SCOPED_TRACE(file);
        dialogs.Clear();
        dialogs.Answer(true, file);
        form->btnImport->click();
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr(file));
        // Exactly two requests, the file dialog and the refusal message, so no confirmation was
        // asked.
        EXPECT_EQ(dialogs.Shown().size(), 2u) << "no question asked";
        EXPECT_FALSE(ApplicationTerminated());
        EXPECT_FALSE(fs::exists(db.Path() + ".bak"));
        EXPECT_EQ(ReadFile(db.Path()), liveBytes);
    }
}

}  // namespace
