#pragma once
#include <QDialog>

class TformNewMail : public QDialog {
    Q_OBJECT
public:
    explicit TformNewMail(QWidget* parent = nullptr);
    ~TformNewMail() override;
};

extern TformNewMail* formNewMail;
