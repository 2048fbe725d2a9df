// The tab "Directory Submission": the tree of web directories from table
// directories, the browser `dirweb` with the directory's submission page,
// its auto-fill and "Create Outgoing Link".
#include "uFormPromote.h"

#include "uApplication.h"
#include "uBrowser.h"
#include "uHTMLHelper.h"
#include "uPromoteData.h"
#include "uPromoteUi.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTreeWidget>

using namespace PromoteUi;

namespace {
// The item data role that stores each tree node's directory or group ID.
constexpr int DirectoryIdRole = Qt::UserRole;
}  // namespace

void TformPromote::BuildDirectoryTab()
{
    QWidget* tab = tabDirectory;
    auto* layout = new QVBoxLayout(tab);
    labelDirectoryInfoLarge = Named(new QLabel("Directory Submission", tab), "labelDirectoryInfoLarge");
    labelDirectoryInfoLarge->setStyleSheet("font-weight: bold; font-size: 12pt;");
    labelDirectoryInfoSmall =
        Named(new QLabel("Use this tool to submit your website to various web directories.", tab),
              "labelDirectoryInfoSmall");
    layout->addWidget(labelDirectoryInfoLarge);
    layout->addWidget(labelDirectoryInfoSmall);

    auto* buttons = new QHBoxLayout;
    btnDirEditAutoValues = Button(tab, "btnDirEditAutoValues", "Edit Auto Complete Values");
    btnDirCreateOutgoing = Button(tab, "btnDirCreateOutgoing", "Create Outgoing Link");
    btnDirAutoComplete = Button(tab, "btnDirAutoComplete", "Auto Complete");
    buttons->addWidget(btnDirEditAutoValues);
    buttons->addWidget(btnDirCreateOutgoing);
    buttons->addStretch();
    buttons->addWidget(btnDirAutoComplete);
    layout->addLayout(buttons);

    splitterDir = Named(new QSplitter(Qt::Horizontal, tab), "splitterDir");
    tvDir = Named(new QTreeWidget(splitterDir), "tvDir");
    tvDir->setHeaderHidden(true);
    // The tree is painted with the tooltip background colour.
    QPalette tip = tvDir->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tvDir->setPalette(tip);
    dirweb = Named(new TWebBrowser(splitterDir), "dirweb");
    splitterDir->addWidget(tvDir);
    splitterDir->addWidget(dirweb);
    // On resize the browser takes the extra width; the starting split is 200 to 600.
    splitterDir->setStretchFactor(1, 1);
    splitterDir->setSizes({200, 600});
    layout->addWidget(splitterDir, 1);

    sbDirectory = StatusBar(tab, "sbDirectory");
    layout->addWidget(sbDirectory);

    // Kept loaded and out of sight; nothing reads its page.
    inviPanel = Named(new QWidget(tab), "inviPanel");
    inviPanel->setFixedSize(1, 1);
    auto* inner = new QVBoxLayout(inviPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    inviWeb = Named(new TWebBrowser(inviPanel), "inviWeb");
    inner->addWidget(inviWeb);
    inviPanel->hide();
    layout->addWidget(inviPanel);

    connect(btnDirEditAutoValues, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnEditAutoValuesClick(); }); });
    connect(btnDirCreateOutgoing, &QPushButton::clicked, this,
            [this] { Guarded([this] { btnDirCreateOutgoingClick(); }); });
    connect(btnDirAutoComplete, &QPushButton::clicked, this, [this] { Guarded([this] { btnDirAutoCompleteClick(); }); });
    // Every change of the current node can navigate, except during LoadDirectoryTree, which blocks
    // the tree's signals.
    connect(tvDir, &QTreeWidget::currentItemChanged, this, [this] { Guarded([this] { tvDirChange(); }); });
    connect(dirweb, &TWebBrowser::StatusTextChange, this,
            [this](const QString& text) { dirwebStatusTextChange(text); });
    // The tree is rebuilt each time the tab is shown.
    new FormUi::TOnShow(tabDirectory, [this] { Guarded([this] { tabDirectoryShow(); }); });
}

int TformPromote::DirectoryIdOf(const QTreeWidgetItem* node)
{
    // A null node gives 0, and so does a node without stored data, since an empty QVariant
    // converts to 0.
    return node ? node->data(0, DirectoryIdRole).toInt() : 0;
}

void TformPromote::tabDirectoryShow()
{
    LoadDirectoryTree();
}

void TformPromote::LoadDirectoryTree()
{
    // Rebuilding is no choice of the user's: the browser keeps its page.
    const QSignalBlocker quiet(tvDir);
    // Clearing inside the blocker keeps the change of current item from calling tvDirChange.
    tvDir->clear();
    for (const TDirectoryGroup& group : LoadDirectoryGroups()) {
        // Groups are the top-level nodes and carry the group's ID. Directories are their children
        // and carry the directory's ID.
        auto* groupNode = new QTreeWidgetItem(tvDir, {Q(group.group.dir_name)});
        groupNode->setData(0, DirectoryIdRole, group.group.ID);
        for (const TDirectoryRow& directory : group.directories) {
            auto* node = new QTreeWidgetItem(groupNode, {Q(directory.dir_name)});
            node->setData(0, DirectoryIdRole, directory.ID);
        }
    }
}

void TformPromote::tvDirChange()
{
    QTreeWidgetItem* node = tvDir->currentItem();
    // Only child nodes, which are directories, have a submission page. A group node does nothing.
    if (!node || !node->parent())
        return;
    const std::string url = GetDirectorySubmitUrl(DirectoryIdOf(node));
    // An empty URL is skipped without a message.
    if (url.empty())
        return;
    // An address that is not a web address is reported in the status bar and never given to the
    // browser.
    if (!IsWebAddress(url)) {
        SetStatus(sbDirectory, "Not opened: the submission page of this directory is not a web address (" + url + ").");
        return;
    }
    NavigateBrowser(url, dirweb);
}

void TformPromote::btnDirCreateOutgoingClick()
{
    QTreeWidgetItem* node = tvDir->currentItem();
    // The same rule as tvDirChange applies: only a directory node has an outgoing link.
    if (node && node->parent())
        CreateOutgoingForDirectory(DirectoryIdOf(node));
}

void TformPromote::CreateOutgoingForDirectory(int directoryId)
{
    CreateOutgoingLink(GetDirectoryUrl(directoryId));
}

void TformPromote::dirwebStatusTextChange(const QString& text)
{
    sbDirectory->showMessage(text);
}

void TformPromote::btnDirAutoCompleteClick()
{
    // Profile 0 is used when there is no main form.
    AutoCompleteForms(dirweb, Main ? Main->ProfileID : 0);
}
