#pragma once
// The main window: the section bar with its four buttons, the client area in
// which the section forms are docked, the start-up timer, and ProfileID.
#include <QWidget>

class QDialog;
class QGridLayout;
class QLabel;
class QTimer;
class QToolButton;

class TMain : public QWidget {
    Q_OBJECT
public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    // profiles.ID of the open project; 0 until the project dialog sets it.
    int ProfileID = 0;

    QWidget* panelLeft;
    QToolButton* btnPromote;
    QToolButton* btnAnalyze;
    QToolButton* btnMaintain;
    QToolButton* btnSettings;
    QTimer* Timer;
    QLabel* labelLoading;

    // The forms the main window docks and opens; set as they are created.
    QWidget* SectionPromote = nullptr;
    QWidget* SectionAnalyze = nullptr;
    QWidget* SectionMaintain = nullptr;
    QWidget* SectionSettings = nullptr;
    QDialog* ProjectDialog = nullptr;

    void btnPromoteClick();
    void btnAnalyzeClick();
    // `sender` chooses the Maintain tab: "btnGeneratePage" and "btnUploadPage".
    void btnMaintainClick(QObject* sender);
    void btnSettingsClick();
    void TimerTimer();
    // A second copy asked this one to come to the front.
    void WMActivateInstance();

    // Fills the client area with the form and brings it in front.
    void DockSection(QWidget* form);
    // Once the sections exist: widens the window (900 pixels at least) until
    // no section's tab bar has to scroll, as far as the screen allows, and
    // centres it on the screen.
    void FitSections();

private:
    // Opens at `wanted`, or at the screen's available area where that is
    // smaller, with the frame centred in that area.
    void FitOnScreen(QSize wanted);

    QWidget* client_;
    QGridLayout* clientLayout_;
};

extern TMain* Main;

// The section bar of the main window, when there is one: a section locks it
// while one of its jobs runs.
void SetSectionBarEnabled(bool on);
