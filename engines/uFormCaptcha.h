#pragma once
#include <QDialog>

class TformCapt : public QDialog {
    Q_OBJECT
public:
    explicit TformCapt(QWidget* parent = nullptr);
    ~TformCapt() override;
};

extern TformCapt* formCapt;
