/*
 * Builds the Settings section as a tab widget of seven pages and keeps its boxes in step with the
 * per-project settings store. LoadSettings fills the boxes once, from values read by key for
 * ProfileId(), and each save handler writes the trimmed box text back under the same keys.
 * Template text enters the memo through SetTemplateLines, which detects the file's code page and
 * shows it decoded. TemplateLines and TemplateText read the memo back, and saving re-encodes it in
 * that code page. Every button runs its handler inside Guarded, so an error reaches the default
 * handler as a message box.
 */
#include "uFormSettings.h"

#include "uCodePage.h"

#include "uApplication.h"
#include "uDialogs.h"
#include "uFormUi.h"
#include "uMain.h"
#include "uQtText.h"
#include "uSettings.h"
#include "uStrings.h"
#include "uTabHeader.h"
#include "uTextFile.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <stdexcept>

// Set by the constructor; the destructor clears it only while it still points to that instance.
TformSettings* formSettings = nullptr;

namespace {
using FormUi::Named;

// Captions and patterns alternate, separated by bars, for both template file dialogs.
const char* const TemplateFilter = "Template Files (*.html)|*.html|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
const char* const PasswordMismatch = "You must enter the same password in both fields!";
// Used by LoadSettings when the stored links-per-page text is not a whole number. The
// constructor's initial value is 20, not this.
const int DefaultLinksPerPage = 10;

// The box's text as a std::string passed through Trim, so every save handler stores values without
// surrounding blanks.
std::string Trimmed(const QLineEdit* box) { return Trim(S(box->text())); }

// A line break at the very end does not start another line.
std::vector<std::string> SplitLines(const std::string& text)
{
    // Worked examples: "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and an empty
    // string gives no lines. A lone CR also ends a line.
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break. The bounds check keeps a CR in the last position from
            // reading past the end.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // Moves past the break and starts the next line just after it.
            start = ++i;
        } else {
            ++i;
        }
    }
    // Only text left after the last break forms a final line. This is why "a\n" yields one line
    // and not a trailing empty one.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, bool password = false)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        // Only password boxes get a masking echo mode, used by the retype pairs on the Email and
        // FTP tabs.
        edit->setStyleSheet("lineedit-password-character: 42;");
    }
    return edit;
}

// Picture, bold title (the tab's caption) and one line of text.
QVBoxLayout* AddHeader(QWidget* tab, const QString& prefix, const QString& title, const QString& line)
{
    return AddTabHeader(tab, prefix, title, line, QStyle::SP_FileDialogInfoView, 32);
}

// One row of a settings grid: label, box (and any extra widget), example hint.
void AddRow(QGridLayout* grid, QWidget* tab, const char* labelName, const QString& caption, QWidget* box,
            const QString& hint = QString(), QWidget* extra = nullptr)
{
    // Each call appends a new row below those already in the grid, so rows appear in call order.
    const int row = grid->rowCount();
    grid->addWidget(Named(new QLabel(caption, tab), labelName), row, 0);
    grid->addWidget(box, row, 1);
    if (extra)
        grid->addWidget(extra, row, 2);
    if (!hint.isEmpty()) {
        // The hint label's name is the row label's name plus "Hint", e.g. labelFolder gives
        // labelFolderHint. Hints go in column 3, after any extra widget in column 2.
        const QString hintName = QString(labelName) + "Hint";
        auto* hintLabel = new QLabel(hint, tab);
        hintLabel->setObjectName(hintName);
        grid->addWidget(hintLabel, row, 3);
    }
}

QGridLayout* NewGrid(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    // Column 1 holds the boxes and takes all spare width, never narrower than 260 pixels.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 260);
    layout->addLayout(grid);
    return grid;
}

int ProfileId()
{
    // Returns 0 when there is no main window. EnsureSettingsLoaded treats 0 as "no project open".
    return Main ? Main->ProfileID : 0;
}
}

// ---------------------------------------------------------------------------

std::string DefaultTemplate()
{
    // Reads the template built into the program's Qt resources. If it cannot be opened, the empty
    // result gives SplitLines no lines and the memo starts empty.
    QFile file(":/templates/default_template.html");
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    QFile file(Q(path));
    // A pipe would block the window until someone writes to it, and a device
    // such as /dev/zero never ends.
    const QFileInfo info(file);
    // Checked only for a path that exists. A missing file falls through to open(), whose failure
    // reports Qt's error text.
    if (info.exists() && !info.isFile()) {
        error = "Cannot open file \"" + path + "\". It is not a regular file.";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = "Cannot open file \"" + path + "\". " + S(file.errorString());
        return false;
    }
    QByteArray bytes = file.readAll();
    // readAll() can stop part-way. The device's error state tells a short read from a complete
    // one, so partial text never reaches the caller.
    if (file.error() != QFileDevice::NoError) {
        error = "Cannot read file \"" + path + "\". " + S(file.errorString());
        return false;
    }
    // The bytes are kept undecoded. SetTemplateLines works out their code page later.
    lines = SplitLines(bytes.toStdString());
    return true;
}

TformSettings::TformSettings(QWidget* parent) : QWidget(parent)
{
    // Registers the form in the global before any child exists.
    formSettings = this;
    setObjectName("formSettings");
    setWindowTitle("Settings");

    pageSettings = new QTabWidget(this);
    pageSettings->setObjectName("pageSettings");
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(pageSettings);

    // General Settings
    tabGeneralSettings = FormUi::AddTab(pageSettings, "tabGeneralSettings", "General Settings");
    {
        QWidget* tab = tabGeneralSettings;
        auto* layout = AddHeader(tab, "GeneralSettings", "General Settings",
                                 "This tab enables you to set the general settings for the current profile.");
        auto* grid = NewGrid(layout);
        editProfileName = NewEdit(tab, "editProfileName");
        editSiteURL = NewEdit(tab, "editSiteURL");
        editLinksURL = NewEdit(tab, "editLinksURL");
        AddRow(grid, tab, "labelProfileName", "Profile Name:", editProfileName);
        AddRow(grid, tab, "labelSiteURL", "Site URL:", editSiteURL);
        AddRow(grid, tab, "labelLinksURL", "Links Page Root URL:", editLinksURL);
        btnSaveGeneralSettings = FormUi::Button(tab, "btnSaveGeneralSettings", "Save Settings");
        layout->addWidget(btnSaveGeneralSettings, 0, Qt::AlignLeft);
        layout->addStretch();
    }

    // Link Page Settings
    tabLinkPageSettings = FormUi::AddTab(pageSettings, "tabLinkPageSettings", "Link Page Settings");
    {
        QWidget* tab = tabLinkPageSettings;
        auto* layout = AddHeader(tab, "LinkPageSettings", "Link Page Settings",
                                 "Enter here the settings for your links pages.");
        auto* grid = NewGrid(layout);
        editFolder = NewEdit(tab, "editFolder");
        // Initial values shown until LoadSettings replaces them with stored values, even empty
        // ones.
        editFolder->setText("/tmp/");
        btnBrowse = FormUi::Button(tab, "btnBrowse", "...");
        btnBrowse->setFixedWidth(30);
        editExtension = NewEdit(tab, "editExtension");
        editExtension->setText(".htm");
        editNumber = NewEdit(tab, "editNumber");
        editNumber->setText("20");
        udNumber = new TUpDown(editNumber, 0, 100, 1, tab);
        udNumber->setObjectName("udNumber");
        // Positioned at 20 to match the box's initial text.
        udNumber->SetPosition(20);
        editRedirectURL = NewEdit(tab, "editRedirectURL");
        AddRow(grid, tab, "labelFolder", "Links pages created in:", editFolder, "e.g. /home/user/Links", btnBrowse);
        AddRow(grid, tab, "labelExtension", "Link pages file extension:", editExtension, "e.g. .htm");
        AddRow(grid, tab, "labelNumber", "Links per page:", editNumber, "e.g. 20 links per page", udNumber);
        AddRow(grid, tab, "labelRedirectURL", "Redirect URL:", editRedirectURL, "e.g. http://www.example.com/");
        cbShowSEOMarvolent = new QCheckBox("Show SEO Marvolent Link", tab);
        cbShowSEOMarvolent->setObjectName("cbShowSEOMarvolent");
        cbShowSEOMarvolent->setChecked(true);
        layout->addWidget(cbShowSEOMarvolent);
        btnSaveLinkSettings = FormUi::Button(tab, "btnSaveLinkSettings", "Save Settings");
        layout->addWidget(btnSaveLinkSettings, 0, Qt::AlignLeft);
        layout->addStretch();
    }

    // Links Page Templates
    tabTemplateSettings = FormUi::AddTab(pageSettings, "tabTemplateSettings", "Links Page Templates");
    {
        QWidget* tab = tabTemplateSettings;
        auto* layout = AddHeader(tab, "TemplateSettings", "Links Page Templates",
                                 "SEO Marvolent generates your links pages from this template.");
        auto* buttons = new QHBoxLayout;
        btnSaveTemplate = FormUi::Button(tab, "btnSaveTemplate", "Save Template");
        btnLoadTemplate = FormUi::Button(tab, "btnLoadTemplate", "Load Template");
        buttons->addWidget(btnSaveTemplate);
        buttons->addWidget(btnLoadTemplate);
        buttons->addStretch();
        layout->addLayout(buttons);
        memoTemplateSettings = new QPlainTextEdit(tab);
        memoTemplateSettings->setObjectName("memoTemplateSettings");
        memoTemplateSettings->setTabChangesFocus(false);
        memoTemplateSettings->setLineWrapMode(QPlainTextEdit::NoWrap);
        memoTemplateSettings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        layout->addWidget(memoTemplateSettings, 1);
        // The memo starts with the built-in template. LoadSettings replaces it only if the project
        // names a template file that can be read.
        SetTemplateLines(SplitLines(DefaultTemplate()));
    }

    // Email Settings
    tabEmailSettings = FormUi::AddTab(pageSettings, "tabEmailSettings", "Email Settings");
    {
        QWidget* tab = tabEmailSettings;
        auto* layout = AddHeader(tab, "EmailSettings", "Email Settings",
                                 "Enter your email settings used to send and receive emails in SEO Marvolent.");
        auto* grid = NewGrid(layout);
        editFrom = NewEdit(tab, "editFrom");
        editReplyTo = NewEdit(tab, "editReplyTo");
        editPOP = NewEdit(tab, "editPOP");
        editSMTP = NewEdit(tab, "editSMTP");
        editPOPPort = NewEdit(tab, "editPOPPort");
        editSMTPPort = NewEdit(tab, "editSMTPPort");
        editEmailUser = NewEdit(tab, "editEmailUser");
        editEmailPass = NewEdit(tab, "editEmailPass", true);
        editEmailPassRet = NewEdit(tab, "editEmailPassRet", true);
        AddRow(grid, tab, "labelFrom", "Email From Name:", editFrom, "e.g. John Smith");
        AddRow(grid, tab, "labelReplyTo", "Email Reply Address:", editReplyTo, "e.g. john@example.com");
        AddRow(grid, tab, "labelPOP", "Incoming POP Server:", editPOP, "e.g. pop.example.com");
        AddRow(grid, tab, "labelSMTP", "SMTP Server:", editSMTP, "e.g. smtp.example.com");
        AddRow(grid, tab, "labelPOPPort", "POP Server Port:", editPOPPort, "e.g. 110");
        AddRow(grid, tab, "labelSMTPPort", "SMTP Server Port:", editSMTPPort, "e.g. 25");
        AddRow(grid, tab, "labelEmailUser", "Username:", editEmailUser, "e.g. john@example.com");
        AddRow(grid, tab, "labelEmailPass", "Password:", editEmailPass, "e.g. tolk5293");
        AddRow(grid, tab, "labelEmailPassRet", "Retype Password:", editEmailPassRet, "e.g. tolk5293");
        btnSaveEmailSettings = FormUi::Button(tab, "btnSaveEmailSettings", "Save Settings");
        layout->addWidget(btnSaveEmailSettings, 0, Qt::AlignLeft);
        layout->addStretch();
    }

    // FTP Settings
    tabFTPSettings = FormUi::AddTab(pageSettings, "tabFTPSettings", "FTP Settings");
    {
        QWidget* tab = tabFTPSettings;
        auto* layout = AddHeader(tab, "FTPSettings", "FTP Settings",
                                 "Enter your FTP settings used to upload your links pages to your website.");
        auto* grid = NewGrid(layout);
        editServer = NewEdit(tab, "editServer");
        editUsername = NewEdit(tab, "editUsername");
        editPass = NewEdit(tab, "editPass", true);
        editPassRet = NewEdit(tab, "editPassRet", true);
        editRemoteDir = NewEdit(tab, "editRemoteDir");
        AddRow(grid, tab, "labelServer", "FTP Server:", editServer, "e.g. ftp.example.com");
        AddRow(grid, tab, "labelUsername", "FTP Username:", editUsername, "e.g. johnsmith");
        AddRow(grid, tab, "labelPass", "FTP Password:", editPass, "e.g. tolk5293");
        AddRow(grid, tab, "labelPassRet", "FTP Password:", editPassRet, "e.g. tolk5293");
        AddRow(grid, tab, "labelRemoteDir", "FTP Remote Directory:", editRemoteDir, "e.g. /public_html/links/");
        btnSaveFTPSettings = FormUi::Button(tab, "btnSaveFTPSettings", "Save Settings");
        layout->addWidget(btnSaveFTPSettings, 0, Qt::AlignLeft);
        layout->addStretch();
    }

    // Import/Export
    tabImpex = FormUi::AddTab(pageSettings, "tabImpex", "Import/Export");
    {
        QWidget* tab = tabImpex;
        auto* layout = AddHeader(tab, "Impex", "Import/Export",
                                 "Use this tool to export your settings to a file and import them at a later time.");
        panelImportExport = new QWidget(tab);
        panelImportExport->setObjectName("panelImportExport");
        QWidget* panel = panelImportExport;
        labelProfiles = Named(new QLabel("Profiles:", panel), "labelProfiles");
        lbProfiles = new QListWidget(panel);
        lbProfiles->setObjectName("lbProfiles");
        labelExport = Named(new QLabel("Export List:", panel), "labelExport");
        lbExport = new QListWidget(panel);
        lbExport->setObjectName("lbExport");
        btnAdd = FormUi::Button(panel, "btnAdd", "Add >>");
        btnRemove = FormUi::Button(panel, "btnRemove", "<< Remove");
        btnExport = FormUi::Button(panel, "btnExport", "Export Selected");
        btnImport = FormUi::Button(panel, "btnImport", "Import File");
        btnExport->setEnabled(false);  // until the export list has an entry
        // Hidden here; the Import/Export code shows it for the length of an export while the panel
        // is disabled.
        labelExportInfo = Named(new QLabel("Operation in progress. Please wait...", panel), "labelExportInfo");
        QFont bold = labelExportInfo->font();
        bold.setBold(true);
        labelExportInfo->setFont(bold);
        labelExportInfo->hide();

        // Profiles in column 0, Add and Remove centred in column 1, the export list in column 2.
        // The Export and Import row spans all three columns.
        auto* grid = new QGridLayout(panel);
        grid->addWidget(labelProfiles, 0, 0);
        grid->addWidget(lbProfiles, 1, 0);
        auto* middle = new QVBoxLayout;
        middle->addStretch();
        middle->addWidget(btnAdd);
        middle->addWidget(btnRemove);
        middle->addStretch();
        grid->addLayout(middle, 1, 1);
        grid->addWidget(labelExport, 0, 2);
        grid->addWidget(lbExport, 1, 2);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(btnExport);
        bottom->addWidget(btnImport);
        bottom->addWidget(labelExportInfo);
        bottom->addStretch();
        grid->addLayout(bottom, 2, 0, 1, 3);
        layout->addWidget(panel, 1);
    }

    // About
    tabAbout = FormUi::AddTab(pageSettings, "tabAbout", "About");
    {
        QWidget* tab = tabAbout;
        auto* layout = AddHeader(tab, "About", "About", "SEO Marvolent");
        labelProduct = Named(new QLabel("SEO Marvolent", tab), "labelProduct");
        labelProduct->setStyleSheet("color: navy; font-size: 24pt; font-weight: bold;");
        labelProduct->setAlignment(Qt::AlignCenter);
        labelVersion = Named(new QLabel("Version 1.34", tab), "labelVersion");
        labelVersion->setAlignment(Qt::AlignCenter);
        layout->addStretch();
        layout->addWidget(labelProduct);
        layout->addWidget(labelVersion);
        layout->addStretch();
    }

    // Pairs each button with its handler. The Add, Remove, Export and Import handlers live with
    // the Import/Export code.
    const std::pair<QPushButton*, void (TformSettings::*)()> handlers[] = {
        {btnSaveGeneralSettings, &TformSettings::btnSaveGeneralSettingsClick},
        {btnSaveLinkSettings, &TformSettings::btnSaveLinkSettingsClick},
        {btnBrowse, &TformSettings::btnBrowseClick},
        {btnSaveFTPSettings, &TformSettings::btnSaveFTPSettingsClick},
        {btnSaveEmailSettings, &TformSettings::btnSaveEmailSettingsClick},
        {btnSaveTemplate, &TformSettings::btnSaveTemplateClick},
        {btnLoadTemplate, &TformSettings::btnLoadTemplateClick},
        {btnAdd, &TformSettings::btnAddClick},
        {btnRemove, &TformSettings::btnRemoveClick},
        {btnExport, &TformSettings::btnExportClick},
        {btnImport, &TformSettings::btnImportClick},
    };
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
}

TformSettings::~TformSettings()
{
    // Another instance may have replaced the global since, and that one must stay registered.
    if (formSettings == this)
        formSettings = nullptr;
}

void TformSettings::showEvent(QShowEvent* event)
{
    // The base handler runs first. FormShow runs inside Guarded because showEvent is called from
    // Qt's event code.
    QWidget::showEvent(event);
    // Qt shows the form again after a restore or when it comes back to the
    // front; FormShow loads only the first time.
    Guarded([this] { FormShow(); });
}

void TformSettings::FormShow()
{
    EnsureSettingsLoaded();
}

void TformSettings::EnsureSettingsLoaded()
{
    // Without a project there is nothing to load, and marking the boxes as
    // loaded would keep the project's values out of them for the whole run.
    if (!loaded_ && ProfileId() != 0)
        LoadSettings();
}

void TformSettings::LoadSettings()
{
    // Set first: a failed load is not retried over what the user types next.
    loaded_ = true;
    // The id is read once, so every key below comes from the same project. load trims each stored
    // value and converts it to a QString.
    const int id = ProfileId();
    auto load = [id](const char* key) { return Q(Trim(GetSetting(id, key))); };

    editFolder->setText(load("locallinksdir"));
    editExtension->setText(load("linkpagesextension"));

    editNumber->setText(load("linksperpage"));
    int number;
    // If the stored text is not a whole number, the up-down is positioned at DefaultLinksPerPage
    // while the box keeps the stored text.
    if (!WholeNumber(Trimmed(editNumber), number))
        number = DefaultLinksPerPage;
    udNumber->SetPosition(number);

    editRedirectURL->setText(load("redirecturl"));

    // An empty setting keeps the memo as it is. A file that cannot be read also leaves it
    // unchanged; its error text is dropped.
    const std::string templateFile = Trim(GetSetting(id, "templatefile"));
    if (!templateFile.empty()) {
        std::vector<std::string> lines;
        std::string error;
        if (ReadTextLines(templateFile, lines, error))
            SetTemplateLines(lines);
    }

    editServer->setText(load("ftpserver"));
    editUsername->setText(load("ftpuser"));
    editPass->setText(load("ftppass"));
    // The retype box is filled from the password, so saving the tab unchanged passes the match
    // check.
    editPassRet->setText(editPass->text());
    editRemoteDir->setText(load("ftpremotedir"));

    // Name and site URL come from their own profile functions, not from GetSetting keys.
    editProfileName->setText(Q(GetProfileName(id)));
    editSiteURL->setText(Q(GetProfileUrl(id)));
    editLinksURL->setText(load("linkspageurl"));

    editFrom->setText(load("emailfrom"));
    editReplyTo->setText(load("emailreplyto"));
    editPOP->setText(load("emailpop"));
    editSMTP->setText(load("emailsmtp"));
    editPOPPort->setText(load("emailpopport"));
    editSMTPPort->setText(load("emailsmtpport"));
    editEmailUser->setText(load("emailuser"));
    editEmailPass->setText(load("emailpass"));
    editEmailPassRet->setText(editEmailPass->text());

    // Filled only here. Because LoadSettings runs once, the list is not appended twice.
    std::vector<std::string> names;
    GetProfileNames(names);
    for (const auto& name : names)
        lbProfiles->addItem(Q(name));
    // Selecting the first profile gives btnAddClick a selected entry to use at once.
    if (lbProfiles->count() > 0)
        lbProfiles->setCurrentRow(0);
}

void TformSettings::btnSaveGeneralSettingsClick()
{
    const int id = ProfileId();
    SaveProfileName(id, Trimmed(editProfileName));
    // The site URL is stored as typed, without trimming, unlike the other fields.
    SaveProfileUrl(id, S(editSiteURL->text()));
    SetSetting(id, "linkspageurl", Trimmed(editLinksURL));
}

void TformSettings::btnSaveLinkSettingsClick()
{
    const int id = ProfileId();
    SetSetting(id, "locallinksdir", Trimmed(editFolder));
    SetSetting(id, "linkpagesextension", Trimmed(editExtension));
    // Stored as text; nothing here checks that it is a number.
    SetSetting(id, "linksperpage", Trimmed(editNumber));
    SetSetting(id, "redirecturl", Trimmed(editRedirectURL));
}

void TformSettings::btnBrowseClick()
{
    // The dialog starts from the box's folder. If BrowseForFolder returns false, the box is left
    // unchanged.
    std::string folder = Trimmed(editFolder);
    if (!BrowseForFolder(this, "Select a folder", folder))
        return;
    // A trailing slash is added: "/home/user/Links" becomes "/home/user/Links/". An empty result
    // stays empty.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    editFolder->setText(Q(folder));
}

void TformSettings::btnSaveFTPSettingsClick()
{
    // Compared after trimming. On a mismatch, none of the tab's fields are saved.
    if (Trimmed(editPass) != Trimmed(editPassRet)) {
        ShowMessage(PasswordMismatch);
        return;
    }
    const int id = ProfileId();
    SetSetting(id, "ftpserver", Trimmed(editServer));
    SetSetting(id, "ftpuser", Trimmed(editUsername));
    SetSetting(id, "ftppass", Trimmed(editPass));
    SetSetting(id, "ftpremotedir", Trimmed(editRemoteDir));
}

void TformSettings::btnSaveEmailSettingsClick()
{
    // As on the FTP tab, a mismatch shows the message and saves nothing.
    if (Trimmed(editEmailPass) != Trimmed(editEmailPassRet)) {
        ShowMessage(PasswordMismatch);
        return;
    }
    const int id = ProfileId();
    SetSetting(id, "emailfrom", Trimmed(editFrom));
    SetSetting(id, "emailreplyto", Trimmed(editReplyTo));
    SetSetting(id, "emailpop", Trimmed(editPOP));
    SetSetting(id, "emailsmtp", Trimmed(editSMTP));
    SetSetting(id, "emailpopport", Trimmed(editPOPPort));
    SetSetting(id, "emailsmtpport", Trimmed(editSMTPPort));
    SetSetting(id, "emailuser", Trimmed(editEmailUser));
    SetSetting(id, "emailpass", Trimmed(editEmailPass));
}

void TformSettings::btnSaveTemplateClick()
{
    std::string path;
    if (!SaveFileDialog(this, "Save Template", TemplateFilter, path))
        return;
    std::string bytes;
    // Every line, the last included, ends with CR LF. {"a","b"} gives "a\r\nb\r\n", and SplitLines
    // reads that back as {"a","b"}.
    for (const auto& line : TemplateLines())
        bytes += line + "\r\n";
    // Encoded back into the code page detected when the memo was last set, so a Windows-1252 file
    // stays Windows-1252.
    bytes = Utf8ToCodePage(bytes, templateCodePage_);
    // Written aside and swapped in, so a failed write leaves the old file whole.
    WriteTextFile(path, bytes);
    // Runs only after WriteTextFile returns. An exception from the write skips it, so the project
    // keeps its old template path.
    SetSetting(ProfileId(), "templatefile", path);
}

void TformSettings::btnLoadTemplateClick()
{
    std::string path;
    if (!OpenFileDialog(this, "Load Template", TemplateFilter, path))
        return;
    // Read before the memo is touched: a file that fails must not cost the
    // user the template on screen.
    std::vector<std::string> lines;
    std::string error;
    if (!ReadTextLines(path, lines, error))
        throw std::runtime_error(error);
    SetTemplateLines(lines);
    SetSetting(ProfileId(), "templatefile", path);
}

std::string TformSettings::TemplateText() const
{
    // Raw text keeps non-breaking spaces, which toPlainText turns into blanks.
    QString text = memoTemplateSettings->document()->toRawText();
    // toRawText keeps the document's Unicode paragraph and line separators. Turning both into '\n'
    // gives the "\n"-joined form that SplitLines and the header promise.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return S(text);
}

void TformSettings::SetTemplateLines(const std::vector<std::string>& lines)
{
    std::string text;
    // Lines are joined with "\n" and no trailing break: {"a","b"} gives "a\nb". No lines gives an
    // empty memo.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    // Templates written elsewhere may be in Windows-1252: shown decoded, and
    // written back (and into the pages) in that code page.
    templateCodePage_ = DetectCodePage(text);
    memoTemplateSettings->setPlainText(QString::fromStdString(CodePageToUtf8(text, templateCodePage_)));
}

std::vector<std::string> TformSettings::TemplateLines() const
{
    // A break at the end of the memo does not add an empty last line, so save and load keep the
    // same line count.
    return SplitLines(TemplateText());
}
