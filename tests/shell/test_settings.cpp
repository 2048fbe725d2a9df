/*
 * Tests the settings form against a temporary database with scripted boxes. The fixture makes a
 * main window with one project open. The form is created once, docked through the Settings button
 * when needed, and rebuilt by Restart over a new main window with the same database. Tests check
 * what the form loads into its boxes, what each tab's save button writes to the settings, profiles
 * and profile_data tables, and how templates load and save through file pickers that TFileChoices
 * answers. StoredSettings reads the settings table directly, so a row stored empty can be told
 * from a row never written.
 */
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uApplication.h"
#include "uDatabase.h"
#include "uDialogs.h"
#include "uFormSettings.h"
#include "uHelper.h"
#include "uMain.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>

namespace {
int AddProject(const std::string& name)
{
    return AddProjectRow(GetDatabaseFileName(), name);
}

// Every stored setting of a project, rows present with empty values included.
std::map<std::string, std::string> StoredSettings(int id)
{
    std::map<std::string, std::string> rows;
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "settings");
    // Only this project's rows are kept; a later row with the same name overwrites an earlier one
    // in the map.
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("profile_id").AsInteger() == id)
            rows[t.FieldByName("setting_name").AsString()] = t.FieldByName("setting_value").AsString();
    return rows;
}

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// The template the form shows before any load, for a project without a remembered file, and when
// that file is gone; lines end in LF only.
const char* const DefaultTemplateText =
    "<html>\n"
    "        <head>\n"
    "                <title><%page_title%></title>\n"
    "        </head>\n"
    "        <body>\n"
    "                <p>Links Pages</p>\n"
    "                <%links%>\n"
    "        </body>\n"
    "</html>";

// Picks files and folders in place of the person at the screen (the shared
// scripted dialogs answer questions only) and records every box shown.
class TFileChoices {
public:
    TFileChoices()
    {
        // Every request is recorded. Non-file requests are answered true with the value untouched.
        SetDialogResponder([this](const TDialogRequest& request, std::string& value) {
            shown.push_back(request);
            if (request.kind != TDialogRequest::OpenFile && request.kind != TDialogRequest::SaveFile
                && request.kind != TDialogRequest::Folder)
                return true;
            // A picker with no queued choice fails the test and is cancelled.
            if (choices_.empty()) {
                ADD_FAILURE() << "unexpected dialog: " << request.caption;
                return false;
            }
            auto [ok, chosen] = choices_.front();
            choices_.pop_front();
            // The value a picker arrives with is where it was opened, recorded before the choice
            // replaces it.
            started.push_back(value);
            value = chosen;
            return ok;
        });
    }
    // The responder is removed first, so nothing calls into this object while it is destroyed;
    // unused choices fail the test.
    ~TFileChoices()
    {
        SetDialogResponder(nullptr);
        EXPECT_TRUE(choices_.empty()) << choices_.size() << " choices were never asked for";
    }
    void Choose(const std::string& path) { choices_.emplace_back(true, path); }
    void Cancel() { choices_.emplace_back(false, ""); }
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out;
        for (const auto& r : shown)
            if (r.kind == TDialogRequest::Error)
                out.push_back(r.text);
        return out;
    }

    std::vector<TDialogRequest> shown;
    std::vector<std::string> started;  // what each picker was opened at

private:
    // Choices are consumed first in, first out, one per picker shown.
    std::deque<std::pair<bool, std::string>> choices_;
};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TMain>();
        // Stopped so nothing the main window's timer drives runs during a test.
        main->Timer->stop();
        id = AddProject("Alpha");
        main->ProfileID = id;
    }
    void TearDown() override
    {
        // A form that was never docked has no parent and is deleted here; a docked one goes with
        // the main window, and QPointer turns null if it went first.
        if (form && !form->parentWidget())
            delete form.data();
        main.reset();
    }

    // The form is created on first use and registered as the Settings section, so later calls
    // return the same form.
    TformSettings& Form()
    {
        if (!form) {
            form = new TformSettings;
            main->SectionSettings = form;
        }
        return *form;
    }
    // As the section button does it.
    TformSettings& Dock()
    {
        Form();
        main->show();
        main->btnSettings->click();
        return *form;
    }
    // A later run of the program: a fresh form over the same database.
    TformSettings& Restart()
    {
        // As in TearDown, only an undocked form is deleted by hand; the new main window keeps the
        // same project open.
        if (form && !form->parentWidget())
            delete form.data();
        main = std::make_unique<TMain>();
        main->Timer->stop();
        main->ProfileID = id;
        form = nullptr;
        return Form();
    }

    TTempDatabase db;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    QPointer<TformSettings> form;
    int id = 0;
};

// Pairs a settings key with the line edit member that shows it.
struct TKeyBox {
    const char* key;
    QLineEdit* TformSettings::*box;
};

// The two password keys appear twice because each fills both its box and its retype box.
const TKeyBox LoadedBoxes[] = {
    {"locallinksdir", &TformSettings::editFolder},
    {"linkpagesextension", &TformSettings::editExtension},
    {"redirecturl", &TformSettings::editRedirectURL},
    {"ftpserver", &TformSettings::editServer},
    {"ftpuser", &TformSettings::editUsername},
    {"ftppass", &TformSettings::editPass},
    {"ftppass", &TformSettings::editPassRet},
    {"ftpremotedir", &TformSettings::editRemoteDir},
    {"linkspageurl", &TformSettings::editLinksURL},
    {"emailfrom", &TformSettings::editFrom},
    {"emailreplyto", &TformSettings::editReplyTo},
    {"emailpop", &TformSettings::editPOP},
    {"emailsmtp", &TformSettings::editSMTP},
    {"emailpopport", &TformSettings::editPOPPort},
    {"emailsmtpport", &TformSettings::editSMTPPort},
    {"emailuser", &TformSettings::editEmailUser},
    {"emailpass", &TformSettings::editEmailPass},
    {"emailpass", &TformSettings::editEmailPassRet},
};
}

// Before any load the form shows its own initial texts, such as 20 links per page, which differ
// from a new project's loaded 10.
TEST_F(SettingsTest, FormHasItsTabsInOrderAndStartsWithTheInitialTexts)
{
    auto& f = Form();
    const char* tabs[][2] = {
        {"tabGeneralSettings", "General Settings"}, {"tabLinkPageSettings", "Link Page Settings"},
        {"tabTemplateSettings", "Links Page Templates"}, {"tabEmailSettings", "Email Settings"},
        {"tabFTPSettings", "FTP Settings"}, {"tabImpex", "Import/Export"}, {"tabAbout", "About"},
    };
    ASSERT_EQ(f.pageSettings->count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.pageSettings->widget(i)->objectName().toStdString(), tabs[i][0]);
        EXPECT_EQ(f.pageSettings->tabText(i).toStdString(), tabs[i][1]);
    }
    EXPECT_EQ(Text(f.editFolder), "/tmp/");
    EXPECT_EQ(Text(f.editExtension), ".htm");
    EXPECT_EQ(Text(f.editNumber), "20");
    EXPECT_EQ(f.udNumber->Position(), 20);
    EXPECT_TRUE(f.cbShowSEOMarvolent->isChecked());
    EXPECT_EQ(f.TemplateText(), DefaultTemplateText);
    for (auto* box : {f.editPass, f.editPassRet, f.editEmailPass, f.editEmailPassRet})
        EXPECT_EQ(box->echoMode(), QLineEdit::Password) << box->objectName().toStdString();
    // Export waits for an entry in the export list.
    EXPECT_FALSE(f.btnExport->isEnabled());
    for (auto* b : {f.btnAdd, f.btnRemove, f.btnImport})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(f.btnExport->text().toStdString(), "Export Selected");
    EXPECT_EQ(f.btnImport->text().toStdString(), "Import File");
    EXPECT_FALSE(f.labelExportInfo->isVisibleTo(&f));
    EXPECT_FALSE(f.SettingsLoaded());
}

TEST_F(SettingsTest, FirstShowLoadsTheOpenProjectsValuesTrimmed)
{
    // The other project holds a value under every key, so loading the wrong project's rows would
    // show.
    const int other = AddProject("  Beta  ");
    SaveProfileName(id, "  Alpha site ");
    SaveProfileUrl(id, "  http://alpha.example.com/  ");
    for (const auto& kb : LoadedBoxes) {
        SetSetting(id, kb.key, std::string("  ") + kb.key + " value \t");
        SetSetting(other, kb.key, "other project");
    }
    SetSetting(id, "linksperpage", " 35 ");

    auto& f = Dock();
    EXPECT_TRUE(f.SettingsLoaded());
    // Stored values have blanks and a tab around them; loading trims both ends.
    for (const auto& kb : LoadedBoxes)
        EXPECT_EQ(Text(f.*kb.box), std::string(kb.key) + " value") << kb.key;
    EXPECT_EQ(Text(f.editProfileName), "Alpha site");
    EXPECT_EQ(Text(f.editSiteURL), "http://alpha.example.com/");
    EXPECT_EQ(Text(f.editNumber), "35");
    EXPECT_EQ(f.udNumber->Position(), 35);

    // The project list shows trimmed names, with its first entry selected.
    ASSERT_EQ(f.lbProfiles->count(), 2);
    EXPECT_EQ(f.lbProfiles->item(0)->text().toStdString(), "Alpha site");
    EXPECT_EQ(f.lbProfiles->item(1)->text().toStdString(), "Beta");
    EXPECT_EQ(f.lbProfiles->currentRow(), 0);
    EXPECT_TRUE(dialogs.Shown().empty());
}

// A project with no stored rows gets empty boxes, 10 links per page rather than the initial 20,
// and the default template.
TEST_F(SettingsTest, NewProjectShowsEmptyBoxesTenLinksPerPageAndTheDefaultTemplate)
{
    auto& f = Dock();
    for (const auto& kb : LoadedBoxes)
        EXPECT_EQ(Text(f.*kb.box), "") << kb.key;
    EXPECT_EQ(Text(f.editSiteURL), "");
    EXPECT_EQ(Text(f.editNumber), "10");
    EXPECT_EQ(f.udNumber->Position(), 10);
    EXPECT_EQ(f.TemplateText(), DefaultTemplateText);
}

TEST_F(SettingsTest, LinksPerPageFallsBackToTenAndStaysInItsRange)
{
    struct TCase {
        const char* stored;
        int position;
    };
    // Anything that is not a whole number falls back to 10, including overflow; a leading plus is
    // accepted; numbers outside 0 to 100 are clamped, so 250 gives 100 and -5 gives 0.
    const TCase cases[] = {
        {"", 10}, {"abc", 10}, {"12abc", 10}, {"1.5", 10}, {"99999999999", 10},
        {"0", 0}, {"35", 35}, {"+7", 7}, {"250", 100}, {"-5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetSetting(id, "linksperpage", c.stored);
        // A restart per case makes the form load the new value afresh.
        auto& f = Restart();
        f.EnsureSettingsLoaded();
        EXPECT_EQ(f.udNumber->Position(), c.position);
        EXPECT_EQ(Text(f.editNumber), std::to_string(c.position));
    }
}

TEST_F(SettingsTest, ArrowsStepFromTheTypedNumberWithinTheRange)
{
    struct TCase {
        const char* typed;
        int direction;
        const char* shown;
    };
    auto& f = Form();
    f.udNumber->SetPosition(20);
    // Cases run in order on one form: after 31, junk steps from 31 to 32. 500 is clamped to 100
    // before the step, giving 99.
    const TCase cases[] = {
        {"30", 1, "31"}, {"junk", 1, "32"},  // junk: steps from the last number shown
        {"30", -1, "29"}, {"100", 1, "100"}, {"0", -1, "0"}, {"500", -1, "99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f.editNumber->setText(c.typed);
        f.udNumber->Step(c.direction);
        EXPECT_EQ(Text(f.editNumber), c.shown);
    }
    f.editNumber->setText("7");
    // The up button steps by one from the typed 7.
    f.udNumber->findChild<QToolButton*>("btnUp")->click();
    EXPECT_EQ(Text(f.editNumber), "8");
}

TEST_F(SettingsTest, LaterShowsNeverOverwriteWhatTheUserTyped)
{
    SetSetting(id, "linkspageurl", "http://stored.example.com/links/");
    SetSetting(id, "ftpserver", "ftp.stored.example.com");
    auto& f = Dock();
    ASSERT_EQ(Text(f.editLinksURL), "http://stored.example.com/links/");

    f.editLinksURL->setText("http://typed.example.com/");
    f.editServer->setText("typed.example.com");
    f.memoTemplateSettings->setPlainText("typed template");
    SetSetting(id, "linkspageurl", "http://changed.example.com/");

    // Hiding, minimizing, switching sections and asking again to load all leave the first load's
    // boxes alone, so typed text survives a changed stored value.
    f.hide();
    f.show();
    main->showMinimized();
    main->showNormal();
    main->btnPromoteClick();
    main->btnSettings->click();
    f.FormShow();
    f.EnsureSettingsLoaded();
    QCoreApplication::processEvents();

    EXPECT_EQ(Text(f.editLinksURL), "http://typed.example.com/");
    EXPECT_EQ(Text(f.editServer), "typed.example.com");
    EXPECT_EQ(f.TemplateText(), "typed template");
    EXPECT_EQ(f.lbProfiles->count(), 1) << "the project list is filled once";
}

TEST_F(SettingsTest, EnsureSettingsLoadedFillsTheBoxesTheGeneratorReadsWithoutShowing)
{
    TTempFolder folder;
    const std::string file = folder.Path() + "/links.html";
    // Lines are CRLF with a final break; the memo gets LF lines and no final break.
    WriteFile(file, "<html>\r\n<%links%>\r\n</html>\r\n");
    SetSetting(id, "linkspageurl", " http://alpha.example.com/links/ ");
    SetSetting(id, "templatefile", file);

    auto& f = Form();
    f.EnsureSettingsLoaded();
    // The generator can get its boxes filled while the form stays hidden.
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Text(f.editLinksURL), "http://alpha.example.com/links/");
    EXPECT_EQ(f.TemplateText(), "<html>\n<%links%>\n</html>");

    // Showing afterwards keeps what is there.
    f.editLinksURL->setText("typed");
    Dock();
    EXPECT_EQ(Text(f.editLinksURL), "typed");
}

TEST_F(SettingsTest, NothingLoadsBeforeAProjectIsOpen)
{
    SetSetting(id, "linkspageurl", "http://alpha.example.com/links/");
    // ProfileID 0 means no project is open, so neither loading nor showing fills anything.
    main->ProfileID = 0;
    auto& f = Form();
    f.EnsureSettingsLoaded();
    f.show();
    EXPECT_FALSE(f.SettingsLoaded());
    EXPECT_EQ(f.lbProfiles->count(), 0);

    main->ProfileID = id;
    f.EnsureSettingsLoaded();
    EXPECT_TRUE(f.SettingsLoaded());
    EXPECT_EQ(Text(f.editLinksURL), "http://alpha.example.com/links/");
}

TEST_F(SettingsTest, EachTabSavesOnlyItsOwnKeysTrimmedAndSilently)
{
    struct TTab {
        const char* name;
        QPushButton* TformSettings::*button;
        std::vector<TKeyBox> boxes;
    };
    // Each tab lists the keys its button is expected to write, and no others.
    const TTab tabs[] = {
        {"link page", &TformSettings::btnSaveLinkSettings,
         {{"locallinksdir", &TformSettings::editFolder}, {"linkpagesextension", &TformSettings::editExtension},
          {"linksperpage", &TformSettings::editNumber}, {"redirecturl", &TformSettings::editRedirectURL}}},
        {"ftp", &TformSettings::btnSaveFTPSettings,
         {{"ftpserver", &TformSettings::editServer}, {"ftpuser", &TformSettings::editUsername},
          {"ftppass", &TformSettings::editPass}, {"ftpremotedir", &TformSettings::editRemoteDir}}},
        {"email", &TformSettings::btnSaveEmailSettings,
         {{"emailfrom", &TformSettings::editFrom}, {"emailreplyto", &TformSettings::editReplyTo},
          {"emailpop", &TformSettings::editPOP}, {"emailsmtp", &TformSettings::editSMTP},
          {"emailpopport", &TformSettings::editPOPPort}, {"emailsmtpport", &TformSettings::editSMTPPort},
          {"emailuser", &TformSettings::editEmailUser}, {"emailpass", &TformSettings::editEmailPass}}},
    };
    auto& f = Dock();
    // Every box of every tab gets typed text, so a tab saving a neighbour's box shows up.
    for (const auto& kb : LoadedBoxes)
        (f.*kb.box)->setText(QString("  typed ") + kb.key + "  ");
    f.editNumber->setText(" 42 ");
    f.editProfileName->setText(" Renamed ");

    std::map<std::string, std::string> expected;
    for (const auto& tab : tabs) {
        SCOPED_TRACE(tab.name);
        (f.*tab.button)->click();
        // The expected map grows tab by tab, so each click must add only its own keys, trimmed;
        // the number box gives "42".
        for (const auto& kb : tab.boxes)
            expected[kb.key] = kb.key == std::string("linksperpage") ? "42" : std::string("typed ") + kb.key;
        EXPECT_EQ(StoredSettings(id), expected);
    }
    EXPECT_EQ(GetProfileName(id), "Alpha") << "only the General Settings tab saves the name";
    EXPECT_TRUE(dialogs.Shown().empty());
}

// The General tab trims the name and the links URL, but writes the site URL to profile_data
// exactly as typed; the main caption is not updated.
TEST_F(SettingsTest, GeneralSettingsSaveTheNameTrimmedTheUrlAsTypedAndKeepTheCaption)
{
    main->setWindowTitle("SEO Marvolent - Alpha");
    auto& f = Dock();
    f.editProfileName->setText("  New name  ");
    f.editSiteURL->setText("  http://site.example.com/  ");
    f.editLinksURL->setText("  http://site.example.com/links/  ");
    f.btnSaveGeneralSettings->click();

    EXPECT_EQ(GetProfileName(id), "New name");
    EXPECT_EQ(StoredSettings(id), (std::map<std::string, std::string>{{"linkspageurl", "http://site.example.com/links/"}}));
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profile_data");
    ASSERT_TRUE(t.Locate("profile_id", int64_t(id)));
    EXPECT_EQ(t.FieldByName("page_url").AsString(), "  http://site.example.com/  ");
    t.Close();
    EXPECT_EQ(main->windowTitle().toStdString(), "SEO Marvolent - Alpha");

    // Shown without the blanks at the next run; an empty name is stored empty.
    auto& again = Restart();
    // Loading trims the stored site URL for display, while profile_data keeps its blanks.
    again.EnsureSettingsLoaded();
    EXPECT_EQ(Text(again.editSiteURL), "http://site.example.com/");
    again.editProfileName->setText("   ");
    again.btnSaveGeneralSettingsClick();
    EXPECT_EQ(GetProfileName(id), "");
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(SettingsTest, PasswordPairsMustMatchAfterTrimming)
{
    struct TCase {
        const char* name;
        QPushButton* TformSettings::*button;
        QLineEdit* TformSettings::*pass;
        QLineEdit* TformSettings::*retyped;
        const char* key;
        size_t keysSaved;
    };
    // The FTP tab writes 4 keys and the email tab 8, which the final total of 12 adds up.
    const TCase cases[] = {
        {"ftp", &TformSettings::btnSaveFTPSettings, &TformSettings::editPass, &TformSettings::editPassRet, "ftppass", 4},
        {"email", &TformSettings::btnSaveEmailSettings, &TformSettings::editEmailPass,
         &TformSettings::editEmailPassRet, "emailpass", 8},
    };
    auto& f = Dock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        (f.*c.pass)->setText("secret");
        (f.*c.retyped)->setText("Secret");
        (f.*c.button)->click();
        ASSERT_EQ(dialogs.Texts(), std::vector<std::string>{"You must enter the same password in both fields!"});
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Message);
        EXPECT_EQ(StoredSettings(id).count(c.key), 0u) << "nothing of the tab is stored";

        dialogs.Clear();
        (f.*c.pass)->setText("  tolk5293 ");
        (f.*c.retyped)->setText("tolk5293");
        (f.*c.button)->click();
        EXPECT_TRUE(dialogs.Shown().empty());
        EXPECT_EQ(StoredSettings(id)[c.key], "tolk5293");

        (f.*c.pass)->clear();
        (f.*c.retyped)->clear();
        (f.*c.button)->click();
        EXPECT_TRUE(dialogs.Shown().empty());
        auto stored = StoredSettings(id);
        ASSERT_EQ(stored.count(c.key), 1u) << "an empty password is stored as a row";
        EXPECT_EQ(stored[c.key], "");
    }
    EXPECT_EQ(StoredSettings(id).size(), 12u);
}

TEST_F(SettingsTest, BrowseFillsTheFolderBoxWithATrailingSlashAndStoresNothing)
{
    auto& f = Dock();
    // OK at the folder the picker was opened at.
    f.editFolder->setText("  /srv/links  ");
    dialogs.Answer(true, "/srv/links");
    f.btnBrowse->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Folder);
    EXPECT_EQ(dialogs.Shown()[0].caption, "Select a folder");
    EXPECT_EQ(dialogs.Shown()[0].text, "/srv/links");
    EXPECT_EQ(Text(f.editFolder), "/srv/links/");

    // Each picker opens at the box's current value. A chosen path that already ends in a slash is
    // kept as is, and Cancel leaves the box unchanged.
    TFileChoices choices;
    choices.Choose("/home/user/out/");
    choices.Choose("/home/user/pages");
    choices.Cancel();
    f.btnBrowseClick();
    EXPECT_EQ(Text(f.editFolder), "/home/user/out/");
    f.btnBrowseClick();
    EXPECT_EQ(Text(f.editFolder), "/home/user/pages/");
    f.btnBrowseClick();
    EXPECT_EQ(Text(f.editFolder), "/home/user/pages/");
    EXPECT_EQ(choices.started, (std::vector<std::string>{"/srv/links/", "/home/user/out/", "/home/user/pages/"}));
    // Browsing only fills the box; nothing reaches the settings table until a save.
    EXPECT_TRUE(StoredSettings(id).empty());
}

TEST_F(SettingsTest, SaveTemplateWritesCrLfLinesAndRemembersTheFile)
{
    TTempFolder folder;
    const std::string file = folder.Path() + "/mine.html";
    auto& f = Dock();
    TFileChoices choices;
    // LF breaks become CRLF on save, while non-ASCII characters and the tab come out unchanged.
    f.memoTemplateSettings->setPlainText(QString::fromUtf8("<p>caf\u00e9\u00a0&</p>\n\t<%links%>\n"));
    // Saved over, an owner-only file stays so.
    WriteFile(file, "old");
    // Overwriting an existing file keeps its permission bits, checked by FileMode below.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    choices.Choose(file);
    f.btnSaveTemplate->click();

    ASSERT_EQ(choices.shown.size(), 1u);
    EXPECT_EQ(choices.shown[0].kind, TDialogRequest::SaveFile);
    EXPECT_EQ(choices.shown[0].caption, "Save Template");
    // The filter is passed in the pipe-separated form that QtFileFilter converts.
    EXPECT_EQ(choices.shown[0].text,
              "Template Files (*.html)|*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(ReadFile(file), "<p>caf\u00e9\u00a0&</p>\r\n\t<%links%>\r\n");
    EXPECT_EQ(GetSetting(id, "templatefile"), file);
    EXPECT_EQ(FileMode(file), 0600u);

    // Cancelled: nothing written, nothing remembered.
    choices.Cancel();
    f.memoTemplateSettings->setPlainText("changed");
    f.btnSaveTemplateClick();
    EXPECT_EQ(ReadFile(file), "<p>caf\u00e9\u00a0&</p>\r\n\t<%links%>\r\n");

    // A file that cannot be written is an error; the remembered file stays.
    choices.Choose(folder.Path() + "/missing/other.html");
    f.btnSaveTemplate->click();
    ASSERT_EQ(choices.Errors().size(), 1u);
    EXPECT_NE(choices.Errors()[0].find("missing/other.html"), std::string::npos);
    EXPECT_EQ(GetSetting(id, "templatefile"), file);
}

TEST_F(SettingsTest, LoadTemplateReplacesTheMemoOnlyWhenTheFileReads)
{
    TTempFolder folder;
    const std::string file = folder.Path() + "/mixed.txt";
    // CRLF, LF and lone CR breaks all become LF in the memo.
    WriteFile(file, "one\r\ntwo\nthree\rfour");
    auto& f = Dock();
    TFileChoices choices;
    choices.Choose(file);
    f.btnLoadTemplate->click();
    ASSERT_EQ(choices.shown.size(), 1u);
    EXPECT_EQ(choices.shown[0].kind, TDialogRequest::OpenFile);
    EXPECT_EQ(choices.shown[0].caption, "Load Template");
    EXPECT_EQ(f.TemplateText(), "one\ntwo\nthree\nfour");
    EXPECT_EQ(GetSetting(id, "templatefile"), file);

    // An unreadable file is reported and costs neither the memo nor the remembered path.
    f.memoTemplateSettings->setPlainText("work in progress");
    choices.Choose(folder.Path() + "/gone.html");
    f.btnLoadTemplate->click();
    // A missing file gives one error naming it; both memo and remembered path stay.
    ASSERT_EQ(choices.Errors().size(), 1u);
    EXPECT_NE(choices.Errors()[0].find("gone.html"), std::string::npos);
    EXPECT_EQ(f.TemplateText(), "work in progress");
    EXPECT_EQ(GetSetting(id, "templatefile"), file);
    choices.Choose(folder.Path());
    // Called directly rather than clicked, the refusal escapes as an exception instead of reaching
    // the default handler.
    EXPECT_THROW(f.btnLoadTemplateClick(), std::exception) << "a folder is not a template";
    EXPECT_EQ(f.TemplateText(), "work in progress");

    choices.Cancel();
    f.btnLoadTemplateClick();
    EXPECT_EQ(f.TemplateText(), "work in progress");

    // A template written in another encoding keeps its characters.
    const std::string latin1 = folder.Path() + "/latin1.html";
    // Bytes that are not valid UTF-8 are read in another code page, so the single byte still shows
    // as é.
    WriteFile(latin1, "<p>caf\xe9</p>\r\n");
    choices.Choose(latin1);
    f.btnLoadTemplateClick();
    EXPECT_EQ(f.TemplateText(), "<p>caf\u00e9</p>");
}

// What is no regular file is refused before it is opened: a pipe would block
// the window until someone writes to it, and /dev/zero would never end.
TEST_F(SettingsTest, LoadTemplateRefusesPipesDevicesAndFoldersWithoutWaiting)
{
    TTempFolder folder;
    const std::string fifo = folder.Path() + "/pipe.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = folder.Path() + "/empty.html";
    WriteFile(empty, "");
    struct TCase {
        std::string path;
        bool reads;
    };
    // Only the empty regular file reads, giving an empty memo; every other case throws with its
    // path in the message and keeps the memo.
    const TCase cases[] = {{fifo, false}, {"/dev/zero", false}, {folder.Path(), false}, {empty, true}};
    auto& f = Dock();
    TFileChoices choices;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        f.memoTemplateSettings->setPlainText("work in progress");
        choices.Choose(c.path);
        if (c.reads) {
            f.btnLoadTemplateClick();
            EXPECT_EQ(f.TemplateText(), "");
            continue;
        }
        try {
            f.btnLoadTemplateClick();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.TemplateText(), "work in progress");
    }
}

// A Windows-1252 template is shown decoded and saved back byte for byte;
// a UTF-8 one likewise stays UTF-8.
TEST_F(SettingsTest, TemplatesKeepTheirCodePageThroughLoadAndSave)
{
    TTempFolder folder;
    struct TCase {
        const char* what;
        std::string bytes;
        std::string shown;
        TCodePage codePage;
    };
    // Every byte survives load and save in the code page the file came in, including one
    // Windows-1252 leaves unassigned, and CRLF breaks return on save.
    const TCase cases[] = {
        {"windows-1252", "<meta charset=\"windows-1252\">\r\n<p>\x93" "caf\xe9\x94 \x80 \x81</p>\r\n",
         "<meta charset=\"windows-1252\">\n<p>\u201ccaf\u00e9\u201d \u20ac \u0081</p>", TCodePage::Windows1252},
        {"utf-8", "<p>\xe2\x80\x9c" "caf\xc3\xa9\xe2\x80\x9d</p>\r\n", "<p>\u201ccaf\u00e9\u201d</p>",
         TCodePage::Utf8},
    };
    auto& f = Dock();
    TFileChoices choices;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = folder.Path() + "/in.html", out = folder.Path() + "/out.html";
        WriteFile(in, c.bytes);
        choices.Choose(in);
        f.btnLoadTemplateClick();
        EXPECT_EQ(f.TemplateText(), c.shown);
        EXPECT_EQ(f.TemplateCodePage(), c.codePage);
        choices.Choose(out);
        f.btnSaveTemplateClick();
        EXPECT_EQ(ReadFile(out), c.bytes);
    }

    // A character typed that Windows-1252 has no byte for is saved as a reference.
    const std::string in = folder.Path() + "/typed.html", out = folder.Path() + "/typed-out.html";
    WriteFile(in, "caf\xe9\r\n");
    choices.Choose(in);
    f.btnLoadTemplateClick();
    // 日 has no Windows-1252 byte, so it is saved as its decimal code point, 26085, in a numeric
    // reference.
    f.memoTemplateSettings->setPlainText(QString::fromUtf8("caf\u00e9 \u65e5"));
    choices.Choose(out);
    f.btnSaveTemplateClick();
    EXPECT_EQ(ReadFile(out), "caf\xe9 &#26085;\r\n");
}

TEST_F(SettingsTest, RememberedTemplateComesBackAtTheNextRunOrTheDefaultWhenItIsGone)
{
    TTempFolder folder;
    const std::string file = folder.Path() + "/kept.html";
    WriteFile(file, "<html><%page_title%>\r\n<%links%></html>\r\n");
    TFileChoices choices;
    choices.Choose(file);
    Dock().btnLoadTemplateClick();
    // The path remembered by the load comes back at the next run, and its file is read again.
    auto& next = Restart();
    next.EnsureSettingsLoaded();
    EXPECT_EQ(next.TemplateText(), "<html><%page_title%>\n<%links%></html>");

    std::filesystem::remove(file);
    auto& after = Restart();
    after.EnsureSettingsLoaded();
    EXPECT_EQ(after.TemplateText(), DefaultTemplateText);
    // Only the first load's picker was recorded, so a missing remembered file shows no error and
    // falls back silently.
    EXPECT_EQ(choices.shown.size(), 1u) << "a missing remembered file is ignored";
}

TEST(FileDialogFilter, WindowsFiltersBecomeQtFilters)
{
    // Pipe-separated name and pattern pairs become ";;"-joined Qt filters. "*.*" becomes "*",
    // semicolon-separated patterns become space-separated in parentheses, and a name that already
    // lists its patterns is not given them twice.
    const std::pair<const char*, const char*> cases[] = {
        {"Template Files (*.html)|*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*",
         "Template Files (*.html);;Text Files (*.txt);;All Files (*)"},
        {"SEO Marvolent files (*.mdb)|*.mdb", "SEO Marvolent files (*.mdb)"},
        {"Web pages|*.htm;*.html", "Web pages (*.htm *.html)"},
        {"Web pages (*.htm;*.html)|*.htm;*.html", "Web pages (*.htm *.html)"},
    };
    for (const auto& [windows, qt] : cases)
        EXPECT_EQ(QtFileFilter(windows), qt) << windows;
}
