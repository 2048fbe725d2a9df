#pragma once
// The Settings section: the open project's name, site URL and per-project
// settings, the links-page template, project export and import, and About.
// The link directory generator reads editLinksURL and memoTemplateSettings
// live, so it calls EnsureSettingsLoaded() first.
#include "uCodePage.h"
#include "uUpDown.h"

#include <QWidget>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TformSettings : public QWidget {
    Q_OBJECT
public:
    explicit TformSettings(QWidget* parent = nullptr);
    ~TformSettings() override;

    QTabWidget* pageSettings;
    QWidget* tabGeneralSettings;
    QWidget* tabLinkPageSettings;
    QWidget* tabTemplateSettings;
    QWidget* tabEmailSettings;
    QWidget* tabFTPSettings;
    QWidget* tabImpex;
    QWidget* tabAbout;

    // General Settings
    QLineEdit* editProfileName;
    QLineEdit* editSiteURL;
    QLineEdit* editLinksURL;
    QPushButton* btnSaveGeneralSettings;

    // Link Page Settings
    QLineEdit* editFolder;
    QPushButton* btnBrowse;
    QLineEdit* editExtension;
    QLineEdit* editNumber;
    TUpDown* udNumber;
    QLineEdit* editRedirectURL;
    QCheckBox* cbShowSEOMarvolent;
    QPushButton* btnSaveLinkSettings;

    // Links Page Templates
    QPushButton* btnSaveTemplate;
    QPushButton* btnLoadTemplate;
    QPlainTextEdit* memoTemplateSettings;

    // Email Settings
    QLineEdit* editFrom;
    QLineEdit* editReplyTo;
    QLineEdit* editPOP;
    QLineEdit* editSMTP;
    QLineEdit* editPOPPort;
    QLineEdit* editSMTPPort;
    QLineEdit* editEmailUser;
    QLineEdit* editEmailPass;
    QLineEdit* editEmailPassRet;
    QPushButton* btnSaveEmailSettings;

    // FTP Settings
    QLineEdit* editServer;
    QLineEdit* editUsername;
    QLineEdit* editPass;
    QLineEdit* editPassRet;
    QLineEdit* editRemoteDir;
    QPushButton* btnSaveFTPSettings;

    // Import/Export
    QWidget* panelImportExport;
    QLabel* labelProfiles;
    QListWidget* lbProfiles;
    QLabel* labelExport;
    QListWidget* lbExport;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnExport;
    QPushButton* btnImport;
    QLabel* labelExportInfo;

    // About
    QLabel* labelProduct;
    QLabel* labelVersion;

    // Loads the boxes at the first showing with a project open; never again.
    void FormShow();
    void LoadSettings();
    // For readers of the live boxes: loads them now unless already loaded.
    void EnsureSettingsLoaded();
    bool SettingsLoaded() const { return loaded_; }

    void btnSaveGeneralSettingsClick();
    void btnSaveLinkSettingsClick();
    void btnBrowseClick();
    void btnSaveFTPSettingsClick();
    void btnSaveEmailSettingsClick();
    void btnSaveTemplateClick();
    void btnLoadTemplateClick();
    // Import/Export (uFormSettingsExport.cpp)
    void btnAddClick();
    void btnRemoveClick();
    void btnExportClick();
    void btnImportClick();

    // The memo's text as UTF-8, lines joined by "\n".
    std::string TemplateText() const;
    // The code page of the template file on screen; the memo holds it decoded.
    TCodePage TemplateCodePage() const { return templateCodePage_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetTemplateLines(const std::vector<std::string>& lines);
    std::vector<std::string> TemplateLines() const;

    bool loaded_ = false;
    TCodePage templateCodePage_ = TCodePage::Utf8;
};

// The links-page template a project starts with, built into the program.
std::string DefaultTemplate();
// Lines of a text file split at CR LF, LF or CR; false (lines untouched) with
// `error` set when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

extern TformSettings* formSettings;
