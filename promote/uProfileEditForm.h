#pragma once
// The auto-complete values editor: the texts the system types into other
// sites' submission forms, kept in the open project's profile_data row.
#include <QDialog>

#include <array>
#include <string>

class QLineEdit;
class QPushButton;

// The ten edited columns of a profile_data row.
struct TProfileData {
    std::string page_url;
    std::string link_title;
    std::string site_description;
    std::string keywords;
    std::string first_name;
    std::string last_name;
    std::string email;
    std::string username;
    std::string password;
    std::string reciprocal_url;
};

// The project's first profile_data row, untrimmed; false when it has none.
bool LoadProfileData(int profileId, TProfileData& data);
// Rewrites the project's first row (or adds one) with the values as they are,
// and owner_name = first name + " " + last name.
void SaveProfileData(int profileId, const TProfileData& data);

class TformProfile : public QDialog {
    Q_OBJECT
public:
    explicit TformProfile(QWidget* parent = nullptr);
    ~TformProfile() override;

    QLineEdit* editPageUrl;
    QLineEdit* editLinkTitle;
    QLineEdit* editDescription;
    QLineEdit* editKeywords;
    QLineEdit* editFirstName;
    QLineEdit* editLastName;
    QLineEdit* editEmail;
    QLineEdit* editUsername;
    QLineEdit* editPassword;
    QLineEdit* editReciprocal;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    // Fills the boxes from the project's row; without a row they keep their texts.
    void LoadProfile();
    void btnSaveClick();
    void btnCancelClick();

    TProfileData Values() const;
    void SetValues(const TProfileData& data);

private:
    std::array<QLineEdit*, 10> Boxes() const;
};

extern TformProfile* formProfile;
