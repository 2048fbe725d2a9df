// Maintain section, tab "Outgoing Links": the project's links with their
// detail editor.
#include "uFormMaintain.h"

#include "myListView.h"
#include "uDialogs.h"
#include "uFormNewLink.h"
#include "uFormSelectCategory.h"
#include "uLinkCategories.h"
#include "uLinksList.h"
#include "uMaintainUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>

#include <unordered_set>

using namespace maintain_ui;

namespace {
// Only the caption shown before a category is picked. The chosen ID lives in the button's "tag"
// property, and this text is never read back.
const char* const NoCategoryCaption = "Click To Select Category";
// The page-rank column is right-aligned on the header once and on each row again after every fill,
// in tabOutgoingLinksShow and RefillLinks.
const int PageRankColumn = 5;

// Returns the first row in selectedItems() order, or nullptr when nothing is selected.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}
}  // namespace

// Linear search for the first link whose anchor and outgoing URL both match exactly. Returns its
// index, or -1 for a null list or no match. When two links share the same pair, only the earlier
// one can be found.
int FindLinkIndex(const std::string& anchor, const std::string& url, const TLinkList* list)
{
    if (!list)
        return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->anchor == anchor && (*list)[i]->outgoing_url == url)
            return static_cast<int>(i);
    return -1;
}

// Linear search by ID that returns the first matching index, or -1 for a null list or an unknown
// ID. Rows carry the link ID as item data, so this finds a row's link whatever the sort order.
int FindLinkIndexById(int id, const TLinkList* list)
{
    if (!list)
        return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->ID == id)
            return static_cast<int>(i);
    return -1;
}

// Builds a button row, a detail panel of eight label and field pairs, and the link list. It ends
// in browse mode, so the panel stays disabled until Edit is pressed.
void TformMaintain::BuildOutgoingTab()
{
    QWidget* tab = tabOutgoingLinks;
    auto* layout = AddHeader(tab, "OutgoingLinks", "Outgoing Links",
                             "Use this tool to manage all of the sites your website is providing a link to.");
    btnNew = Button(tab, "btnNew", "New");
    btnEdit = Button(tab, "btnEdit", "Edit");
    btnOK = Button(tab, "btnOK", "OK");
    btnCancel = Button(tab, "btnCancel", "Cancel");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnNew, btnEdit, btnOK, btnCancel})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);

    panelLinkDetails = Named(new QWidget(tab), "panelLinkDetails");
    QWidget* panel = panelLinkDetails;
    cbLinkStatus = Named(new QComboBox(panel), "cbLinkStatus");
    cbLinkStatus->addItems({"Active", "Inactive"});
    cbLinkType = Named(new QComboBox(panel), "cbLinkType");
    cbLinkType->addItems({"Link Partner", "Outbound Only"});
    editOutgoing = Named(new QLineEdit(panel), "editOutgoing");
    btnSelectCategory = Button(panel, "btnSelectCategory", NoCategoryCaption);
    editAnchor = Named(new QLineEdit(panel), "editAnchor");
    editDescription = Named(new QLineEdit(panel), "editDescription");
    editReciprocal = Named(new QLineEdit(panel), "editReciprocal");
    editContact = Named(new QLineEdit(panel), "editContact");
    // Starts at 0, a value btnSelectCategoryClick never stores, because it takes only results
    // above 0.
    SetCategoryTag(0);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    const std::pair<QLabel*, QWidget*> fields[] = {
        {BuddyLabel(panel, "labelLinkStatus", "Link Status:", cbLinkStatus), cbLinkStatus},
        {BuddyLabel(panel, "labelLinkType", "Link Type:", cbLinkType), cbLinkType},
        {BuddyLabel(panel, "labelOutgoing", "Outgoing URL:", editOutgoing), editOutgoing},
        {BuddyLabel(panel, "labelCategory", "Link Category:", btnSelectCategory), btnSelectCategory},
        {BuddyLabel(panel, "labelAnchor", "Anchor Text for Outgoing Link:", editAnchor), editAnchor},
        {BuddyLabel(panel, "labelDescription", "Outgoing Link Description:", editDescription), editDescription},
        {BuddyLabel(panel, "labelReciprocal", "Reciprocal Link Location (if known):", editReciprocal),
         editReciprocal},
        {BuddyLabel(panel, "labelContact", "Contact Email (if known):", editContact), editContact},
    };
    // Lays the pairs out two to a grid row. Pair i goes to row i/2, with its label in column
    // (i%2)*2 and its field one column to the right. For example, pair 3 (category) lands in row
    // 1, label in column 2 and field in column 3; only the field columns 1 and 3 stretch.
    int i = 0;
    for (const auto& [label, field] : fields) {
        grid->addWidget(label, i / 2, (i % 2) * 2);
        grid->addWidget(field, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    layout->addWidget(panelLinkDetails);

    lvLinks = Named(new TMyListview(tab), "lvLinks");
    for (const TListColumn& c : LinkListColumns("PR", 40))
        lvLinks->AddColumn(c.caption, c.width, c.samples);
    lvLinks->headerItem()->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
    lvLinks->Loaded();
    layout->addWidget(lvLinks, 1);
    SetEditMode(false);

    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded([this] { btnNewClick(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { Guarded([this] { btnEditClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
    connect(btnSelectCategory, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectCategoryClick(); }); });
    connect(lvLinks, &QTreeWidget::itemSelectionChanged, this, [this] { Guarded([this] { lvLinksSelectItem(); }); });
}

int TformMaintain::CategoryTag() const
{
    return btnSelectCategory->property("tag").toInt();
}

void TformMaintain::SetCategoryTag(int categoryId)
{
    btnSelectCategory->setProperty("tag", categoryId);
}

// Merges newly stored links into LinkList and fills the view from it. The page-rank alignment is
// then applied to every row.
void TformMaintain::tabOutgoingLinksShow()
{
    LoadLinkList();
    FillLinksListView(*LinkList, lvLinks);
    for (int i = 0; i < lvLinks->ItemCount(); ++i)
        lvLinks->Item(i)->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
}

// On the first call LinkList is created and loaded whole. Later calls append only stored links
// whose ID is not yet in the list, so in-memory entries and their order stay, and a link gone from
// the store stays listed. Example: the list holds IDs {1,2} and the store holds {1,2,3}, so only 3
// is appended.
void TformMaintain::LoadLinkList()
{
    if (!LinkList) {
        LinkList = std::make_unique<TLinkList>();
        LoadOutgoingLinks(ProfileId(), *LinkList);
        return;
    }
    TLinkList stored;
    LoadOutgoingLinks(ProfileId(), stored);
    std::unordered_set<int> known;
    for (const auto& link : *LinkList)
        known.insert(link->ID);
    for (auto& link : stored)
        if (!known.count(link->ID))
            LinkList->push_back(std::move(link));
}

// Rebuilds the view from LinkList as it is now, without reading the store. The rows are new, so
// the page-rank alignment must be applied again.
void TformMaintain::RefillLinks()
{
    lvLinks->clear();
    if (LinkList)
        FillLinksListView(*LinkList, lvLinks);
    for (int i = 0; i < lvLinks->ItemCount(); ++i)
        lvLinks->Item(i)->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
}

// Does nothing while editing, so a selection change cannot overwrite typed fields. Otherwise it
// shows the selected row's link and records its index for OK and Cancel.
void TformMaintain::lvLinksSelectItem()
{
    if (editing_)
        return;
    const QTreeWidgetItem* row = SelectedRow(lvLinks);
    if (!row)
        return;
    // The row names its link by ID, so a sorted list or two links with the
    // same URL and anchor text still show the row's own link.
    const int index = FindLinkIndexById(static_cast<int>(TMyListview::ItemData(row)), LinkList.get());
    // A row whose ID is no longer in LinkList leaves both the previous index and the details
    // unchanged.
    if (index < 0)
        return;
    SelectedLinkIndex = index;
    ShowLinkDetails(*(*LinkList)[static_cast<size_t>(index)]);
}

// Status and type are combo indices, so they must stay within the two entries of each combo. The
// category button gets both the category name and its ID tag.
void TformMaintain::ShowLinkDetails(const TLink& link)
{
    cbLinkStatus->setCurrentIndex(link.link_status);
    cbLinkType->setCurrentIndex(link.link_type);
    editOutgoing->setText(Q(link.outgoing_url));
    SetCategoryTag(link.link_category);
    btnSelectCategory->setText(LiteralCaption(GetCategoryName(link.link_category)));
    editAnchor->setText(Q(link.anchor));
    editDescription->setText(Q(link.description));
    editReciprocal->setText(Q(link.reciprocal_url));
    editContact->setText(Q(link.contact_email));
}

// The panel, OK and Cancel follow on, while New, Edit and the list follow its opposite, so only
// one group can be used at a time. editing_ also blocks lvLinksSelectItem.
void TformMaintain::SetEditMode(bool on)
{
    editing_ = on;
    panelLinkDetails->setEnabled(on);
    btnOK->setEnabled(on);
    btnCancel->setEnabled(on);
    btnNew->setEnabled(!on);
    btnEdit->setEnabled(!on);
    lvLinks->setEnabled(!on);
}

// The index is looked up again from the row's ID. It is -1 when the ID is unknown, and OK and
// Cancel then only leave edit mode.
void TformMaintain::btnEditClick()
{
    const QTreeWidgetItem* row = SelectedRow(lvLinks);
    if (!row) {
        ShowInformation(this, "Please select a link to edit!");
        return;
    }
    SetEditMode(true);
    SelectedLinkIndex = FindLinkIndexById(static_cast<int>(TMyListview::ItemData(row)), LinkList.get());
}

// Runs the category dialog modally. A result above 0 is taken as the new category ID; any other
// result keeps the caption and tag. With no dialog, nothing happens.
void TformMaintain::btnSelectCategoryClick()
{
    if (!formSelectCategory)
        return;
    const int result = formSelectCategory->exec();
    if (result > 0) {
        btnSelectCategory->setText(LiteralCaption(GetCategoryName(result)));
        SetCategoryTag(result);
    }
}

// Writes back only when the index lies inside LinkList; otherwise OK just leaves edit mode. Every
// text field is trimmed. After a successful store the list entry is replaced, the editors show the
// stored values, and the view is rebuilt so each row shows the new fields.
void TformMaintain::btnOKClick()
{
    if (LinkList && SelectedLinkIndex >= 0 && SelectedLinkIndex < static_cast<int>(LinkList->size())) {
        TLink& link = *(*LinkList)[static_cast<size_t>(SelectedLinkIndex)];
        // Changed on a copy first: when the store refuses it, the list keeps
        // what the store holds and the editors keep what was typed.
        TLink edited = link;
        edited.link_status = cbLinkStatus->currentIndex();
        edited.link_type = cbLinkType->currentIndex();
        edited.outgoing_url = Trimmed(editOutgoing);
        edited.link_category = CategoryTag();
        edited.anchor = Trimmed(editAnchor);
        edited.description = Trimmed(editDescription);
        edited.reciprocal_url = Trimmed(editReciprocal);
        edited.contact_email = Trimmed(editContact);
        UpdateOutgoingLink(edited);
        link = edited;
        ShowLinkDetails(link);
    }
    // If UpdateOutgoingLink throws, this line and the refill are skipped and the tab stays in edit
    // mode.
    SetEditMode(false);
    RefillLinks();
}

// Leaves edit mode and puts the stored values back into the editors, dropping what was typed. With
// no valid index the editors keep their text.
void TformMaintain::btnCancelClick()
{
    SetEditMode(false);
    if (LinkList && SelectedLinkIndex >= 0 && SelectedLinkIndex < static_cast<int>(LinkList->size()))
        ShowLinkDetails(*(*LinkList)[static_cast<size_t>(SelectedLinkIndex)]);
}

// Opens the new-link dialog on a cleared form. Its result is not checked, so the merge runs after
// a cancel too. When LinkList does not exist yet, nothing is merged and the next tab show loads
// everything.
void TformMaintain::btnNewClick()
{
    if (!formNewLink)
        return;
    ClearNewLinkForm(formNewLink);
    formNewLink->exec();
    // A link stored by the dialog joins the list at once instead of at the next start.
    if (LinkList) {
        LoadLinkList();
        RefillLinks();
    }
}
