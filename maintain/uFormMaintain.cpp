#include "uFormMaintain.h"

#include <QTabWidget>
#include <QVBoxLayout>

TformMaintain* formMaintain = nullptr;

namespace {
QWidget* AddTab(QTabWidget* pages, const char* name, const char* caption)
{
    auto* tab = new QWidget(pages);
    tab->setObjectName(name);
    pages->addTab(tab, caption);
    return tab;
}
}

TformMaintain::TformMaintain(QWidget* parent) : QWidget(parent)
{
    formMaintain = this;
    setObjectName("formMaintain");
    setWindowTitle("Maintain");

    pageMaintain = new QTabWidget(this);
    pageMaintain->setObjectName("pageMaintain");
    tabLinkCategories = AddTab(pageMaintain, "tabLinkCategories", "Link Categories");
    tabOutgoingLinks = AddTab(pageMaintain, "tabOutgoingLinks", "Outgoing Links");
    tabImport = AddTab(pageMaintain, "tabImport", "Import Link Pages");
    tabAutoCreate = AddTab(pageMaintain, "tabAutoCreate", "Automatic Link Directory Creation");
    tabFTPUpload = AddTab(pageMaintain, "tabFTPUpload", "Upload Links To Site");
    tabCheckLinks = AddTab(pageMaintain, "tabCheckLinks", "Check Link Partners");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pageMaintain);
}

TformMaintain::~TformMaintain()
{
    if (formMaintain == this)
        formMaintain = nullptr;
}
