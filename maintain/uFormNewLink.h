#pragma once
// The New Outgoing Link dialog: creates one outgoing link of the open
// project, can fill anchor text and description from the linked page, and
// leads to the Maintain tabs that generate and upload the link pages.
#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TformNewLink : public QDialog {
    Q_OBJECT
public:
    // Results besides 1 (a link created, or "OK") and Rejected.
    static constexpr int ResultGeneratePage = 10;
    static constexpr int ResultUploadPage = 11;

    explicit TformNewLink(QWidget* parent = nullptr);
    ~TformNewLink() override;

    QWidget* panelTop;
    QLabel* labelTitle;
    QLabel* labelInfo;
    QComboBox* cbLinkStatus;
    QComboBox* cbLinkType;
    QLineEdit* editOutgoing;
    QPushButton* btnSelectCategory;
    QLineEdit* editAnchor;
    QLineEdit* editDescription;
    QLineEdit* editReciprocal;
    QLineEdit* editContact;
    QPushButton* btnAutoComplete;
    QPushButton* btnCreateOutgoing;
    QPushButton* btnGeneratePage;
    QPushButton* btnUploadPage;
    QPushButton* btnOK;

    // The category button's tag: the chosen category's ID, 0 for none.
    int CategoryTag() const;
    void SetCategoryTag(int categoryId);

    void FormShow();
    void btnAutoCompleteClick();
    void btnSelectCategoryClick();
    void btnCreateOutgoingClick();
    void btnGeneratePageClick();
    void btnUploadPageClick();
    void btnOKClick();
    // Downloads the page and overwrites the description and anchor text.
    void AutoCompleteFromUrl(const std::string& url);

protected:
    void showEvent(QShowEvent* event) override;
};

extern TformNewLink* formNewLink;

// Empties the text boxes and forgets the category; status and type stay.
void ClearNewLinkForm(TformNewLink* dialog);

// Content of the first "<meta " tag that mentions "description" anywhere,
// trimmed; '' when there is none or its content is not closed.
std::string ExtractMetaDescription(const std::string& page);
// Text of the first "<title>" ... "</title>" without its tags; ''
// when there is none.
std::string ExtractPageTitle(const std::string& page);
// The rank answer as a whole number; throws std::runtime_error otherwise.
int PageRankValue(const std::string& answer);
