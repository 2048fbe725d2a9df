/*
 * Builds and drives the New Outgoing Link dialog, and holds the page-parsing helpers it uses. The
 * chosen category is kept as a "tag" property on the category button, where 0 means none, and
 * creation is refused without one. Auto Complete downloads the outgoing URL and fills the anchor
 * and description from the page's title and meta description. Create builds a link of the open
 * project with its site root's page rank and today's date, inserts it and closes with 1. The
 * generate and upload buttons first hand on to the main form, then close with their own result
 * codes.
 */
#include "uFormNewLink.h"

#include "FastStringFuncs.h"
#include "uApplication.h"
#include "uDateTime.h"
#include "uDialogs.h"
#include "uFormSelectCategory.h"
#include "uHelperText.h"
#include "uHttp.h"
#include "uLinkCategories.h"
#include "uLinks.h"
#include "uMain.h"
#include "uPageRank.h"
#include "uQtText.h"
#include "uStrings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdint>
#include <stdexcept>

TformNewLink* formNewLink = nullptr;

namespace {
// This caption is shown while no category is chosen; ClearNewLinkForm restores it together with
// tag 0.
const char* const NoCategoryCaption = "Click To Select Category";

std::string Text(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

void SetText(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
}

QLabel* NamedLabel(const char* name, const char* caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

// Decoding and re-encoding only the date drops the time of day, so all links added on one day get
// the same date value.
TDateTime Today()
{
    int year, month, day, hour, minute, second, msec;
    TDateTime::Now().Decode(year, month, day, hour, minute, second, msec);
    return TDateTime::Encode(year, month, day);
}
}

TformNewLink::TformNewLink(QWidget* parent) : QDialog(parent)
{
    // Set first, so formNewLink points at this dialog from construction on. The destructor clears
    // it only while it still does.
    formNewLink = this;
    setObjectName("formNewLink");
    setWindowTitle("New Outgoing Link");
    // A tool window with only a title and a close button, modal so the rest of the application
    // waits while it is open.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    panelTop = Named(new QWidget(this), "panelTop");
    panelTop->setAutoFillBackground(true);
    // The ID selector gives the white background to the panel itself, not to the labels inside it.
    panelTop->setStyleSheet("#panelTop { background: white; }");
    labelTitle = NamedLabel("labelTitle", "Create Outgoing Link", panelTop);
    labelTitle->setStyleSheet("font-weight: bold;");
    labelInfo = NamedLabel("labelInfo",
                           "Use this tool to create a new outgoing link, generate the link page and upload it "
                           "to your website.",
                           panelTop);
    labelInfo->setWordWrap(true);
    auto* top = new QVBoxLayout(panelTop);
    top->addWidget(labelTitle);
    top->addWidget(labelInfo);

    cbLinkStatus = Named(new QComboBox(this), "cbLinkStatus");
    cbLinkStatus->addItems({"Active", "Inactive"});
    cbLinkType = Named(new QComboBox(this), "cbLinkType");
    cbLinkType->addItems({"Link Partner", "Outbound Only"});
    editOutgoing = Named(new QLineEdit(this), "editOutgoing");
    btnSelectCategory = Named(new QPushButton(NoCategoryCaption, this), "btnSelectCategory");
    editAnchor = Named(new QLineEdit(this), "editAnchor");
    editDescription = Named(new QLineEdit(this), "editDescription");
    editReciprocal = Named(new QLineEdit(this), "editReciprocal");
    editContact = Named(new QLineEdit(this), "editContact");
    // The dialog starts with no category, so Create refuses until one is chosen.
    SetCategoryTag(0);

    auto* fields = new QGridLayout;
    // Each label is paired with its field. The loop puts each pair in its own grid row and makes
    // the field the label's buddy. For example, "Outgoing URL:" lands in row 2, column 0, with
    // editOutgoing in column 1.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {NamedLabel("labelLinkStatus", "Link Status:", this), cbLinkStatus},
        {NamedLabel("labelLinkType", "Link Type:", this), cbLinkType},
        {NamedLabel("labelOutgoing", "Outgoing URL:", this), editOutgoing},
        {NamedLabel("labelCategory", "Link Category:", this), btnSelectCategory},
        {NamedLabel("labelAnchor", "Anchor Text for Outgoing Link:", this), editAnchor},
        {NamedLabel("labelDescription", "Outgoing Link Description:", this), editDescription},
        {NamedLabel("labelReciprocal", "Reciprocal Link Location (if known):", this), editReciprocal},
        {NamedLabel("labelContact", "Contact Email (if known):", this), editContact},
    };
    int row = 0;
    for (const auto& [label, field] : rows) {
        label->setBuddy(field);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row, 1);
        ++row;
    }

    btnAutoComplete = Named(new QPushButton("Auto Complete", this), "btnAutoComplete");
    btnCreateOutgoing = Named(new QPushButton("Create Outgoing Link", this), "btnCreateOutgoing");
    btnGeneratePage = Named(new QPushButton("Generate Link Pages", this), "btnGeneratePage");
    btnUploadPage = Named(new QPushButton("Upload Link Pages", this), "btnUploadPage");
    btnOK = Named(new QPushButton("OK", this), "btnOK");
    // Enter in a box must not press a button behind the user's back.
    for (QPushButton* b : {btnSelectCategory, btnAutoComplete, btnCreateOutgoing, btnGeneratePage, btnUploadPage, btnOK})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnAutoComplete, btnCreateOutgoing, btnGeneratePage, btnUploadPage})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(panelTop);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addLayout(fields);
    body->addLayout(buttons);
    layout->addLayout(body);
    resize(560, 360);

    connect(btnAutoComplete, &QPushButton::clicked, this, [this] { Guarded([this] { btnAutoCompleteClick(); }); });
    connect(btnSelectCategory, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectCategoryClick(); }); });
    connect(btnCreateOutgoing, &QPushButton::clicked, this, [this] { Guarded([this] { btnCreateOutgoingClick(); }); });
    connect(btnGeneratePage, &QPushButton::clicked, this, [this] { Guarded([this] { btnGeneratePageClick(); }); });
    connect(btnUploadPage, &QPushButton::clicked, this, [this] { Guarded([this] { btnUploadPageClick(); }); });
    // Every button handler runs through Guarded, as the Maintain form's tab handlers do.
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
}

TformNewLink::~TformNewLink()
{
    if (formNewLink == this)
        formNewLink = nullptr;
}

int TformNewLink::CategoryTag() const
{
    // The property is read back as an int, and an unset property also reads 0, the same as no
    // category.
    return btnSelectCategory->property("tag").toInt();
}

void TformNewLink::SetCategoryTag(int categoryId)
{
    btnSelectCategory->setProperty("tag", categoryId);
}

void TformNewLink::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimised is no new showing.
    if (!event->spontaneous())
        FormShow();
}

void TformNewLink::FormShow()
{
    // Each new showing resets status to Active and type to Link Partner. The text boxes keep their
    // contents until ClearNewLinkForm empties them.
    cbLinkStatus->setCurrentIndex(0);
    cbLinkType->setCurrentIndex(0);
}

void TformNewLink::btnAutoCompleteClick()
{
    // Only blank input is refused; the trimmed text is downloaded as typed.
    const std::string url = Trim(Text(editOutgoing));
    if (url.empty()) {
        ShowInformation(this, "Please enter the outgoing URL!");
        return;
    }
    AutoCompleteFromUrl(url);
}

void TformNewLink::AutoCompleteFromUrl(const std::string& url)
{
    const std::string page = HttpGet(url);
    // Both boxes are overwritten even when the page yields nothing, leaving them empty.
    SetText(editDescription, Trim(ExtractMetaDescription(page)));
    SetText(editAnchor, Trim(ExtractPageTitle(page)));
}

void TformNewLink::btnSelectCategoryClick()
{
    if (!formSelectCategory)
        return;
    // The exec result is taken as the chosen category's ID. A result of 0 or less, a rejection for
    // example, keeps the current choice.
    const int result = formSelectCategory->exec();
    if (result > 0) {
        btnSelectCategory->setText(LiteralCaption(GetCategoryName(result)));
        SetCategoryTag(result);
    }
}

void TformNewLink::btnCreateOutgoingClick()
{
    if (CategoryTag() == 0) {
        ShowInformation(this, "Please select a category!");
        return;
    }
    TLink link;
    link.ID = 0;
    // Without a main form, the link is stored under profile 0.
    link.profile_id = Main ? Main->ProfileID : 0;
    // Status and type are stored as combo indices: 0 is Active or Link Partner, 1 is Inactive or
    // Outbound Only.
    link.link_status = cbLinkStatus->currentIndex();
    link.link_type = cbLinkType->currentIndex();
    link.outgoing_url = Trim(Text(editOutgoing));
    link.link_category = CategoryTag();
    link.anchor = Trim(Text(editAnchor));
    link.description = Trim(Text(editDescription));
    link.reciprocal_url = Trim(Text(editReciprocal));
    link.contact_email = Trim(Text(editContact));
    // The rank of the site root, not of the page.
    link.page_rank = PageRankValue(GetPageRank(GetSiteRoot(link.outgoing_url)));
    link.date_added = Today();
    InsertOutgoingLink(link);
    ShowInformation(this, "The link has been added to your collection of outgoing links.");
    done(1);
}

void TformNewLink::btnGeneratePageClick()
{
    // The main form is told of the button first. The dialog then closes with ResultGeneratePage,
    // so the caller can tell this ending apart from 1.
    if (Main)
        Main->btnMaintainClick(btnGeneratePage);
    done(ResultGeneratePage);
}

void TformNewLink::btnUploadPageClick()
{
    if (Main)
        Main->btnMaintainClick(btnUploadPage);
    done(ResultUploadPage);
}

void TformNewLink::btnOKClick()
{
    done(1);
}

void ClearNewLinkForm(TformNewLink* dialog)
{
    // Empties all five text boxes; the two combo boxes keep their selection.
    for (QLineEdit* edit : {dialog->editOutgoing, dialog->editAnchor, dialog->editDescription, dialog->editReciprocal,
                            dialog->editContact})
        edit->clear();
    dialog->SetCategoryTag(0);
    dialog->btnSelectCategory->setText(NoCategoryCaption);
}

std::string ExtractMetaDescription(const std::string& page)
{
    // Walks positions instead of cutting the page down tag by tag: a page
    // of many meta tags then costs one pass, not one copy per tag.
    std::size_t from = 0;
    while (true) {
        // Each search begins at from, just past the previous tag's '>'. For example, in `<meta
        // charset="x"><meta name="Description" content="Shop">` the first tag is skipped, the
        // second matches, and the result is Shop.
        const std::size_t start = FindNoCase(page, "<meta ", from);
        if (start == std::string::npos)
            return std::string();
        const std::size_t end = FindNoCase(page, ">", start);
        // An unclosed last tag runs to the end of the page.
        const std::size_t tagEnd = end == std::string::npos ? page.size() : end + 1;
        const std::string tag = page.substr(start, tagEnd - start);
        // "description" may appear anywhere in the tag, in any case, in an attribute name or a
        // value.
        if (FindNoCase(tag, "description", 0) != std::string::npos)
            return TextAfterUntil(tag, "content=\"", "\"");
        from = tagEnd;
    }
}

std::string ExtractPageTitle(const std::string& page)
{
    // ExtractNextTag is handed a modifiable string, so it works on a copy of the const page.
    std::string rest = page;
    std::string tag;
    ExtractNextTag(rest, tag, "<title>", "</title>");
    // A title holding only blanks gives ''; any other title has its inner tags stripped.
    if (Trim(tag).empty())
        return std::string();
    return StripHtmlTags(tag);
}

int PageRankValue(const std::string& answer)
{
    int value;
    // For example, "4" gives 4, while "n/a" throws EConvertError with the message "'n/a' is not a
    // valid integer value".
    if (!WholeNumber(answer, value))
        throw EConvertError("'" + answer + "' is not a valid integer value");
    return value;
}
