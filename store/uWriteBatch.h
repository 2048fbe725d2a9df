#pragma once
// Many row writes to one database file in one transaction: one disk sync
// instead of one per row. Rows written before an error are kept, as they
// would be without the batch (the batch commits when it goes out of scope).
// Inside a transaction that is already open on the file the writes simply
// share it.
#include <memory>
#include <string>

class TSqliteConnection;

class TWriteBatch {
public:
    explicit TWriteBatch(const std::string& fileName);
    ~TWriteBatch();
    TWriteBatch(const TWriteBatch&) = delete;
    TWriteBatch& operator=(const TWriteBatch&) = delete;

    // Commits now and reports a failure (EDatabaseError) instead of leaving
    // it to the destructor, which cannot.
    void Commit();

private:
    std::shared_ptr<TSqliteConnection> conn_;
    bool owner_ = false;
};
