/*
 * Runs a batch as a transaction on the file's shared connection. The transaction starts with BEGIN
 * IMMEDIATE, but only when the connection has none open. owner_ records whether this batch started
 * it, and only the owner commits. Commit clears owner_ first, so the destructor then does nothing.
 */
#include "uWriteBatch.h"

#include "SqliteConnection.h"
#include "uDatabase.h"

#include <sqlite3.h>

TWriteBatch::TWriteBatch(const std::string& fileName) : conn_(TSqliteConnection::Acquire(fileName))
{
    // A nonzero autocommit value means no transaction is open; otherwise an outer batch owns it
    // and this one just shares it.
    owner_ = sqlite3_get_autocommit(conn_->Handle()) != 0;
    if (owner_ && sqlite3_exec(conn_->Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        conn_->Fail("Cannot write to \"" + fileName + "\"");
}

TWriteBatch::~TWriteBatch()
{
    // The destructor cannot report anything, so a failed COMMIT is rolled back in silence.
    if (owner_ && sqlite3_exec(conn_->Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(conn_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TWriteBatch::Commit()
{
    if (!owner_)
        return;
    owner_ = false;
    if (sqlite3_exec(conn_->Handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message is taken before ROLLBACK, which could replace it.
        std::string msg = sqlite3_errmsg(conn_->Handle());
        sqlite3_exec(conn_->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw EDatabaseError("Cannot store the written rows: " + msg);
    }
}
