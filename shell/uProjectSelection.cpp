/*
 * A modal dialog lists the names in the profiles table and lets the user open a project, create
 * one, or remove one together with its profile_data row. Opening or creating stores the row's ID
 * in Main->ProfileID and accepts the dialog. Every close passes through done, and any result other
 * than Accepted ends the program. The list is rebuilt from the table after each action, so it
 * shows the current rows. Names are compared after trimming, and case counts.
 */
#include "uProjectSelection.h"

#include "uApplication.h"
#include "uDatabase.h"
#include "uDialogs.h"
#include "uHelper.h"
#include "uMain.h"
#include "uStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at that dialog,
// so a newer dialog is not cleared by an older one.
TformSelectProject* formSelectProject = nullptr;

namespace {
// Gives the trimmed text of the current row only while that row is also selected. An empty list or
// a deselected current row gives an empty string, which every caller treats as no selection.
std::string SelectedName(QListWidget* list)
{
    QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? Trim(item->text().toStdString()) : std::string();
}
}

TformSelectProject::TformSelectProject(QWidget* parent) : QDialog(parent)
{
    formSelectProject = this;
    setObjectName("formSelectProject");
    setWindowTitle("SEO Marvolent - Select Your Project");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    labelTitle = new QLabel("SEO Marvolent", this);
    labelTitle->setObjectName("labelTitle");
    labelTitle->setStyleSheet("color: navy; font-size: 18pt; font-weight: bold;");
    labelSelect = new QLabel("Select your project:", this);
    labelSelect->setObjectName("labelSelect");
    lbProject = new QListWidget(this);
    lbProject->setObjectName("lbProject");
    // Rows stay in table order, so row 0 after a reload is the first profiles row.
    lbProject->setSortingEnabled(false);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnNew = new QPushButton("New", this);
    btnNew->setObjectName("btnNew");
    btnRemove = new QPushButton("Remove", this);
    btnRemove->setObjectName("btnRemove");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");

    auto* buttons = new QHBoxLayout;
    for (auto* b : {btnOK, btnNew, btnRemove, btnClose})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelTitle);
    layout->addWidget(labelSelect);
    layout->addWidget(lbProject, 1);
    layout->addLayout(buttons);
    resize(360, 320);

    // A double-click on a row runs the same handler as OK.
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded([this] { btnNewClick(); }); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { Guarded([this] { btnRemoveClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Guarded([this] { btnCloseClick(); }); });
    connect(lbProject, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnOKClick(); }); });

    // Filling the list and choosing row 0 here means OK works at once when the dialog opens.
    FormCreate();
}

void TformSelectProject::FormCreate()
{
    LoadProjectList();
    if (lbProject->count() > 0)
        lbProject->setCurrentRow(0);
}

// Only appends; ReloadList clears first. Names are added untrimmed but always matched trimmed.
void TformSelectProject::LoadProjectList()
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    for (t.First(); !t.Eof(); t.Next())
        lbProject->addItem(QString::fromStdString(t.FieldByName("profile_name").AsString()));
}

void TformSelectProject::ReloadList()
{
    lbProject->clear();
    LoadProjectList();
}

int TformSelectProject::FindProjectId(const std::string& name)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    for (t.First(); !t.Eof(); t.Next())
        if (Trim(t.FieldByName("profile_name").AsString()) == name)
            return t.FieldByName("ID").AsInteger();
    return 0;
}

void TformSelectProject::btnOKClick()
{
    std::string name = SelectedName(lbProject);
    // An empty name skips the lookup. So id is 0 both when nothing is selected and when the name
    // is no longer in the table.
    int id = name.empty() ? 0 : FindProjectId(name);
    if (id == 0) {
        // Also when the row went away meanwhile: never open a project that is not there.
        ReloadList();
        ShowMessage("No project selected!");
        return;
    }
    ReloadList();
    // ProfileID and the title are set before accept(), so they are already in place when the
    // dialog closes with Accepted.
    Main->ProfileID = id;
    Main->setWindowTitle(QString::fromStdString("SEO Marvolent - " + name));
    accept();
}

void TformSelectProject::btnNewClick()
{
    std::string name;
    // Cancelling the input box leaves the dialog open, because done is not called.
    if (!InputQuery("New Project Name", "Please enter the name of your new project:", name))
        return;
    // Trimming before the duplicate check makes " A " collide with "A". The exact comparison still
    // lets "a" and "A" both exist.
    name = Trim(name);
    if (name.empty())
        return;

    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profiles");
    for (t.First(); !t.Eof(); t.Next())
        if (Trim(t.FieldByName("profile_name").AsString()) == name) {
            ShowMessage("A project with this name already exists!");
            return;
        }
    // The new row's ID is read from the cursor only after Post and Refresh.
    t.Insert();
    t.FieldByName("profile_name").SetAsString(name);
    t.Post();
    t.Refresh();
    int id = t.FieldByName("ID").AsInteger();
    t.Close();

    ReloadList();
    Main->ProfileID = id;
    accept();
}

void TformSelectProject::btnRemoveClick()
{
    std::string name = SelectedName(lbProject);
    if (name.empty()) {
        ShowMessage("No project selected!");
        return;
    }
    // Answering no leaves the table and the list unchanged.
    if (!ConfirmYesNo("Are you sure you want to remove this project?"))
        return;

    // The inner block ends this cursor's lifetime before the list is reloaded and profile_data is
    // opened. Only the first row with a matching trimmed name is deleted.
    int id = 0;
    {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "profiles");
        for (t.First(); !t.Eof(); t.Next())
            if (Trim(t.FieldByName("profile_name").AsString()) == name) {
                id = t.FieldByName("ID").AsInteger();
                t.Delete();
                t.Refresh();
                break;
            }
    }
    ReloadList();
    // profile_data is touched only when a profiles row was actually deleted. A name that vanished
    // meanwhile leaves id at 0 and gets the message instead.
    if (id != 0) {
        TTableCursor t;
        t.Open(GetDatabaseFileName(), "profile_data");
        if (t.Locate("profile_id", static_cast<int64_t>(id))) {
            t.Delete();
            t.Refresh();
        }
    } else {
        ShowMessage("No project selected!");
    }
    // The reload dropped the selection, so row 0 is chosen again for the next action.
    if (lbProject->count() > 0)
        lbProject->setCurrentRow(0);
}

void TformSelectProject::btnCloseClick()
{
    // reject() leads to done(Rejected), which ends the program.
    reject();
}

// QDialog::done runs first, so the dialog is hidden and its result is set before
// TerminateApplication is called for any result other than Accepted.
void TformSelectProject::done(int result)
{
    QDialog::done(result);
    if (result != QDialog::Accepted)
        TerminateApplication();
}

TformSelectProject::~TformSelectProject()
{
    if (formSelectProject == this)
        formSelectProject = nullptr;
}
