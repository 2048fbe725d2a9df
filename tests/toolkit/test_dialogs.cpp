// The real boxes and file dialogs, answered by a timer as a person would.
#include "TempDatabase.h"
#include "uDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs `show` and, once a modal widget of type T is up, hands it to `answer`.
template <class T>
void AnswerModal(const std::function<void()>& show, const std::function<void(T*)>& answer)
{
    // answered limits answer to a single call, because the timer goes on firing every 10 ms until
    // show() returns.
    bool answered = false;
    QTimer timer;
    // The ticks are handled inside the event loop that the modal show() runs. Until a T is the
    // active modal widget, a tick does nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && !answered) {
            answered = true;
            answer(w);
        }
    });
    timer.start(10);
    show();
    timer.stop();
    // If no T ever came up, show() returned without a dialog to answer and this check fails.
    EXPECT_TRUE(answered);
}

TEST(MessageBoxes, ShowServerTextAsPlainText)
{
    // A reply carrying tags and a link. Each box must show it literally, so none of it is rendered
    // as rich text or followed as a link.
    const std::string reply = "535 <font color=red size=6>Mailbox suspended!</font> "
                              "<a href=\"http://127.0.0.1:9/x\">Re-enter your password here</a>";
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"message", [&] { ShowMessage(reply); }},
        {"information", [&] { ShowInformation(nullptr, reply); }},
        {"confirm", [&] { ConfirmYesNo(reply); }},
        {"error", [&] { ShowErrorMessage("ERROR: " + reply); }},
    };
    for (const auto& [name, show] : boxes) {
        SCOPED_TRACE(name);
        AnswerModal<QMessageBox>(show, [](QMessageBox* box) {
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            // The label showing the reply is found by its content. Its raw tags still being in its
            // text shows they were not parsed.
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text().contains("Mailbox")) {
                    EXPECT_EQ(label->textFormat(), Qt::PlainText);
                    EXPECT_TRUE(label->text().contains("<font color=red size=6>"));
                }
            }
            // Closing the box lets show() return so the next box can run.
            box->done(QMessageBox::Ok);
        });
    }
}

TEST(FileDialogs, DefaultSuffixIsTheOneExtensionAFilterNames)
{
    // The suffix is the one concrete extension the patterns name, with *.* ignored and a repeated
    // extension counted once. Two different extensions, *.* alone, text before the star, or an
    // empty filter give no suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"HTML files (*.html)|*.html|All files (*.*)|*.*", "html"},
        {"SEO Marvolent files (*.mdb)|*.mdb", "mdb"},
        {"CSV files (*.csv)|*.csv|All files (*.*)|*.*", "csv"},
        {"Pages|*.htm;*.htm", "htm"},
        {"Comma Separated Files (*.csv)|*.csv|HTML Files (*.html)|*.html|All Files (*.*)|*.*", ""},
        {"Template Files (*.html)|*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*", ""},
        {"Pages|*.htm;*.html", ""},
        {"All files (*.*)|*.*", ""},
        {"Backups|backup*.mdb", ""},
        {"", ""},
    };
    for (const auto& [filter, suffix] : cases)
        EXPECT_EQ(DefaultSuffix(filter), suffix) << filter;
}

TEST(FileDialogs, SuffixGoesOnlyToANameWithoutOne)
{
    // The suffix is added only when the last path component has no dot. Dots in folder names do
    // not count, a name with a leading dot is kept as it is, and a path ending in '/' is not
    // changed.
    const std::pair<const char*, const char*> cases[] = {
        {"report", "report.html"},
        {"/tmp/my.folder/report", "/tmp/my.folder/report.html"},
        {"report.htm", "report.htm"},
        {"report.txt", "report.txt"},
        {".hidden", ".hidden"},
        {"/tmp/folder/", "/tmp/folder/"},
    };
    for (const auto& [typed, saved] : cases)
        EXPECT_EQ(WithDefaultSuffix(typed, "html"), saved) << typed;
    EXPECT_EQ(WithDefaultSuffix("report", ""), "report");
}

TEST(FileDialogs, TheSaveDialogAddsTheExtensionToATypedName)
{
    TTempFolder folder;
    const std::pair<const char*, const char*> cases[] = {
        {"HTML files (*.html)|*.html|All files (*.*)|*.*", "/report.html"},
        {"Comma Separated Files (*.csv)|*.csv|HTML Files (*.html)|*.html|All Files (*.*)|*.*", "/report"},
    };
    for (const auto& [filter, saved] : cases) {
        SCOPED_TRACE(filter);
        // fileName goes in as the folder to open and must come back as the saved path.
        std::string fileName = folder.Path() + "/";
        bool chosen = false;
        AnswerModal<QFileDialog>([&] { chosen = SaveFileDialog(nullptr, "Export Analysis Report", filter, fileName); },
                                 [](QFileDialog* dialog) {
                                     // Typed into the name box, as a person would.
                                     auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                                     ASSERT_NE(name, nullptr);
                                     name->setText("report");
                                     static_cast<QDialog*>(dialog)->accept();
                                 });
        EXPECT_TRUE(chosen);
        // A single extension in the filter gives report.html; with several extensions the typed
        // name is saved without one.
        EXPECT_EQ(fileName, folder.Path() + saved);
    }
}

}  // namespace
