#pragma once
#include <QDialog>

class TformNewLink : public QDialog {
    Q_OBJECT
public:
    explicit TformNewLink(QWidget* parent = nullptr);
    ~TformNewLink() override;
};

extern TformNewLink* formNewLink;
