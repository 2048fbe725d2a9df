#include "uMain.h"

#include "uApplication.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

TMain* Main = nullptr;

namespace {
void RefreshSizes(QWidget* form, const QList<QTabWidget*>& pages)
{
    // Hidden widgets pass no size change on to their layouts, whose caches
    // would keep the old measure.
    for (QTabWidget* p : pages) {
        p->tabBar()->updateGeometry();
        p->updateGeometry();
    }
    for (QLayout* layout : form->findChildren<QLayout*>())
        layout->invalidate();
}

// The form's minimum width with every tab bar at its full length: a bar that
// may scroll or elide asks for hardly any room of its own.
int FullTabsWidth(QWidget* form)
{
    struct TSaved {
        QTabWidget* pages;
        bool scroll;
        Qt::TextElideMode elide;
    };
    form->ensurePolished();  // style sheets set the fonts of some labels
    const QList<QTabWidget*> pages = form->findChildren<QTabWidget*>();
    std::vector<TSaved> saved;
    for (QTabWidget* p : pages) {
        saved.push_back({p, p->usesScrollButtons(), p->elideMode()});
        p->setUsesScrollButtons(false);
        p->setElideMode(Qt::ElideNone);
    }
    RefreshSizes(form, pages);
    const int width = form->minimumSizeHint().width();
    for (const TSaved& s : saved) {
        s.pages->setUsesScrollButtons(s.scroll);
        s.pages->setElideMode(s.elide);
    }
    RefreshSizes(form, pages);
    return width;
}

// The pictures are the style's, at the size of the sections' tab headers.
QToolButton* SectionButton(QWidget* parent, const char* name, const QString& caption, QStyle::StandardPixmap picture)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(b->style()->standardIcon(picture));
    b->setIconSize(QSize(48, 48));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(100, 100);
    QFont font = b->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);  // the longest caption must fit in 100 pixels
    b->setFont(font);
    return b;
}
}

TMain::TMain(QWidget* parent) : QWidget(parent)
{
    Main = this;
    setObjectName("Main");
    setWindowTitle("SEO Marvolent");

    panelLeft = new QWidget(this);
    panelLeft->setObjectName("panelLeft");
    panelLeft->setFixedWidth(120);
    auto* bar = new QVBoxLayout(panelLeft);
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(10);
    btnPromote = SectionButton(panelLeft, "btnPromote", "Promote Your Site", QStyle::SP_ArrowUp);
    btnAnalyze = SectionButton(panelLeft, "btnAnalyze", "Analyze Your Site", QStyle::SP_FileDialogContentsView);
    btnMaintain = SectionButton(panelLeft, "btnMaintain", "Maintain Your Site", QStyle::SP_FileDialogNewFolder);
    btnSettings = SectionButton(panelLeft, "btnSettings", "Settings", QStyle::SP_FileDialogInfoView);
    for (auto* b : {btnPromote, btnAnalyze, btnMaintain, btnSettings})
        bar->addWidget(b);
    bar->addStretch();

    client_ = new QWidget(this);
    client_->setObjectName("clientArea");
    // Every docked form shares one cell; raising one brings it in front.
    clientLayout_ = new QGridLayout(client_);
    clientLayout_->setContentsMargins(0, 0, 0, 0);
    labelLoading = new QLabel("Loading...", client_);
    labelLoading->setObjectName("labelLoading");
    labelLoading->setStyleSheet("color: navy; font-size: 20pt; font-weight: bold;");
    labelLoading->setAlignment(Qt::AlignCenter);
    clientLayout_->addWidget(labelLoading, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelLeft);
    layout->addWidget(client_, 1);

    connect(btnPromote, &QToolButton::clicked, this, [this] { btnPromoteClick(); });
    connect(btnAnalyze, &QToolButton::clicked, this, [this] { btnAnalyzeClick(); });
    connect(btnMaintain, &QToolButton::clicked, this, [this] { btnMaintainClick(btnMaintain); });
    connect(btnSettings, &QToolButton::clicked, this, [this] { btnSettingsClick(); });

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    FitOnScreen(QSize(900, 633));
}

void TMain::FitOnScreen(QSize wanted)
{
    QScreen* screen = this->screen();
    if (!screen) {
        resize(wanted);
        return;
    }
    // The platform knows the frame's margins once the native window exists;
    // a window manager that adds its frame only on mapping reports none yet.
    create();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect area = screen->availableGeometry();
    const QSize size = wanted.boundedTo(area.size().shrunkBy(frame));
    resize(size);
    // A window's position is that of its frame.
    const QSize outer = size.grownBy(frame);
    move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
         area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

void TMain::FitSections()
{
    // The window's layout has no margins or spacing: a docked section gets
    // all of the width beside the section bar.
    int width = 900;
    for (QWidget* section : {SectionPromote, SectionAnalyze, SectionMaintain, SectionSettings})
        if (section)
            width = std::max(width, panelLeft->width() + FullTabsWidth(section));
    FitOnScreen(QSize(width, 633));
}

void TMain::DockSection(QWidget* form)
{
    if (!form)
        return;
    if (form->parentWidget() != client_) {
        form->setParent(client_);
        form->setWindowFlags(Qt::Widget);
        form->setAutoFillBackground(true);  // covers "Loading..." and the sections behind
        clientLayout_->addWidget(form, 0, 0);
    }
    form->show();
    form->raise();
}

void TMain::btnPromoteClick()
{
    DockSection(SectionPromote);
}

void TMain::btnAnalyzeClick()
{
    DockSection(SectionAnalyze);
}

void TMain::btnMaintainClick(QObject* sender)
{
    DockSection(SectionMaintain);
    if (!SectionMaintain || !sender)
        return;
    const QString name = sender->objectName();
    const char* tab = name == "btnGeneratePage" ? "tabAutoCreate" : name == "btnUploadPage" ? "tabFTPUpload" : nullptr;
    if (!tab)
        return;
    auto* pages = SectionMaintain->findChild<QTabWidget*>("pageMaintain");
    auto* page = SectionMaintain->findChild<QWidget*>(tab);
    if (pages && page)
        pages->setCurrentWidget(page);
}

void TMain::btnSettingsClick()
{
    DockSection(SectionSettings);
}

void TMain::TimerTimer()
{
    if (!SectionPromote || !ProjectDialog)
        return;
    // Stopped before the modal loop, which would otherwise keep delivering ticks.
    Timer->stop();
    DockSection(SectionPromote);
    ProjectDialog->exec();
}

void TMain::WMActivateInstance()
{
    if (ProjectDialog && ProjectDialog->isVisible()) {
        ProjectDialog->raise();
        ProjectDialog->activateWindow();
        return;
    }
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    showNormal();
    raise();
    activateWindow();
}

TMain::~TMain()
{
    if (Main == this)
        Main = nullptr;
}

void SetSectionBarEnabled(bool on)
{
    if (Main && Main->panelLeft)
        Main->panelLeft->setEnabled(on);
}
