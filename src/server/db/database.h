#pragma once

// The database: one connection per thread (SQLite file, PostgreSQL) or one shared
// connection (":memory:"), a transaction per request handed to the stores, and a cache of
// prepared statements per connection. Stores never begin or commit; they take a Tx&.
//
//   db.write([&](Tx &tx) { orders::decrementStock(tx, ...); finance::addOrder(tx, ...); });
//
// A Tx commits when the function returns, and rolls back when it throws or when the
// function called tx.rollbackOnly() (a refusal after some writes).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace soci {
class session;
class statement;
} // namespace soci

namespace vantrell::server::db {

enum class Backend
{
    Sqlite,
    Postgres
};

// The few places where the SQL of the backends differs.
struct Dialect
{
    Backend backend = Backend::Sqlite;

    // Column type of an auto-increment primary key ("{id}" in the migrations).
    std::string_view idColumn() const;
    // Starts a write transaction. SQLite takes the write lock at once (BEGIN IMMEDIATE),
    // so that two writers never deadlock on a lock upgrade.
    std::string_view beginWrite() const;
    // Starts a read transaction. PostgreSQL reads every statement of it from one
    // snapshot (a count and its page agree), as SQLite does.
    std::string_view beginRead() const;
    // Appended to a SELECT that reads a row it will change; SQLite locks the whole
    // database for the writer already.
    std::string_view forUpdate() const;
    // True where a write transaction does not already hold the whole database, so a
    // read-modify-write needs a lock of its own (see serialize below).
    bool concurrentWriters() const { return backend == Backend::Postgres; }
};

// One schema step. "{id}" in a statement stands for the dialect's auto-increment key.
struct Migration
{
    int version;
    const char *name;
    std::vector<const char *> statements;
};

// Every migration in order of version; defined in migrations.cpp. Append, never edit.
const std::vector<Migration> &schemaMigrations();

// A statement prepared once per connection and executed again with new values. A store
// derives from it, keeps the bound variables as members and binds them in its
// constructor; see orders/store.cpp.
struct Prepared
{
    virtual ~Prepared() = default;
};

// Executes a prepared statement that yields at most one row; true when it did. The
// statement is stepped to its end: a cached statement left on its row would keep the
// connection's read snapshot open past the transaction, and later reads would not see
// what other connections committed since.
bool fetchOne(soci::statement &statement);

class Connection;
class Tx;

// Makes the write transactions that name the same `what` take turns, until each ends,
// across every server process on the database: for a read-modify-write whose rows may
// not exist yet (the failures of a user name, a new account). Nothing on SQLite, whose
// write transaction holds the whole database already; a transaction-scoped advisory
// lock on PostgreSQL.
void serialize(Tx &tx, const std::string &what);

class Tx
{
public:
    enum class Mode
    {
        Read,
        Write
    };

    Tx(Connection &connection, Mode mode);
    ~Tx();
    Tx(const Tx &) = delete;
    Tx &operator=(const Tx &) = delete;

    soci::session &sql();
    const Dialect &dialect() const;
    Mode mode() const { return m_mode; }

    // The statement of type T (made with `make` the first time on this connection);
    // `variant` tells apart statements of one type with different SQL.
    template <typename T, typename Make> T &prepared(int variant, Make &&make)
    {
        Prepared *&slot = preparedSlot(std::type_index(typeid(T)), variant);
        if (slot == nullptr)
            slot = keep(std::unique_ptr<Prepared>(make(sql())));
        return static_cast<T &>(*slot);
    }

    // The transaction rolls back at its end instead of committing.
    void rollbackOnly() { m_rollbackOnly = true; }
    bool isRollbackOnly() const { return m_rollbackOnly; }

    void commit();

private:
    Prepared *&preparedSlot(std::type_index type, int variant);
    Prepared *keep(std::unique_ptr<Prepared> statement);

    Connection &m_connection;
    Mode m_mode;
    bool m_open = true;
    bool m_rollbackOnly = false;
};

class Database
{
public:
    // "sqlite:PATH", "sqlite::memory:" (a private in-memory database), or PostgreSQL as
    // a libpq URI "postgresql://user:password@host:port/dbname?param=value" (also
    // "postgres://") or libpq's keywords "postgresql:host=... port=... dbname=...".
    // Applies the migrations. Throws std::runtime_error with a clear message (never the
    // password) on failure.
    static std::unique_ptr<Database> open(const std::string &url);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const Dialect &dialect() const { return m_dialect; }
    int schemaVersion();

    // Runs `work` in one transaction on this thread's connection and commits unless it
    // threw or asked for a rollback. Returns what `work` returns. On PostgreSQL a
    // transaction that fails to serialize or is chosen as a deadlock victim is rolled
    // back and `work` runs again, a few times, so it must not act outside the database
    // before it returns.
    template <typename Work> auto read(Work &&work) { return run(Tx::Mode::Read, std::forward<Work>(work)); }
    template <typename Work> auto write(Work &&work)
    {
        return run(Tx::Mode::Write, std::forward<Work>(work));
    }

    // Counts of connections opened so far (one per thread that used the database).
    std::size_t connectionCount() const;

private:
    Database(Dialect dialect, std::string connectString, bool shared);
    static std::unique_ptr<Database> openSqlite(const std::string &url);
    static std::unique_ptr<Database> openPostgres(const std::string &url, std::string connectString);

    template <typename Work> auto run(Tx::Mode mode, Work &&work)
    {
        Lease lease(connection());
        for (int attempt = 1;; ++attempt) {
            try {
                Tx tx(lease.connection, mode);
                if constexpr (std::is_void_v<decltype(work(tx))>) {
                    work(tx);
                    tx.commit();
                    return;
                } else {
                    auto result = work(tx);
                    tx.commit();
                    return result;
                }
            } catch (...) {
                // A statement interrupted half way may still hold its row; start afresh.
                forgetPrepared(lease.connection);
                if (!retryable(std::current_exception(), attempt))
                    throw;
            }
        }
    }
    static void forgetPrepared(Connection &connection);
    // True for a serialization failure or a deadlock on an attempt below the limit;
    // waits a little (more on each attempt) before saying so.
    bool retryable(std::exception_ptr error, int attempt) const;

    // Holds a connection for one transaction. A thread's own connection is never
    // contended; the shared in-memory one is taken in turn.
    struct Lease
    {
        explicit Lease(Connection &c);
        ~Lease();
        Connection &connection;
    };

    Connection &connection();
    std::unique_ptr<Connection> openConnection();
    void migrate(Connection &connection);

    Dialect m_dialect;
    std::string m_connectString;
    bool m_shared;
    std::uint64_t m_key;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace vantrell::server::db
