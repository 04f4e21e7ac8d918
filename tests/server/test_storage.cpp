#include "server/accounts/store.h"
#include "server/db/database.h"
#include "server/finance/store.h"
#include "server/orders/store.h"
#include "server/partners/store.h"
#include "server/states.h"
#include "support/server/pgcluster.h"

#include <gtest/gtest.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vantrell::server {
namespace {

using accounts::Account;
using accounts::CreateResult;
using db::Database;
using db::Tx;

using vantrell::testing::testingPostgres;

// A database that outlives one Database object: a SQLite file, or a fresh PostgreSQL
// database with VANTRELL_TEST_DB=postgres.
class TempDatabase
{
public:
    TempDatabase()
    {
        char pattern[] = "/tmp/vantrell-storage-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_url = vantrell::testing::sharedDatabaseUrl(path());
    }
    ~TempDatabase() { std::filesystem::remove_all(m_dir); }
    std::string path() const { return (m_dir / "test.db").string(); }
    std::string url() const { return m_url; }
    // A connection of its own, beside the Database's.
    std::unique_ptr<soci::session> session() const
    {
        if (testingPostgres())
            return std::make_unique<soci::session>(soci::postgresql,
                                                   vantrell::testing::PgCluster::instance().keywords(m_url));
        return std::make_unique<soci::session>(soci::sqlite3, "db=" + path());
    }

private:
    std::filesystem::path m_dir;
    std::string m_url;
};

Account account(const std::string &name, const std::string &company)
{
    Account a;
    a.userName = name;
    a.passwordHash = "hash";
    a.company = company;
    a.type = kAccountSupplier;
    a.createdAt = "2026-03-10 10:00:00";
    return a;
}

orders::NewOrder order(const std::string &no, std::int64_t supplier, std::int64_t purchaser,
                       long long quantity = 1)
{
    orders::NewOrder o;
    o.orderNo = no;
    o.supplierId = supplier;
    o.purchaserId = purchaser;
    o.createdAt = "2026-03-10 10:00:00";
    o.lines = {orders::NewLine{1, "Rice", "", "", "", 100, 10, quantity}};
    return o;
}

long long countRows(const TempDatabase &temp, const std::string &table)
{
    long long rows = 0;
    *temp.session() << "SELECT COUNT(*) FROM " + table, soci::into(rows);
    return rows;
}

TEST(StorageTest, ReopeningKeepsDataAndAppliesEachMigrationOnce)
{
    TempDatabase temp;
    {
        auto database = Database::open(temp.url());
        EXPECT_EQ(database->schemaVersion(), db::schemaMigrations().back().version);
        ASSERT_EQ(
            database->write([](Tx &tx) { return accounts::create(tx, account("alice", "Alice Foods")); }),
            CreateResult::Created);
    }
    auto reopened = Database::open(temp.url());
    EXPECT_EQ(reopened->schemaVersion(), db::schemaMigrations().back().version);
    EXPECT_TRUE(reopened->read([](Tx &tx) { return accounts::byName(tx, "alice"); }));

    EXPECT_EQ(countRows(temp, "schema_version"), static_cast<long long>(db::schemaMigrations().size()));
    if (!testingPostgres()) {
        soci::session sql(soci::sqlite3, "db=" + temp.path());
        std::string mode;
        sql << "PRAGMA journal_mode", soci::into(mode);
        EXPECT_EQ(mode, "wal");
    }
}

// Servers started together on a fresh database: one migrates, the others wait for it
// and find the schema in place.
TEST(StorageTest, ServersStartingAtOnceMigrateAFreshDatabaseOnce)
{
    TempDatabase temp;
    constexpr int kServers = 3;
    std::vector<std::thread> starting;
    std::atomic<int> opened{0};
    for (int i = 0; i < kServers; ++i) {
        starting.emplace_back([&] {
            try {
                auto database = Database::open(temp.url());
                if (database->schemaVersion() == db::schemaMigrations().back().version)
                    ++opened;
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
        });
    }
    for (std::thread &thread : starting)
        thread.join();
    EXPECT_EQ(opened.load(), kServers);
    EXPECT_EQ(countRows(temp, "schema_version"), static_cast<long long>(db::schemaMigrations().size()));
}

TEST(StorageTest, BadAddressesFailClearly)
{
    EXPECT_THROW(Database::open("postgres://nowhere"), std::runtime_error);
    EXPECT_THROW(Database::open("sqlite:"), std::runtime_error);
    EXPECT_THROW(Database::open("sqlite:/nonexistent-dir/sub/x.db"), std::runtime_error);
    EXPECT_THROW(Database::open("mysql://localhost/x"), std::runtime_error);
    EXPECT_THROW(Database::open("postgresql:"), std::runtime_error);
    EXPECT_NO_THROW(Database::open("sqlite::memory:"));

    // Nothing listens on port 1; the message names the address but not its password.
    for (const std::string url : {"postgresql://vantrell:s3cret-pw@127.0.0.1:1/shop",
                                  "postgresql:host=127.0.0.1 port=1 user=vantrell password=s3cret-pw"}) {
        try {
            Database::open(url);
            ADD_FAILURE() << "opened " << url;
        } catch (const std::runtime_error &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("127.0.0.1"), std::string::npos) << message;
            EXPECT_EQ(message.find("s3cret-pw"), std::string::npos) << message;
        }
    }
}

// libpq's keyword form opens like the URI; a database that does not store UTF-8 is
// refused before anything is written to it.
TEST(StorageTest, PostgresAddressFormsAndEncoding)
{
    if (!testingPostgres())
        GTEST_SKIP() << "runs with VANTRELL_TEST_DB=postgres";
    auto &cluster = vantrell::testing::PgCluster::instance();
    const std::string url = cluster.freshDatabase();
    const std::string name = url.substr(url.rfind('/') + 1);
    auto database = Database::open("postgresql:host=127.0.0.1 port=" + std::to_string(cluster.port()) +
                                   " user=postgres dbname=" + name);
    EXPECT_EQ(database->dialect().backend, db::Backend::Postgres);
    EXPECT_EQ(database->schemaVersion(), db::schemaMigrations().back().version);
    EXPECT_EQ(Database::open(url)->schemaVersion(), db::schemaMigrations().back().version);

    const std::string latin = cluster.freshDatabase("ENCODING 'LATIN1' TEMPLATE template0");
    try {
        Database::open(latin);
        ADD_FAILURE() << "opened a LATIN1 database";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("LATIN1"), std::string::npos) << error.what();
    }
    soci::session check(soci::postgresql, cluster.keywords(latin));
    long long tables = -1;
    check << "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'", soci::into(tables);
    EXPECT_EQ(tables, 0);
}

// Two writers that lock two rows in opposite order: on PostgreSQL one of them is chosen
// as the deadlock victim and runs again, unseen by its caller; each change lands once.
TEST(StorageTest, DeadlockedWritersAreRunAgain)
{
    TempDatabase temp;
    auto database = Database::open(temp.url());
    const auto [first, second] = database->write([](Tx &tx) {
        accounts::create(tx, account("a", "Alpha Co"));
        accounts::create(tx, account("b", "Beta Co"));
        return std::pair{accounts::byName(tx, "a")->id, accounts::byName(tx, "b")->id};
    });
    std::mutex mutex;
    std::condition_variable changed;
    int halfway = 0;
    std::atomic<int> attempts{0};
    const auto writer = [&](std::int64_t one, std::int64_t other, const std::string &text) {
        database->write([&](Tx &tx) {
            ++attempts;
            accounts::setContactData(tx, one, {text, "", "", ""});
            {
                // Both hold their first row before either asks for its second (SQLite's
                // second writer waits at BEGIN instead, so this gives up after a while).
                std::unique_lock lock(mutex);
                ++halfway;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return halfway >= 2; });
            }
            accounts::setContactData(tx, other, {text, "", "", ""});
        });
    };
    std::thread left([&] { writer(first, second, "left"); });
    std::thread right([&] { writer(second, first, "right"); });
    left.join();
    right.join();
    const auto contacts = database->read([&](Tx &tx) {
        return std::pair{accounts::byId(tx, first)->contact, accounts::byId(tx, second)->contact};
    });
    EXPECT_EQ(contacts.first, contacts.second) << "one writer's changes, whole, came last";
    if (testingPostgres())
        EXPECT_GE(attempts.load(), 3) << "the victim ran again";
    else
        EXPECT_EQ(attempts.load(), 2);
}

// A handler that changes several domains and then refuses, or throws half way, must
// leave every table as it was.
TEST(StorageTest, RefusalOrFailureInAMultiStoreWriteLeavesEveryTableAsItWas)
{
    TempDatabase temp;
    auto database = Database::open(temp.url());
    const auto [supplier, buyer] = database->write([](Tx &tx) {
        accounts::create(tx, account("s", "Supplier Co"));
        accounts::create(tx, account("b", "Buyer Co"));
        return std::pair{accounts::byName(tx, "s")->id, accounts::byName(tx, "b")->id};
    });
    const std::vector<std::string> tables = {"accounts", "cooperations", "orders", "order_lines",
                                             "statements"};
    std::vector<long long> before;
    for (const std::string &table : tables)
        before.push_back(countRows(temp, table));

    const auto changeEverything = [&](Tx &tx) {
        accounts::create(tx, account("c", "Third Co"));
        accounts::setContactData(tx, supplier, {"Changed", "13900000000", "", ""});
        partners::setCooperationState(tx, supplier, buyer, kCooperationActive, "2026-03-10 10:00:00");
        const std::int64_t id = orders::insert(tx, order("N1", supplier, buyer));
        finance::insertStatement(tx, "DZ1", supplier, buyer, "2026-03-10", "2026-03-10", kStatementOpen, {id},
                                 "2026-03-10 10:00:00");
    };
    database->write([&](Tx &tx) {
        changeEverything(tx);
        tx.rollbackOnly(); // what the router does when the handler answers with a refusal
    });
    EXPECT_THROW(database->write([&](Tx &tx) {
        changeEverything(tx);
        orders::insert(tx, order("N1", supplier, buyer)); // a duplicate order number fails
    }),
                 soci::soci_error);

    for (std::size_t i = 0; i < tables.size(); ++i)
        EXPECT_EQ(countRows(temp, tables[i]), before[i]) << tables[i];
    EXPECT_EQ(database->read([&](Tx &tx) { return accounts::byId(tx, supplier)->contact; }), "");

    // The same connection goes on working after both.
    database->write([&](Tx &tx) { orders::insert(tx, order("N2", supplier, buyer)); });
    EXPECT_EQ(countRows(temp, "orders"), before[2] + 1);
}

// Statements prepared once per connection see every later change, on every thread.
TEST(StorageTest, PreparedStatementsAreReusedAndStayCurrent)
{
    TempDatabase temp;
    auto database = Database::open(temp.url());
    const std::int64_t id = database->write([](Tx &tx) {
        accounts::create(tx, account("s", "Supplier Co"));
        return accounts::byName(tx, "s")->id;
    });
    orders::ListQuery query;
    query.accountId = id;
    query.supplierSide = true;
    for (int i = 1; i <= 3; ++i) {
        database->write([&](Tx &tx) { orders::insert(tx, order("P" + std::to_string(i), id, id, i)); });
        EXPECT_EQ(database->read([&](Tx &tx) { return orders::count(tx, query); }), i);
        const auto rows = database->read([&](Tx &tx) { return orders::page(tx, query, 0, 2); });
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::min(i, 2)));
        EXPECT_EQ(rows.front().pieces, i) << "the newest first";
    }
    query.states = {kOrderClosed};
    EXPECT_EQ(database->read([&](Tx &tx) { return orders::count(tx, query); }), 0);
    EXPECT_FALSE(database->read([](Tx &tx) { return accounts::byName(tx, "nobody"); }));
    EXPECT_TRUE(database->read([](Tx &tx) { return accounts::byName(tx, "s"); }));

    std::thread other(
        [&] { EXPECT_EQ(database->read([&](Tx &tx) { return orders::list(tx, query).size(); }), 0u); });
    other.join();
    EXPECT_EQ(database->connectionCount(), 2u);
}

TEST(StorageTest, ConcurrentWritersLoseNothing)
{
    TempDatabase temp;
    auto database = Database::open(temp.url());
    const std::int64_t id = database->write([](Tx &tx) {
        accounts::create(tx, account("s", "Supplier Co"));
        return accounts::byName(tx, "s")->id;
    });

    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<CreateResult> races(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            races[t] = database->write([&](Tx &tx) {
                return accounts::create(tx, account("racer" + std::to_string(t), "Same Company"));
            });
            for (int i = 0; i < kRounds; ++i) {
                char at[32];
                std::snprintf(at, sizeof at, "2026-03-10 1%d:%02d:00", t, i);
                seen[t].push_back(database->write([&](Tx &tx) { return accounts::recordLogin(tx, id, at); }));
                database->write([&](Tx &tx) {
                    orders::insert(tx, order("T" + std::to_string(t) + "-" + std::to_string(i), id, id, 2));
                });
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    EXPECT_EQ(std::count(races.begin(), races.end(), CreateResult::Created), 1);
    orders::ListQuery query;
    query.accountId = id;
    query.supplierSide = true;
    EXPECT_EQ(countRows(temp, "orders"), kThreads * kRounds);
    EXPECT_EQ(database->read([&](Tx &tx) { return orders::count(tx, query); }), kThreads * kRounds);

    // Each login saw the one before it: no two read the same previous value.
    std::set<std::string> previous;
    for (const auto &list : seen)
        previous.insert(list.begin(), list.end());
    EXPECT_EQ(previous.size(), static_cast<std::size_t>(kThreads * kRounds));
}

} // namespace
} // namespace vantrell::server
