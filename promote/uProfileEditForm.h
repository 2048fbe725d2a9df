#pragma once
#include <QDialog>

class TformProfile : public QDialog {
    Q_OBJECT
public:
    explicit TformProfile(QWidget* parent = nullptr);
    ~TformProfile() override;
};

extern TformProfile* formProfile;
