/*
 * Builds the modal dialog that edits the open project's ten profile_data texts and moves them
 * between its boxes and the table. ProfileColumns pairs each column name with a TProfileData
 * member, and Boxes lists the edits in the same order, so Values and SetValues copy by position
 * while LoadProfileData and SaveProfileData copy by column name. LoadProfile fills the boxes from
 * the row of the project that Main has open. Save writes the boxes back and closes the dialog with
 * accept; Cancel closes it with reject. The global formProfile points at the live dialog while it
 * exists.
 */
#include "uProfileEditForm.h"

#include "uApplication.h"
#include "uDatabase.h"
#include "uHelper.h"
#include "uMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The constructor sets this, and the destructor clears it only while it still points at the dialog
// being destroyed.
TformProfile* formProfile = nullptr;

namespace {
// Column and field of each box, in the order of the table.
struct TProfileColumn {
    const char* column;
    std::string TProfileData::*field;
};

// Values and SetValues pair entry i with box i of Boxes, so reordering this list without Boxes
// puts each text into another field.
const TProfileColumn ProfileColumns[] = {
    {"page_url", &TProfileData::page_url},
    {"link_title", &TProfileData::link_title},
    {"site_description", &TProfileData::site_description},
    {"keywords", &TProfileData::keywords},
    {"first_name", &TProfileData::first_name},
    {"last_name", &TProfileData::last_name},
    {"email", &TProfileData::email},
    {"username", &TProfileData::username},
    {"password", &TProfileData::password},
    {"reciprocal_url", &TProfileData::reciprocal_url},
};

QLineEdit* NewEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Without Main the ID is 0, so loading reads the row with profile_id 0 if there is one, and saving
// writes to that row.
int OpenProjectId()
{
    return Main ? Main->ProfileID : 0;
}
}

// When no row matches, data is returned untouched and the caller keeps its previous values.
bool LoadProfileData(int profileId, TProfileData& data)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profile_data");
    if (!t.Locate("profile_id", static_cast<int64_t>(profileId)))
        return false;
    for (const auto& c : ProfileColumns)
        data.*c.field = t.FieldByName(c.column).AsString();
    return true;
}

void SaveProfileData(int profileId, const TProfileData& data)
{
    TTableCursor t;
    t.Open(GetDatabaseFileName(), "profile_data");
    // Edits the matching row or inserts a new one; profile_id is set in both cases, which is what
    // ties a new row to the project.
    if (t.Locate("profile_id", static_cast<int64_t>(profileId)))
        t.Edit();
    else
        t.Insert();
    t.FieldByName("profile_id").SetAsInteger(profileId);
    for (const auto& c : ProfileColumns)
        t.FieldByName(c.column).SetAsString(data.*c.field);
    // With first name "A" and last name "B" this gives "A B"; with both empty it is a single
    // space.
    t.FieldByName("owner_name").SetAsString(data.first_name + " " + data.last_name);
    t.Post();
}

TformProfile::TformProfile(QWidget* parent) : QDialog(parent)
{
    formProfile = this;
    setObjectName("formProfile");
    setWindowTitle("Directory Profile");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    editPageUrl = NewEdit("editPageUrl", this);
    editLinkTitle = NewEdit("editLinkTitle", this);
    editDescription = NewEdit("editDescription", this);
    editKeywords = NewEdit("editKeywords", this);
    editFirstName = NewEdit("editFirstName", this);
    editLastName = NewEdit("editLastName", this);
    editEmail = NewEdit("editEmail", this);
    editUsername = NewEdit("editUsername", this);
    editPassword = NewEdit("editPassword", this);
    editReciprocal = NewEdit("editReciprocal", this);
    // This default stays unless LoadProfile finds a row for the project.
    editPageUrl->setText("http://");
    editPassword->setEchoMode(QLineEdit::Normal);

    struct TBox {
        const char* labelName;
        const char* caption;
        QLineEdit* edit;
    };
    // Row by row, left box first: this is also the tab order.
    const TBox boxes[] = {
        {"labelPageUrl", "Page URL:", editPageUrl},
        {"labelLinkTitle", "Link Title:", editLinkTitle},
        {"labelDescription", "Site Description:", editDescription},
        {"labelKeywords", "Keywords:", editKeywords},
        {"labelFirstName", "Your First Name:", editFirstName},
        {"labelLastName", "Your Last Name:", editLastName},
        {"labelEmail", "Your Email Address:", editEmail},
        {"labelUsername", "Your Username:", editUsername},
        {"labelPassword", "Your Password:", editPassword},
        {"labelReciprocal", "Reciprocal URL:", editReciprocal},
    };
    auto* grid = new QGridLayout;
    for (int i = 0; i < 10; ++i) {
        auto* label = new QLabel(boxes[i].caption, this);
        label->setObjectName(boxes[i].labelName);
        label->setBuddy(boxes[i].edit);
        // Each pair of boxes takes two grid rows, with the label above and the edit below. For
        // example, i = 5 (Last Name) gives label row 4, column 1, and its edit goes in row 5.
        const int row = (i / 2) * 2;
        const int column = i % 2;
        grid->addWidget(label, row, column);
        grid->addWidget(boxes[i].edit, row + 1, column);
    }

    btnSave = new QPushButton("Save", this);
    btnSave->setObjectName("btnSave");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    // Enter in a box must not save: only a click on Save does.
    for (QPushButton* b : {btnSave, btnCancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(520, 300);

    // Focus follows the boxes array and then moves to Save and Cancel, overriding the order
    // implied by creation.
    QWidget* previous = boxes[0].edit;
    for (int i = 1; i < 10; ++i) {
        setTabOrder(previous, boxes[i].edit);
        previous = boxes[i].edit;
    }
    setTabOrder(previous, btnSave);
    setTabOrder(btnSave, btnCancel);

    connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
}

TformProfile::~TformProfile()
{
    if (formProfile == this)
        formProfile = nullptr;
}

// Values and SetValues index ProfileColumns by these positions, so both lists must hold ten
// entries.
std::array<QLineEdit*, 10> TformProfile::Boxes() const
{
    // In the order of ProfileColumns.
    return {editPageUrl,  editLinkTitle, editDescription, editKeywords, editFirstName,
            editLastName, editEmail,     editUsername,    editPassword, editReciprocal};
}

TProfileData TformProfile::Values() const
{
    TProfileData data;
    const auto boxes = Boxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        data.*ProfileColumns[i].field = boxes[i]->text().toStdString();
    return data;
}

void TformProfile::SetValues(const TProfileData& data)
{
    const auto boxes = Boxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(QString::fromStdString(data.*ProfileColumns[i].field));
}

void TformProfile::LoadProfile()
{
    TProfileData data;
    if (LoadProfileData(OpenProjectId(), data))
        SetValues(data);
}

void TformProfile::btnSaveClick()
{
    // The row is written before accept, so if the save throws, accept is not reached and the
    // dialog stays open.
    SaveProfileData(OpenProjectId(), Values());
    accept();
}

void TformProfile::btnCancelClick()
{
    reject();
}
