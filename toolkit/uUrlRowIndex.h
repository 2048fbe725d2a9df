#pragma once
#include <QObject>

#include <string>
#include <unordered_map>
#include <vector>

class QTreeWidgetItem;
class TMyListview;

// Rows of a result list by the match key of their URL column, kept up to date
// from the list's own model signals (rows added, removed, re-sorted, cleared,
// URL text changed), so that finding a URL's rows never walks the list.
class TUrlRowIndex : public QObject {
    Q_OBJECT
public:
    TUrlRowIndex(TMyListview* list, int urlColumn);
    // The index of a list, or nullptr when it has none.
    static TUrlRowIndex* Of(const TMyListview* list);
    // Rows whose URL has this match key (UrlMatchKey), in no particular order.
    const std::vector<QTreeWidgetItem*>& Rows(const std::string& key) const;

private:
    void Add(int first, int last);
    void Remove(int first, int last);
    void Rekey(int first, int last);
    void Forget(QTreeWidgetItem* item);
    void Rebuild();

    TMyListview* list_;
    int urlColumn_;
    std::unordered_map<std::string, std::vector<QTreeWidgetItem*>> rows_;
    std::unordered_map<QTreeWidgetItem*, std::string> keyOf_;
};

// The rows of the list whose URL column matches `url` by UrlMatchKey, in list
// order: through the list's index when it has one, else by a walk.
std::vector<QTreeWidgetItem*> RowsOfUrl(TMyListview* list, int urlColumn, const std::string& url);
