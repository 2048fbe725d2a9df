#pragma once
#include <QDialog>

class TformSelectCategory : public QDialog {
    Q_OBJECT
public:
    explicit TformSelectCategory(QWidget* parent = nullptr);
    ~TformSelectCategory() override;
};

extern TformSelectCategory* formSelectCategory;
