// The tab "Submission Form Entry": the browser `web` with the auto-fill of
// its forms, the auto-complete values editor and "Create Outgoing Link".
#include "uFormPromote.h"

#include "uApplication.h"
#include "uBrowser.h"
#include "uFormNewLink.h"
#include "uHTMLHelper.h"
#include "uProfileEditForm.h"
#include "uPromoteUi.h"

#include <QHBoxLayout>
#include <QLineEdit>

using namespace PromoteUi;

// The layout holds two header labels, then a button row with Auto Complete pushed right by the
// stretch, then the browser web taking all spare height, then a status bar.
void TformPromote::BuildSubmissionFormTab()
{
    auto* layout = new QVBoxLayout(tabSubmissionForm);
    labelSubmitInfoLarge = Named(new QLabel("Autofill Link Submission Forms", tabSubmissionForm), "labelSubmitInfoLarge");
    labelSubmitInfoLarge->setStyleSheet("font-weight: bold; font-size: 12pt;");
    labelSubmitInfoSmall = Named(new QLabel("Use this tool to quickly enter your link details to the link submission "
                                            "form. You can also quickly create an outgoing link.",
                                            tabSubmissionForm),
                                 "labelSubmitInfoSmall");
    layout->addWidget(labelSubmitInfoLarge);
    layout->addWidget(labelSubmitInfoSmall);

    auto* buttons = new QHBoxLayout;
    btnEditAutoValues = Named(new QPushButton("Edit Auto Complete Values", tabSubmissionForm), "btnEditAutoValues");
    btnCreateOutgoing = Named(new QPushButton("Create Outgoing Link", tabSubmissionForm), "btnCreateOutgoing");
    btnAutoComplete = Named(new QPushButton("Auto Complete", tabSubmissionForm), "btnAutoComplete");
    buttons->addWidget(btnEditAutoValues);
    buttons->addWidget(btnCreateOutgoing);
    buttons->addStretch();
    buttons->addWidget(btnAutoComplete);
    layout->addLayout(buttons);

    web = Named(new TWebBrowser(tabSubmissionForm), "web");
    layout->addWidget(web, 1);
    sbSubmission = StatusBar(tabSubmissionForm, "sbSubmission");
    layout->addWidget(sbSubmission);

    connect(btnEditAutoValues, &QPushButton::clicked, this, [this] { Guarded([this] { btnEditAutoValuesClick(); }); });
    connect(btnCreateOutgoing, &QPushButton::clicked, this, [this] { Guarded([this] { btnCreateOutgoingClick(); }); });
    connect(btnAutoComplete, &QPushButton::clicked, this, [this] { Guarded([this] { btnAutoCompleteClick(); }); });
    // Unlike the buttons, this handler is connected without Guarded.
    connect(web, &TWebBrowser::StatusTextChange, this, [this](const QString& text) { webStatusTextChange(text); });
}

void TformPromote::btnAutoCompleteClick()
{
    // Without a main window, profile 0 is used.
    AutoCompleteForms(web, Main ? Main->ProfileID : 0);
}

void TformPromote::btnEditAutoValuesClick()
{
    // With no profile dialog, the click does nothing.
    if (!formProfile)
        return;
    // The profile is loaded first, so the modal dialog shows the current stored values.
    formProfile->LoadProfile();
    formProfile->exec();
}

void TformPromote::btnCreateOutgoingClick()
{
    // CurrentSite stays empty until OpenDomain1Click or OpenURL1Click sets it, and until then the
    // click does nothing.
    std::string site = Trim(CurrentSite);
    if (!site.empty())
        CreateOutgoingLink(site);
}

void TformPromote::CreateOutgoingLink(const std::string& url)
{
    if (!formNewLink)
        return;
    // The form is cleared first, so fields left from the previous link do not carry over; only the
    // outgoing URL is filled in.
    ClearNewLinkForm(formNewLink);
    formNewLink->editOutgoing->setText(Q(url));
    formNewLink->exec();
}

void TformPromote::webStatusTextChange(const QString& text)
{
    sbSubmission->showMessage(text);
}

std::string TformPromote::LookupFormTag(const std::string& fieldName)
{
    // The global qualifier calls the free function of the same name instead of this member, which
    // would recurse.
    return ::LookupFormTag(fieldName);
}

std::string TformPromote::GetProfileValue(int profileId, const std::string& column)
{
    // The global qualifier keeps this from calling itself.
    return ::GetProfileValue(profileId, column);
}
