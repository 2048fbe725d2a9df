/*
 * Drives the profile dialog through a TMain whose ProfileID is 7, on a temporary database, and
 * checks what it shows and what it stores in profile_data. Open loads the profile and queues a
 * callback that waits until the modal dialog is visible, types or reads the ten boxes, and ends
 * with Save, Cancel or close, so exec can return its result. Rows reads the table back with a
 * cursor after each run. TScriptedDialogs records message boxes, which lets tests require that
 * none, or one error, was shown.
 */
#include "ScriptedDialogs.h"
#include "TempDatabase.h"
#include "uDatabase.h"
#include "uMain.h"
#include "uProfileEditForm.h"
#include "uSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One profile_data row as read back: the project id, the ten text columns gathered in a
// TProfileData, and the stored owner name.
struct TStoredRow {
    int profile;
    TProfileData data;
    std::string owner;
};

class ProfileEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test builds a fresh TMain with its timer stopped and project 7 current; the form
        // is constructed with that TMain.
        main = std::make_unique<TMain>();
        main->Timer->stop();
        // Project 7 is the one the form loads and saves; tests put other projects' rows under
        // other ids to show they are left alone.
        main->ProfileID = 7;
        form = new TformProfile(main.get());
    }
    void TearDown() override { main.reset(); }

    std::vector<TStoredRow> Rows()
    {
        std::vector<TStoredRow> rows;
        TTableCursor t;
        // Opened anew on each call, so it sees whatever Save has just written; rows come back in
        // cursor order.
        t.Open(db.Path(), "profile_data");
        for (t.First(); !t.Eof(); t.Next()) {
            TStoredRow row;
            row.profile = t.FieldByName("profile_id").AsInteger();
            row.data.page_url = t.FieldByName("page_url").AsString();
            row.data.link_title = t.FieldByName("link_title").AsString();
            row.data.site_description = t.FieldByName("site_description").AsString();
            row.data.keywords = t.FieldByName("keywords").AsString();
            row.data.first_name = t.FieldByName("first_name").AsString();
            row.data.last_name = t.FieldByName("last_name").AsString();
            row.data.email = t.FieldByName("email").AsString();
            row.data.username = t.FieldByName("username").AsString();
            row.data.password = t.FieldByName("password").AsString();
            row.data.reciprocal_url = t.FieldByName("reciprocal_url").AsString();
            row.owner = t.FieldByName("owner_name").AsString();
            rows.push_back(row);
        }
        return rows;
    }

    // Texts of the ten boxes in Boxes order, so the result compares directly with Texts or a typed
    // vector.
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> out;
        for (QLineEdit* e : Boxes())
            out.push_back(e->text().toStdString());
        return out;
    }

    std::vector<QLineEdit*> Boxes()
    {
        // Fixed order: the TProfileData field order used by Texts, and the layout order in which
        // even indices are left-column boxes and each following odd index is its right-hand
        // partner.
        return {form->editPageUrl, form->editLinkTitle, form->editDescription, form->editKeywords,
                form->editFirstName, form->editLastName, form->editEmail, form->editUsername,
                form->editPassword, form->editReciprocal};
    }

    // Precondition: texts holds at least as many entries as Boxes (ten), since texts[i] is read
    // without a check.
    void Type(const std::vector<std::string>& texts)
    {
        auto boxes = Boxes();
        for (size_t i = 0; i < boxes.size(); ++i)
            boxes[i]->setText(QString::fromStdString(texts[i]));
    }

    // Loads and shows the dialog modally as the Promote section does.
    int Open(std::function<void()> act)
    {
        // Loaded before exec, so the boxes already hold the stored row, or keep earlier text when
        // there is none, by the time act runs.
        form->LoadProfile();
        // The zero-delay timer fires only once exec's event loop is running; act must close the
        // dialog, or exec does not return.
        QTimer::singleShot(0, form, [this, act] {
            if (WaitUntil([this] { return form->isVisible(); }))
                act();
        });
        // Returns QDialog::Accepted after Save or QDialog::Rejected after Cancel or close, as the
        // tests expect.
        return form->exec();
    }

    // Same ten-field order as Boxes, so stored rows and box texts compare as plain vectors.
    static std::vector<std::string> Texts(const TProfileData& d)
    {
        return {d.page_url,   d.link_title, d.site_description, d.keywords, d.first_name,
                d.last_name,  d.email,      d.username,         d.password, d.reciprocal_url};
    }

    // db is declared first and is therefore constructed before, and destroyed after, the other
    // members.
    TTempDatabase db;
    TScriptedDialogs dialogs;
    std::unique_ptr<TMain> main;
    TformProfile* form = nullptr;
};

}  // namespace

TEST_F(ProfileEditTest, LaysOutTenLabelledBoxesInTwoColumns)
{
    EXPECT_EQ(form->objectName().toStdString(), "formProfile");
    EXPECT_EQ(form->windowTitle().toStdString(), "Directory Profile");
    EXPECT_EQ(form->btnSave->text().toStdString(), "Save");
    EXPECT_EQ(form->btnCancel->text().toStdString(), "Cancel");
    // The password box echoes its text as typed instead of masking it.
    EXPECT_EQ(form->editPassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"http://", "", "", "", "", "", "", "", "", ""}));

    struct TBox {
        const char* name;
        const char* label;
        bool left;
    };
    // Each entry with left set is followed by its right-hand partner in the same row, so i + 1
    // below stays inside the table.
    const TBox boxes[] = {
        {"editPageUrl", "Page URL:", true},           {"editLinkTitle", "Link Title:", false},
        {"editDescription", "Site Description:", true}, {"editKeywords", "Keywords:", false},
        {"editFirstName", "Your First Name:", true},  {"editLastName", "Your Last Name:", false},
        {"editEmail", "Your Email Address:", true},   {"editUsername", "Your Username:", false},
        {"editPassword", "Your Password:", true},     {"editReciprocal", "Reciprocal URL:", false},
    };
    // Shown so the layout runs and the boxes get real positions to compare.
    form->show();
    const auto list = Boxes();
    for (size_t i = 0; i < std::size(boxes); ++i) {
        SCOPED_TRACE(boxes[i].name);
        QLineEdit* box = form->findChild<QLineEdit*>(boxes[i].name);
        // Checks that the object names and the Boxes order agree entry by entry.
        ASSERT_EQ(box, list[i]);
        QLabel* label = nullptr;
        // The label is found through its buddy; if several labels share a buddy, the last one
        // found is kept.
        for (QLabel* l : form->findChildren<QLabel*>())
            if (l->buddy() == box)
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), boxes[i].label);
        // Two columns: each left box shares its row with the right box after it.
        if (boxes[i].left) {
            EXPECT_LT(box->x(), list[i + 1]->x());
            EXPECT_EQ(box->y(), list[i + 1]->y());
        } else if (i + 1 < list.size()) {
            // A right-hand box must sit above the next row's left box; the last box has no next
            // row and is skipped.
            EXPECT_LT(box->y(), list[i + 1]->y());
        }
    }
    // Tab order runs across the rows, then Save and Cancel.
    std::vector<QWidget*> expected(list.begin(), list.end());
    expected.push_back(form->btnSave);
    expected.push_back(form->btnCancel);
    // Walks the focus chain from the page URL box, keeping only the expected widgets, until all
    // are found or the walk wraps back to the start.
    std::vector<QWidget*> chain {form->editPageUrl};
    for (QWidget* w = form->editPageUrl->nextInFocusChain(); chain.size() < expected.size() && w != form->editPageUrl;
         w = w->nextInFocusChain())
        if (std::find(expected.begin(), expected.end(), w) != expected.end())
            chain.push_back(w);
    EXPECT_EQ(chain, expected);
    form->hide();
}

TEST_F(ProfileEditTest, SaveCreatesTheRowWithTextsAsTypedAndTheOwnerName)
{
    struct TCase {
        const char* what;
        std::vector<std::string> typed;
        const char* owner;
    };
    const std::vector<TCase> cases = {
        {"all filled, blanks kept",
         {" http://mysite.example.com/ ", "My Site", " Books and more ", "books, shop", "Ann", "Lee",
          "ann@example.com", "ann", " secret pass ", "http://mysite.example.com/links.html"},
         "Ann Lee"},
        {"no names", {"http://", "", "", "", "", "", "", "", "", ""}, " "},
        {"first name only", {"http://x", "", "", "", "Ann", "", "", "", "", ""}, "Ann "},
        {"last name only", {"http://x", "", "", "", "", "Lee", "", "", "", ""}, " Lee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case saves project 7 again, so the single row must be rewritten each time rather
        // than appended.
        EXPECT_EQ(Open([&] {
                      Type(c.typed);
                      form->btnSave->click();
                  }),
                  QDialog::Accepted);
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].profile, 7);
        EXPECT_EQ(Texts(rows[0].data), c.typed);
        EXPECT_EQ(rows[0].owner, c.owner);
    }
    // The page URL is the project's site URL elsewhere.
    EXPECT_EQ(GetProfileUrl(7), "http://x");
}

TEST_F(ProfileEditTest, LoadShowsTheProjectsRowUntrimmed)
{
    TProfileData other;
    other.page_url = "http://other.example.com/";
    // A row for project 8 is stored first, so loading must select by project id.
    SaveProfileData(8, other);
    TProfileData mine;
    mine.page_url = " http://mine.example.com/ ";
    mine.link_title = "Mine";
    mine.password = "pw ";
    mine.reciprocal_url = "http://mine.example.com/back";
    SaveProfileData(7, mine);

    std::vector<std::string> shown;
    EXPECT_EQ(Open([&] {
                  shown = BoxTexts();
                  form->btnCancel->click();
              }),
              QDialog::Rejected);
    // All ten boxes show project 7's values, including the blanks around the page URL and after
    // the password.
    EXPECT_EQ(shown, Texts(mine));

    // Saving rewrites this project's row and leaves the other one.
    Open([&] {
        form->editLinkTitle->setText("Renamed");
        form->btnSave->click();
    });
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come back in cursor order: project 8's row first, then project 7's rewritten row.
    EXPECT_EQ(rows[0].data.page_url, "http://other.example.com/");
    EXPECT_EQ(rows[1].profile, 7);
    EXPECT_EQ(rows[1].data.link_title, "Renamed");
    // Fields the user did not touch are saved back exactly as loaded, blanks included.
    EXPECT_EQ(rows[1].data.page_url, " http://mine.example.com/ ");
}

TEST_F(ProfileEditTest, CancelStoresNothing)
{
    // Without a row, the next opening shows what was typed before.
    Open([&] {
        form->editLinkTitle->setText("typed");
        form->btnCancel->click();
    });
    EXPECT_TRUE(Rows().empty());
    std::string shown;
    Open([&] {
        shown = form->editLinkTitle->text().toStdString();
        // Closing the window also ends exec, as a rejection.
        form->close();
    });
    // The same form object is reused and LoadProfile found no row, so the box still holds the
    // earlier typing.
    EXPECT_EQ(shown, "typed");
    EXPECT_TRUE(Rows().empty());

    // With a row, the stored values come back.
    TProfileData stored;
    stored.link_title = "stored";
    SaveProfileData(7, stored);
    // Now a stored row exists, so the next LoadProfile overwrites the cancelled typing with it.
    Open([&] {
        form->editLinkTitle->setText("typed again");
        form->btnCancel->click();
    });
    Open([&] {
        shown = form->editLinkTitle->text().toStdString();
        form->btnCancel->click();
    });
    EXPECT_EQ(shown, "stored");
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].data.link_title, "stored");
    // Cancelling shows no message box.
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(ProfileEditTest, EnterInABoxNeitherSavesNorCloses)
{
    bool stillOpen = false;
    Open([&] {
        auto boxes = Boxes();
        // Covers the first and the last box, each with both Return and the keypad Enter.
        for (QLineEdit* box : {boxes.front(), boxes.back()}) {
            box->setText("typed");
            box->setFocus();
            for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(box, &press);
            }
        }
        // Checked before Cancel: neither key may have closed the dialog, and afterwards no row may
        // exist.
        stillOpen = form->isVisible();
        form->btnCancel->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(Rows().empty());
}

// A database that refuses the write: the default handler shows the error,
// nothing unwinds through Qt's signal code, and the dialog stays open.
TEST_F(ProfileEditTest, ADatabaseErrorUnderSaveIsShownByTheDefaultHandler)
{
    bool stillOpen = false;
    Open([&] {
        form->editLinkTitle->setText("typed");
        {
            // The write is refused only while broken lives; it ends before Cancel is clicked.
            TBrokenDatabase broken(db.Path());
            // The error must be handled inside the Save handler, not thrown out of the click.
            EXPECT_NO_THROW(form->btnSave->click());
            stillOpen = form->isVisible();
        }
        form->btnCancel->click();
    });
    EXPECT_TRUE(stillOpen);
    // Exactly one message box, of the Error kind, and no row stored.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogRequest::Error);
    EXPECT_TRUE(Rows().empty());
}
