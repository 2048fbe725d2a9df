#pragma once
// The project dialog: open, create or remove a project; any other way out
// ends the program.
#include <QDialog>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;

class TformSelectProject : public QDialog {
    Q_OBJECT
public:
    explicit TformSelectProject(QWidget* parent = nullptr);
    ~TformSelectProject() override;

    QLabel* labelTitle;
    QLabel* labelSelect;
    QListWidget* lbProject;
    QPushButton* btnOK;
    QPushButton* btnNew;
    QPushButton* btnRemove;
    QPushButton* btnClose;

    void LoadProjectList();
    void FormCreate();
    void btnOKClick();
    void btnNewClick();
    void btnRemoveClick();
    void btnCloseClick();

    void done(int result) override;

private:
    // ID of the first profiles row whose trimmed name equals `name` (case counts); 0 when none.
    int FindProjectId(const std::string& name);
    void ReloadList();
};

extern TformSelectProject* formSelectProject;
