#pragma once
#include <QWidget>

class TformPromote : public QWidget {
    Q_OBJECT
public:
    explicit TformPromote(QWidget* parent = nullptr);
    ~TformPromote() override;
};

extern TformPromote* formPromote;
