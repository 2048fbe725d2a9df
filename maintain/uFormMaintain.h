/*
 * Declares the Maintain window, its tab widget and six tab pages, and the global pointer that the
 * form sets to itself.
 */
#pragma once
#include <QWidget>

class QTabWidget;

class TformMaintain : public QWidget {
    Q_OBJECT
public:
    explicit TformMaintain(QWidget* parent = nullptr);
    ~TformMaintain() override;

    QTabWidget* pageMaintain;
    QWidget* tabLinkCategories;
    QWidget* tabOutgoingLinks;
    QWidget* tabImport;
    QWidget* tabAutoCreate;
    QWidget* tabFTPUpload;
    QWidget* tabCheckLinks;
};

extern TformMaintain* formMaintain;
