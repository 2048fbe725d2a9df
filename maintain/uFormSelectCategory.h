#pragma once
// The category picker: shows the project's category tree and answers the
// chosen category's ID, or -1 when none below the root was chosen.
#include <QDialog>

class QPushButton;
class QTreeWidget;
class QWidget;

class TformSelectCategory : public QDialog {
    Q_OBJECT
public:
    static constexpr int NoCategory = -1;

    explicit TformSelectCategory(QWidget* parent = nullptr);
    ~TformSelectCategory() override;

    QTreeWidget* tvDir;
    QWidget* panelBottom;
    QPushButton* btnOK;

    void FormShow();
    void btnOKClick();
    // Any way out other than "OK" answers NoCategory.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

extern TformSelectCategory* formSelectCategory;
