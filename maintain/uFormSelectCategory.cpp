/*
 * Builds a modal picker with a header-less, single-selection tree above an OK button. Each show
 * not caused by the window system reloads the tree for Main's profile. OK and every other way out
 * end the dialog through done(), so exec() returns the chosen category's ID or NoCategory.
 */
#include "uFormSelectCategory.h"

#include "uApplication.h"
#include "uLinkCategoriesTree.h"
#include "uMain.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

// Each constructor sets this to the newest picker; the destructor clears it only while it still
// points at that instance, so destroying an older dialog cannot null a newer one.
TformSelectCategory* formSelectCategory = nullptr;

TformSelectCategory::TformSelectCategory(QWidget* parent) : QDialog(parent)
{
    formSelectCategory = this;
    setObjectName("formSelectCategory");
    setWindowTitle("Select Category");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    tvDir = new QTreeWidget(this);
    tvDir->setObjectName("tvDir");
    tvDir->setHeaderHidden(true);
    tvDir->setColumnCount(1);
    tvDir->setSelectionMode(QAbstractItemView::SingleSelection);

    panelBottom = new QWidget(this);
    panelBottom->setObjectName("panelBottom");
    btnOK = new QPushButton("OK", panelBottom);
    btnOK->setObjectName("btnOK");
    auto* bottom = new QHBoxLayout(panelBottom);
    bottom->addStretch();
    bottom->addWidget(btnOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvDir, 1);
    layout->addWidget(panelBottom);
    resize(300, 400);

    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
}

TformSelectCategory::~TformSelectCategory()
{
    if (formSelectCategory == this)
        formSelectCategory = nullptr;
}

void TformSelectCategory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimised must not rebuild the tree under the user.
    if (!event->spontaneous())
        FormShow();
}

void TformSelectCategory::FormShow()
{
    // Without Main, the tree is loaded for profile 0.
    LoadCategoryTree(Main ? Main->ProfileID : 0, tvDir);
}

void TformSelectCategory::btnOKClick()
{
    int result = NoCategory;
    QTreeWidgetItem* node = tvDir->currentItem();
    // currentItem can stay set after the selection is cleared, which is why isSelected is checked
    // as well.
    if (node && node->isSelected()) {
        // The root takes no links.
        const TLinkCategory* category = CategoryOfNode(node);
        // A category_parent of 0 marks the root, so choosing it yields NoCategory.
        if (category && category->category_parent != 0)
            result = category->ID;
    }
    ClearCategoryTree(tvDir);
    done(result);
}

void TformSelectCategory::reject()
{
    done(NoCategory);
}
