#pragma once
#include <QWidget>

class TformSettings : public QWidget {
    Q_OBJECT
public:
    explicit TformSettings(QWidget* parent = nullptr);
    ~TformSettings() override;
};

extern TformSettings* formSettings;
