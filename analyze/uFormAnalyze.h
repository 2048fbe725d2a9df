#pragma once
#include <QWidget>

class TformAnalyze : public QWidget {
    Q_OBJECT
public:
    explicit TformAnalyze(QWidget* parent = nullptr);
    ~TformAnalyze() override;
};

extern TformAnalyze* formAnalyze;
