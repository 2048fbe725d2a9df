#include "uFormMaintain.h"

#include "myListView.h"
#include "uApplication.h"
#include "uDialogs.h"
#include "uFormNewLink.h"
#include "uFormSelectCategory.h"
#include "uFormSettings.h"
#include "uLinkCategories.h"
#include "uLinkCategoriesTree.h"
#include "uLinksList.h"
#include "uMain.h"
#include "uQtText.h"
#include "uSettings.h"
#include "uStrings.h"
#include "uTabHeader.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_set>

TformMaintain* formMaintain = nullptr;

namespace {
const char* const NoCategoryCaption = "Click To Select Category";
const int PageRankColumn = 5;

std::string Trimmed(const QLineEdit* box) { return Trim(S(box->text())); }

int ProfileId()
{
    return Main ? Main->ProfileID : 0;
}

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QWidget* AddTab(QTabWidget* pages, const char* name, const char* caption)
{
    auto* tab = Named(new QWidget(pages), name);
    pages->addTab(tab, caption);
    return tab;
}

// The top of every tab: a picture, a bold title and one line of explanation.
QVBoxLayout* AddHeader(QWidget* tab, const QString& prefix, const char* title, const char* line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_DirLinkIcon, 48);
}

QLabel* BuddyLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy)
{
    auto* label = Named(new QLabel(caption, parent), name);
    label->setBuddy(buddy);
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}

void ExpandBranch(QTreeWidgetItem* node)
{
    std::vector<QTreeWidgetItem*> pending {node};
    while (!pending.empty()) {
        QTreeWidgetItem* n = pending.back();
        pending.pop_back();
        n->setExpanded(true);
        for (int i = 0; i < n->childCount(); ++i)
            pending.push_back(n->child(i));
    }
}

QTreeWidgetItem* SelectedItem(const QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> items = tree->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}
}  // namespace

int FindLinkIndex(const std::string& anchor, const std::string& url, const TLinkList* list)
{
    if (!list)
        return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->anchor == anchor && (*list)[i]->outgoing_url == url)
            return static_cast<int>(i);
    return -1;
}

int FindLinkIndexById(int id, const TLinkList* list)
{
    if (!list)
        return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->ID == id)
            return static_cast<int>(i);
    return -1;
}

TformMaintain::TformMaintain(QWidget* parent) : QWidget(parent)
{
    formMaintain = this;
    setObjectName("formMaintain");
    setWindowTitle("Maintain");

    pageMaintain = Named(new QTabWidget(this), "pageMaintain");
    tabLinkCategories = AddTab(pageMaintain, "tabLinkCategories", "Link Categories");
    tabOutgoingLinks = AddTab(pageMaintain, "tabOutgoingLinks", "Outgoing Links");
    tabImport = AddTab(pageMaintain, "tabImport", "Import Link Pages");
    tabAutoCreate = AddTab(pageMaintain, "tabAutoCreate", "Automatic Link Directory Creation");
    tabFTPUpload = AddTab(pageMaintain, "tabFTPUpload", "Upload Links To Site");
    tabCheckLinks = AddTab(pageMaintain, "tabCheckLinks", "Check Link Partners");

    // Link Categories
    {
        QWidget* tab = tabLinkCategories;
        auto* layout = AddHeader(tab, "LinkCategories", "Link Categories",
                                 "This tool enables you to totally customize the directory structure of your links pages.");
        editName = Named(new QLineEdit(tab), "editName");
        btnAdd = Button(tab, "btnAdd", "Add");
        btnRemove = Button(tab, "btnRemove", "Remove Selected");
        auto* row = new QHBoxLayout;
        row->addWidget(BuddyLabel(tab, "labelName", "Category Name:", editName));
        row->addWidget(editName, 1);
        row->addWidget(btnAdd);
        row->addWidget(btnRemove);
        layout->addLayout(row);
        tvDir = Named(new QTreeWidget(tab), "tvDir");
        tvDir->setHeaderHidden(true);
        tvDir->setColumnCount(1);
        tvDir->setSelectionMode(QAbstractItemView::SingleSelection);
        layout->addWidget(tvDir, 1);
    }

    // Outgoing Links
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
        int i = 0;
        for (const auto& [label, field] : fields) {
            grid->addWidget(label, i / 2, (i % 2) * 2);
            grid->addWidget(field, i / 2, (i % 2) * 2 + 1);
            ++i;
        }
        layout->addWidget(panelLinkDetails);

        lvLinks = Named(new TMyListview(tab), "lvLinks");
        const std::pair<const char*, int> columns[] = {
            {"Status", 60},         {"Type", 90},          {"Domain", 150},         {"Outgoing URL", 200},
            {"Link Category", 120}, {"PR", 40},            {"Anchor Text", 150},    {"Site Description", 200},
            {"Reciprocal URL", 200}, {"Contact Email", 150}, {"Date Added", 90},
        };
        for (const auto& [caption, width] : columns)
            lvLinks->AddColumn(caption, width);
        lvLinks->headerItem()->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
        lvLinks->Loaded();
        layout->addWidget(lvLinks, 1);
        SetEditMode(false);
    }

    // Import Link Pages
    AddHeader(tabImport, "Import", "Import Links", "This tool enables you to import any links that are found on a webpage.")
        ->addStretch();

    // Automatic Link Directory Creation
    {
        QWidget* tab = tabAutoCreate;
        auto* layout = AddHeader(tab, "AutoCreate", "Automatic Link Directory Creation",
                                 "This tool will generate your link pages based on the links in the Outgoing Links table.");
        btnAutoGenerateDir = Button(tab, "btnAutoGenerateDir", "Generate Link Pages");
        layout->addWidget(btnAutoGenerateDir, 0, Qt::AlignLeft);
        memoDir = Named(new QPlainTextEdit(tab), "memoDir");
        memoDir->setReadOnly(true);
        memoDir->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(memoDir, 1);
    }

    // Upload Links To Site
    AddHeader(tabFTPUpload, "FTPUpload", "Upload Links Directory To Your Website",
              "Use this tool to automatically upload link files to your website.")
        ->addStretch();

    // Check Link Partners
    AddHeader(tabCheckLinks, "CheckLinks", "Check Link Partners",
              "Use this tool to check if your link partners still have reciprocal links to your website.")
        ->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageMaintain);

    // A tab's show handler runs whenever the tab comes in front, the first
    // tab included when the form is first shown (no tab change signals that).
    tabLinkCategories->installEventFilter(this);
    tabOutgoingLinks->installEventFilter(this);

    connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddClick(); }); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { Guarded([this] { btnRemoveClick(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded([this] { btnNewClick(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { Guarded([this] { btnEditClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCancelClick(); }); });
    connect(btnSelectCategory, &QPushButton::clicked, this, [this] { Guarded([this] { btnSelectCategoryClick(); }); });
    connect(lvLinks, &QTreeWidget::itemSelectionChanged, this, [this] { Guarded([this] { lvLinksSelectItem(); }); });
    connect(btnAutoGenerateDir, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnAutoGenerateDirClick(); }); });
}

TformMaintain::~TformMaintain()
{
    if (formMaintain == this)
        formMaintain = nullptr;
}

bool TformMaintain::eventFilter(QObject* watched, QEvent* event)
{
    // A restore from minimised is no new showing.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (watched == tabLinkCategories)
            Guarded([this] { tabLinkCategoriesShow(); });
        else if (watched == tabOutgoingLinks)
            Guarded([this] { tabOutgoingLinksShow(); });
    }
    return QWidget::eventFilter(watched, event);
}

int TformMaintain::CategoryTag() const
{
    return btnSelectCategory->property("tag").toInt();
}

void TformMaintain::SetCategoryTag(int categoryId)
{
    btnSelectCategory->setProperty("tag", categoryId);
}

// ------------------------------------------------------------ categories

void TformMaintain::tabLinkCategoriesShow()
{
    RefreshCategoryTree();
}

void TformMaintain::RefreshCategoryTree()
{
    TLinkCategoryList list;
    LoadLinkCategories(ProfileId(), list);
    ClearCategoryTree(tvDir);
    FillCategoryTree(list, tvDir);
    if (QTreeWidgetItem* first = tvDir->topLevelItem(0))
        ExpandBranch(first);
}

void TformMaintain::btnAddClick()
{
    const std::string name = Trimmed(editName);
    if (name.empty()) {
        ShowInformation(this, "Please enter the category name!");
        return;
    }
    const TLinkCategory* parent = CategoryOfNode(SelectedItem(tvDir));
    if (!parent) {
        ShowInformation(this, "Please select the parent category!");
        return;
    }
    TLinkCategory category;
    category.ID = 0;
    category.profile_id = parent->profile_id;
    category.category_parent = parent->ID;
    category.category_name = name;
    SaveLinkCategory(category);
    RefreshCategoryTree();
}

void TformMaintain::btnRemoveClick()
{
    QTreeWidgetItem* node = SelectedItem(tvDir);
    if (!CategoryOfNode(node)) {
        ShowInformation(this, "Please select the category!");
        return;
    }
    if (!ConfirmYesNo("The selected category, all the catogories under it and all the links in these categories will "
                      "be removed. Are you sure you want to continue?"))
        return;
    DeleteLinkCategory(node);
    RefreshCategoryTree();
}

// ------------------------------------------------------------ outgoing links

void TformMaintain::tabOutgoingLinksShow()
{
    LoadLinkList();
    FillLinksListView(*LinkList, lvLinks);
    for (int i = 0; i < lvLinks->ItemCount(); ++i)
        lvLinks->Item(i)->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
}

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

void TformMaintain::RefillLinks()
{
    lvLinks->clear();
    if (LinkList)
        FillLinksListView(*LinkList, lvLinks);
    for (int i = 0; i < lvLinks->ItemCount(); ++i)
        lvLinks->Item(i)->setTextAlignment(PageRankColumn, Qt::AlignRight | Qt::AlignVCenter);
}

void TformMaintain::lvLinksSelectItem()
{
    if (editing_)
        return;
    const QTreeWidgetItem* row = SelectedItem(lvLinks);
    if (!row)
        return;
    // The row names its link by ID, so a sorted list or two links with the
    // same URL and anchor text still show the row's own link.
    const int index = FindLinkIndexById(static_cast<int>(TMyListview::ItemData(row)), LinkList.get());
    if (index < 0)
        return;
    SelectedLinkIndex = index;
    ShowLinkDetails(*(*LinkList)[static_cast<size_t>(index)]);
}

void TformMaintain::ShowLinkDetails(const TLink& link)
{
    cbLinkStatus->setCurrentIndex(link.link_status);
    cbLinkType->setCurrentIndex(link.link_type);
    editOutgoing->setText(Q(link.outgoing_url));
    SetCategoryTag(link.link_category);
    btnSelectCategory->setText(Q(GetCategoryName(link.link_category)));
    editAnchor->setText(Q(link.anchor));
    editDescription->setText(Q(link.description));
    editReciprocal->setText(Q(link.reciprocal_url));
    editContact->setText(Q(link.contact_email));
}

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

void TformMaintain::btnEditClick()
{
    const QTreeWidgetItem* row = SelectedItem(lvLinks);
    if (!row) {
        ShowInformation(this, "Please select a link to edit!");
        return;
    }
    SetEditMode(true);
    SelectedLinkIndex = FindLinkIndexById(static_cast<int>(TMyListview::ItemData(row)), LinkList.get());
}

void TformMaintain::btnSelectCategoryClick()
{
    if (!formSelectCategory)
        return;
    const int result = formSelectCategory->exec();
    if (result > 0) {
        btnSelectCategory->setText(Q(GetCategoryName(result)));
        SetCategoryTag(result);
    }
}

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
    SetEditMode(false);
    RefillLinks();
}

void TformMaintain::btnCancelClick()
{
    SetEditMode(false);
    if (LinkList && SelectedLinkIndex >= 0 && SelectedLinkIndex < static_cast<int>(LinkList->size()))
        ShowLinkDetails(*(*LinkList)[static_cast<size_t>(SelectedLinkIndex)]);
}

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

// ------------------------------------------------------------ link directory

TLinkPageSettings TformMaintain::LinkPageSettings() const
{
    const int id = ProfileId();
    TLinkPageSettings s;
    s.linksFolder = Trim(GetSetting(id, "locallinksdir"));
    s.extension = Trim(GetSetting(id, "linkpagesextension"));
    if (formSettings) {
        // Boxes never loaded would hold an empty URL and the default template,
        // and those would be written over the user's pages.
        formSettings->EnsureSettingsLoaded();
        s.rootUrl = S(formSettings->editLinksURL->text());
        s.pageTemplate = JoinTemplateLines(formSettings->TemplateText());
        return s;
    }
    // Without the Settings section, what it would load.
    s.rootUrl = Trim(GetSetting(id, "linkspageurl"));
    std::string text = DefaultTemplate();
    std::vector<std::string> lines;
    std::string error;
    const std::string file = Trim(GetSetting(id, "templatefile"));
    if (!file.empty() && ReadTextLines(file, lines, error)) {
        text.clear();
        for (const auto& line : lines)
            text += line + "\n";
    }
    s.pageTemplate = JoinTemplateLines(text);
    return s;
}

void TformMaintain::btnAutoGenerateDirClick()
{
    memoDir->clear();
    const int id = ProfileId();
    if (Trim(GetSetting(id, "locallinksdir")).empty() || Trim(GetSetting(id, "linkpagesextension")).empty()) {
        ShowMessage("Please configure the page generation options on the Settings page!");
    } else {
        std::vector<std::string> log;
        auto showLog = [this, &log] {
            std::string text;
            for (const auto& line : log)
                text += line + "\n";
            if (!text.empty())
                text.pop_back();
            memoDir->setPlainText(Q(text));
        };
        try {
            GenerateLinkPages(id, LinkPageSettings(), log);
        } catch (...) {
            showLog();  // what was written before the failure
            throw;
        }
        showLog();
    }
    RefreshCategoryTree();
}
