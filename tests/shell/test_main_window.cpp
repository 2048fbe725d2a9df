/*
 * Tests for the main window and the forms that CreateForms builds: their object names and
 * captions, the section buttons that dock a form into the client area and raise it, the 100 ms
 * timer that holds off until the promote section and the project dialog exist and then opens that
 * dialog modally, the maintain tab chosen by the sender's name, and how activation restores the
 * window. The fixture's members are built before SetUp, so every test's forms run against a fresh
 * temporary database with scripted dialogs. ResetApplicationTerminated runs both before
 * CreateForms and after DestroyForms, so one test's shutdown state never reaches the next.
 */
#include "PictureMeasures.h"
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uApplication.h"
#include "uDatabase.h"
#include "uFormAnalyze.h"
#include "uFormCaptcha.h"
#include "uFormMaintain.h"
#include "uFormNewEmails.h"
#include "uFormNewLink.h"
#include "uFormPromote.h"
#include "uFormSelectCategory.h"
#include "uFormSettings.h"
#include "uForms.h"
#include "uHelper.h"
#include "uMain.h"
#include "uProfileEditForm.h"
#include "uProjectSelection.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetApplicationTerminated();
        CreateForms();
    }
    void TearDown() override
    {
        DestroyForms();
        ResetApplicationTerminated();
    }

    // Looks the client area up by object name, so a renamed area gives null and the dereferences
    // that follow fail.
    QWidget* Client() { return Main->findChild<QWidget*>("clientArea"); }
    // The docked form in front: the last child raised in the client area.
    QWidget* Front()
    {
        // Walks every child and keeps the last visible widget. Hidden forms and children that are
        // not widgets are skipped, and the result is null when nothing is shown.
        QWidget* front = nullptr;
        for (QObject* child : Client()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible())
                front = w;
        return front;
    }

    // Both outlive the forms: they are constructed before SetUp runs and destroyed only after
    // TearDown.
    TTempDatabase db;
    TScriptedDialogs dialogs;
};
}

TEST_F(MainWindowTest, CreatesTheElevenFormsUnderTheirNames)
{
    // Main and the ten forms are the globals that CreateForms fills in. ASSERT stops the test on
    // the first null form, before its name is read.
    const std::pair<QWidget*, const char*> forms[] = {
        {Main, "Main"},
        {formPromote, "formPromote"},
        {formAnalyze, "formAnalyze"},
        {formProfile, "formProfile"},
        {formSelectProject, "formSelectProject"},
        {formNewLink, "formNewLink"},
        {formMaintain, "formMaintain"},
        {formSelectCategory, "formSelectCategory"},
        {formSettings, "formSettings"},
        {formNewMail, "formNewMail"},
        {formCapt, "formCapt"},
    };
    for (const auto& [form, name] : forms) {
        ASSERT_NE(form, nullptr) << name;
        EXPECT_EQ(form->objectName().toStdString(), name);
    }
    EXPECT_EQ(Main->windowTitle().toStdString(), "SEO Marvolent");
    EXPECT_EQ(Main->ProfileID, 0);
    EXPECT_EQ(Main->panelLeft->width(), 120);
    const std::pair<const char*, const char*> buttons[] = {
        {"btnPromote", "Promote Your Site"},
        {"btnAnalyze", "Analyze Your Site"},
        {"btnMaintain", "Maintain Your Site"},
        {"btnSettings", "Settings"},
    };
    for (const auto& [name, caption] : buttons) {
        auto* b = Main->panelLeft->findChild<QToolButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text().toStdString(), caption);
    }
    // The timer is already running straight after CreateForms; the first-tick test below depends
    // on that.
    auto* timer = Main->findChild<QTimer*>("Timer");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(Main->findChild<QLabel*>("labelLoading")->text().toStdString(), "Loading...");
}

// Each section button is a picture that reads at its size, with the caption
// under it, both within the button's 100 by 100 pixels.
TEST_F(MainWindowTest, SectionButtonsShowAPictureAboveTheirCaption)
{
    // The picture is drawn at the button's own icon size. The caption's width and the size hint's
    // height are both limited to the 100-pixel button.
    for (QToolButton* b : {Main->btnPromote, Main->btnAnalyze, Main->btnMaintain, Main->btnSettings}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->size(), QSize(100, 100));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        const QPixmap picture = b->icon().pixmap(b->iconSize());
        EXPECT_GE(ContentSpan(picture), 36);
        EXPECT_GT(InkShare(picture), 0.2);
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), 100);
        EXPECT_LE(b->sizeHint().height(), 100) << "picture and caption fit one above the other";
    }
}

TEST_F(MainWindowTest, TimerWaitsForThePromoteSectionAndTheProjectDialog)
{
    // The tick is called directly with ProjectDialog cleared. The timer must stay on and promote
    // stay undocked. The pointer is put back afterwards so TearDown finds the real dialog.
    QDialog* dialog = Main->ProjectDialog;
    Main->ProjectDialog = nullptr;
    Main->TimerTimer();
    EXPECT_TRUE(Main->Timer->isActive());
    EXPECT_EQ(formPromote->parentWidget(), nullptr);
    Main->ProjectDialog = dialog;
}

TEST_F(MainWindowTest, FirstTickDocksPromoteAndOpensTheProjectDialogModally)
{
    {
        // The cursor's block ends before the dialog's list is emptied and reloaded by FormCreate,
        // which picks up "My site".
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "profiles");
        t.Insert();
        t.FieldByName("profile_name").SetAsString("My site");
        t.Post();
    }
    formSelectProject->lbProject->clear();
    formSelectProject->FormCreate();
    Main->show();

    bool sawModal = false, promoteDocked = false, timerStopped = false;
    // Runs inside the dialog's modal loop once it is open: look, then choose the project.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!formSelectProject->isVisible())
            return;
        watcher.stop();
        sawModal = QApplication::activeModalWidget() == formSelectProject;
        promoteDocked = formPromote->parentWidget() == Client() && formPromote->isVisible();
        timerStopped = !Main->Timer->isActive();
        formSelectProject->btnOK->click();
    });
    watcher.start(10);
    // A ProfileID other than zero shows that the project was chosen. The wait gives up after 10000
    // ms.
    ASSERT_TRUE(WaitUntil([&] { return Main->ProfileID != 0; }, 10000));
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(promoteDocked);
    EXPECT_TRUE(timerStopped);
    EXPECT_EQ(Front(), formPromote);
    EXPECT_EQ(Main->windowTitle().toStdString(), "SEO Marvolent - My site");
    // No second dialog: the timer stays off for good.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main->Timer->isActive());
}

TEST_F(MainWindowTest, SectionButtonsDockTheirFormAndBringItToTheFront)
{
    Main->Timer->stop();
    Main->show();
    // Analyze appears twice, so a form that is already docked has to be raised again. Each time
    // its size must match the client area.
    const std::pair<QToolButton*, QWidget*> sections[] = {
        {Main->btnAnalyze, formAnalyze},
        {Main->btnMaintain, formMaintain},
        {Main->btnSettings, formSettings},
        {Main->btnPromote, formPromote},
        {Main->btnAnalyze, formAnalyze},
    };
    for (const auto& [button, form] : sections) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        EXPECT_EQ(form->parentWidget(), Client());
        EXPECT_EQ(Front(), form);
        EXPECT_EQ(form->size(), Client()->size());
    }
    // Docked sections stay docked and shown behind the one in front.
    for (QWidget* form : {static_cast<QWidget*>(formPromote), static_cast<QWidget*>(formMaintain),
                          static_cast<QWidget*>(formSettings)})
        EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, MaintainTabFollowsTheSendersName)
{
    struct TCase {
        const char* sender;
        QWidget* expected;
    };
    Main->Timer->stop();
    Main->show();
    // The cases run in order and each depends on the tab the one before left. "btnMaintain" and an
    // unknown name keep the current tab, while "btnGeneratePage" and "btnUploadPage" switch to
    // their own tabs.
    formMaintain->pageMaintain->setCurrentWidget(formMaintain->tabImport);
    const TCase cases[] = {
        {"btnMaintain", formMaintain->tabImport},
        {"btnGeneratePage", formMaintain->tabAutoCreate},
        {"btnMaintain", formMaintain->tabAutoCreate},
        {"btnUploadPage", formMaintain->tabFTPUpload},
        {"btnSomethingElse", formMaintain->tabFTPUpload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        // The button only carries the name under test and is handed straight to btnMaintainClick.
        QPushButton sender;
        sender.setObjectName(c.sender);
        Main->btnMaintainClick(&sender);
        EXPECT_EQ(formMaintain->pageMaintain->currentWidget(), c.expected);
        EXPECT_EQ(Front(), formMaintain);
    }
    EXPECT_EQ(formMaintain->pageMaintain->tabText(3).toStdString(), "Automatic Link Directory Creation");
    EXPECT_EQ(formMaintain->pageMaintain->tabText(4).toStdString(), "Upload Links To Site");
}

TEST_F(MainWindowTest, ActivationRestoresTheMainWindowOrRaisesTheOpenDialog)
{
    Main->Timer->stop();
    Main->show();
    // Activation brings a minimized window back, and a maximized one as well, to its normal state.
    Main->showMinimized();
    ASSERT_TRUE(Main->isMinimized());
    Main->WMActivateInstance();
    EXPECT_FALSE(Main->isMinimized());
    EXPECT_FALSE(Main->isMaximized());

    Main->showMaximized();
    Main->WMActivateInstance();
    EXPECT_FALSE(Main->isMaximized());

    // While the project dialog is open it is the one brought forward.
    formSelectProject->show();
    // With the project dialog up, activation leaves the main window minimized and brings the
    // dialog forward instead.
    Main->showMinimized();
    Main->WMActivateInstance();
    EXPECT_TRUE(formSelectProject->isVisible());
    EXPECT_TRUE(Main->isMinimized());
    formSelectProject->hide();
}
