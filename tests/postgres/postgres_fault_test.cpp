#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <set>

#include "postgres/PostgresServer.h"
#include "postgres_retry.h"
#include "store/store_fixture.h"

namespace {

using vorn::LogLevel;

const std::string kLost = "vorn 15 CONNECTION_LOST";

/// On a server of its own, which may be stopped and killed.
class PostgresFault : public StoreTest {
 protected:
  void SetUp() override {
    useStore(m_server.url() + "?pool_size=4");
    ASSERT_EQ(run(db, "create table t(n bigint)"), kSuccess);
  }

  /// Runs `work` on another thread and `harm` with the process identifier of its backend while that sleeps.
  template <typename Work, typename Harm>
  std::string runAndHarm(Work work, Harm harm) {
    std::future<std::string> outcome = std::async(std::launch::async, work);
    std::string process;
    while (process.empty()) process = m_server.query("select pid from pg_stat_activity where wait_event = 'PgSleep'");
    harm(process);
    return outcome.get();
  }

  void terminate(const std::string& process) { m_server.query("select pg_terminate_backend(" + process + ", 5000)"); }
  std::string count() { return rowsOf(db, "select count(*) from t"); }

  void waitUntilReady() {
    while (count().find("postgresql") == 0) usleep(10000);
  }

  PostgresServer m_server{"max_connections=10\nsuperuser_reserved_connections=0\n"};
};

TEST_F(PostgresFault, ConnectionsThatCannotBeMadeSayWhyAndKeepThePassword) {
  const std::string host = m_server.host();
  const std::string good = m_server.url();
  const struct {
    std::string url;
    const char* outcome;
  } cases[] = {{"postgresql://vorn:falsches@" + host + "/postgres", "postgresql 28P01 invalid_password"},
               {"postgresql://vorn:falsches@127.0.0.1:1," + host + "/postgres", "postgresql 28P01 invalid_password"},
               {"postgresql://vorn:falsches@127.0.0.1:1/x", "postgresql 08001 sqlclient_unable_to_establish_sqlconnection"},
               {"postgresql://vorn:falsches@no.such.host.invalid/x", "postgresql 08001 sqlclient_unable_to_establish_sqlconnection"},
               {good + "?sslmode=require", "postgresql 08001 sqlclient_unable_to_establish_sqlconnection"},
               {good + "?target_session_attrs=standby", "postgresql 08001 sqlclient_unable_to_establish_sqlconnection"},
               {good + "?options=-c%20nonsense%3D1", "postgresql 42704 undefined_object"},
               {m_server.url("missing"), "postgresql 3D000 invalid_catalog_name"},
               {good + "?connect_timeout=3", "success"}};
  for (const auto& each : cases) {
    useStore(each.url);
    EXPECT_EQ(run(db, "select 1"), each.outcome) << each.url;
    const std::string detail = vorn::lastResult().detail().value_or("");
    EXPECT_EQ(detail.find('\n'), std::string::npos);
    EXPECT_EQ((detail + log.texts(LogLevel::Info)).find("falsches"), std::string::npos);
  }
}

TEST_F(PostgresFault, FullPoolAndFullServerAreToldApart) {
  useStore(m_server.url() + "?pool_size=12&acquire_timeout_ms=50");
  std::vector<std::unique_ptr<std::thread>> threads;
  std::atomic<int> holding{0};
  std::atomic<bool> stop{false};
  for (int thread = 0; thread < 10; ++thread) {
    threads.push_back(std::make_unique<std::thread>([&] {
      while (!stop && db->beginTransaction() != 0) {}
      ++holding;
      while (!stop) usleep(1000);
      db->rollbackTransaction();
    }));
  }
  while (holding < 10) usleep(1000);
  EXPECT_EQ(run(db, "select 1"), "postgresql 53300 too_many_connections");
  stop = true;
  for (const auto& thread : threads) thread->join();
  EXPECT_EQ(count(), "0");
}

TEST_F(PostgresFault, ServerRestartedWhileIdleIsNotNoticed) {
  for (const int signal : {SIGINT, SIGQUIT}) {
    m_server.stop(signal);
    m_server.start();
    EXPECT_EQ(run(db, "insert into t values(1)"), kSuccess);
  }
  terminate(rowsOf(db, "select pg_backend_pid()"));
  EXPECT_EQ(count(), "2");
  EXPECT_EQ(log.texts(LogLevel::Info) + log.texts(LogLevel::Error), "");
}

TEST_F(PostgresFault, StatementCutOffIsReportedAndNeverRepeated) {
  const auto slow = [this] { return run(db, "insert into t select n from generate_series(1, 3) as n, pg_sleep(0.5)"); };
  EXPECT_EQ(runAndHarm(slow, [this](const std::string& process) { terminate(process); }), "postgresql 57P01 admin_shutdown");
  EXPECT_EQ(count(), "0");
  EXPECT_EQ(runAndHarm(slow, [](const std::string& process) { kill(std::stoi(process), SIGKILL); }), kLost);
  waitUntilReady();
  EXPECT_EQ(count(), "0");
  const std::string crashed = runAndHarm(slow, [this](const std::string&) {
    m_server.stop(SIGQUIT);
    m_server.start();
  });
  EXPECT_TRUE(crashed == kLost || crashed == "postgresql 57P01 admin_shutdown" || crashed == "postgresql 57P02 crash_shutdown") << crashed;
  usleep(600000);  // a second sending would be through by now
  EXPECT_EQ(count(), "0");
}

TEST_F(PostgresFault, BatchCutOffWhileItIsSentLeavesNothing) {
  m_server.query(R"(create table u(n bigint, v bigint); create function doze() returns trigger language plpgsql as
      'begin perform pg_sleep(60); return new; end';
      create trigger d before insert on u for each row when (new.n = 5000) execute function doze())");
  BatchInserter rows = numbers(1000000);  // more than the sockets hold: the sender is stuck when its peer dies
  rows.table("u");
  for (const bool nested : {false, true}) {
    const auto send = [&] {
      if (nested) db->beginTransaction();
      const std::string outcome = describe(db->ExecBatchInserter(rows));
      return nested ? outcome + ", " + describe(db->commitTransaction()) : outcome;
    };
    const std::string lost = nested ? ", vorn 10 TRANSACTION_LOST" : "";
    const std::string ended = runAndHarm(send, [this](const std::string& process) { terminate(process); });
    EXPECT_TRUE(ended == kLost + lost || ended == "postgresql 57P01 admin_shutdown" + lost) << ended;
    EXPECT_EQ(runAndHarm(send, [](const std::string& process) { kill(std::stoi(process), SIGKILL); }), kLost + lost);
    waitUntilReady();
    EXPECT_EQ(rowsOf(db, "select count(*) from u"), "0");
  }
}

TEST_F(PostgresFault, ReadCutOffIsToldFromACleanEnd) {
  for (const bool buffered : {false, true}) {
    CVORNReader reader;
    CVORNReader second;
    ASSERT_EQ(db->execReadSQL(raw("select pg_backend_pid(), 100 / (90000 - n), repeat('x', 200) from "
                                  "generate_series(1, 100000) n"),
                              reader),
              0U);
    std::string process;
    ASSERT_TRUE(reader.hasNextElement());
    reader >> process;
    if (buffered) {
      ASSERT_EQ(db->execReadSQL(raw("select 1"), second), 0U) << "the older result breaks off behind the scenes";
    } else {
      m_server.query("select pg_terminate_backend(" + process + ")");
    }
    int rows = 0;
    while (reader.hasNextElement()) ++rows;
    EXPECT_GT(rows, 100);
    const std::string outcome = describe(vorn::lastResult().errorCode());
    if (buffered) {
      EXPECT_EQ(outcome, "postgresql 22012 division_by_zero");
    } else {  // a server that waits for its reader to take more may go without a word
      EXPECT_TRUE(outcome == "postgresql 57P01 admin_shutdown" || outcome == kLost) << outcome;
    }
    EXPECT_NE(log.texts(LogLevel::Error).find("reading rows broke off"), std::string::npos);
    EXPECT_EQ(count(), "0");
  }
}

TEST_F(PostgresFault, TransactionLostWithItsConnectionIsReportedOnce) {
  for (const bool abrupt : {false, true}) {
    for (const bool commits : {false, true}) {
      ASSERT_EQ(db->beginTransaction(), 0U);
      ASSERT_EQ(run(db, "insert into t values(1)"), kSuccess);
      const std::string process = rowsOf(db, "select pg_backend_pid()");
      if (abrupt) {
        kill(std::stoi(process), SIGKILL);
        usleep(300000);
      } else {
        terminate(process);
        usleep(50000);
      }
      EXPECT_EQ(run(db, "insert into t values(2)"), "vorn 10 TRANSACTION_LOST");
      EXPECT_EQ(describe(commits ? db->commitTransaction() : db->rollbackTransaction()), commits ? "vorn 10 TRANSACTION_LOST" : kSuccess);
      waitUntilReady();
      EXPECT_EQ(count(), "0");
      ASSERT_EQ(db->beginTransaction(), 0U);
      ASSERT_EQ(db->rollbackTransaction(), 0U);
    }
  }
}

TEST_F(PostgresFault, TimeoutsDeadlocksAndSerializationFailuresKeepTheirStates) {
  useStore(m_server.url() + "?options=-c%20statement_timeout%3D300%20-c%20default_transaction_isolation%3Dserializable");
  EXPECT_EQ(run(db, "insert into t select 1 from pg_sleep(5)"), "postgresql 57014 query_canceled");
  EXPECT_EQ(count(), "0");

  ASSERT_EQ(run(db, "insert into t values(0)"), kSuccess);
  ASSERT_EQ(db->beginTransaction(), 0U);
  ASSERT_EQ(rowsOf(db, "select n from t"), "0");
  ASSERT_EQ(std::async(std::launch::async, [this] { return run(db, "update t set n = 5"); }).get(), kSuccess);
  EXPECT_EQ(run(db, "update t set n = n + 1"), "postgresql 40001 serialization_failure");
  EXPECT_EQ(db->rollbackTransaction(), 0U);
  EXPECT_EQ(rowsOf(db, "select n from t"), "5");

  useStore(m_server.url());
  ASSERT_EQ(run(db, "create table u(n bigint)"), kSuccess);
  ASSERT_EQ(run(db, "insert into u values(5)"), kSuccess);
  std::atomic<int> holding{0};
  const auto cross = [&](const std::string& first, const std::string& second) {
    EXPECT_EQ(db->beginTransaction(), 0U);
    EXPECT_EQ(run(db, "update " + first + " set n = n + 1"), kSuccess);
    for (++holding; holding < 2;) usleep(1000);
    const std::string outcome = run(db, "update " + second + " set n = n + 1");
    outcome == kSuccess ? db->commitTransaction() : db->rollbackTransaction();
    return outcome;
  };
  std::future<std::string> other = std::async(std::launch::async, cross, "t", "u");
  const std::set<std::string> outcomes = {cross("u", "t"), other.get()};
  EXPECT_EQ(outcomes, (std::set<std::string>{kSuccess, "postgresql 40P01 deadlock_detected"}));
  EXPECT_EQ(rowsOf(db, "select t.n, u.n from t, u", 2), "6|6");
}

TEST_F(PostgresFault, RetriedTransactionsLoseNoUpdate) {
  useStore(m_server.url() + "?options=-c%20default_transaction_isolation%3Dserializable");
  ASSERT_EQ(run(db, "insert into t values(0)"), kSuccess);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([this] {
      for (int turn = 0; turn < 10; ++turn) {
        EXPECT_EQ(runInTransaction(database,
                                   [](CVORN& store) {
                                     const std::string seen = rowsOf(&store, "select n + 1 from t");
                                     std::this_thread::sleep_for(std::chrono::milliseconds(3));  // for the others to read it too
                                     return store.execWriteSQL(raw("update t set n = " + seen));
                                   }),
                  0U);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(rowsOf(db, "select n from t"), "40");
  EXPECT_NE(log.texts(LogLevel::Info), "") << "there was something to retry";
}

TEST(PostgresTls, CertificatesAreCheckedAsTheUriAsks) {
  const TemporaryDirectory directory;
  const std::string own = directory.file("own"), other = directory.file("other");
  for (const std::string& file : {own, other}) {
    ASSERT_EQ(std::system((VORN_TEST_SOURCES "/postgres/make_certificate.sh " + file).c_str()), 0);
  }
  LogCapture log;
  const PostgresServer server("ssl=on\nssl_cert_file='" + own + "'\nssl_key_file='" + own + ".key'\n");
  MIRAsqlDB database(false);
  const std::string refused = "postgresql 08001 sqlclient_unable_to_establish_sqlconnection";
  const std::pair<std::string, std::string> cases[] = {{"sslmode=verify-full&sslrootcert=" + own, "true"},
                                                       {"sslmode=disable", "false"},
                                                       {"sslmode=verify-ca&sslrootcert=" + other, refused},
                                                       {"sslmode=verify-full&sslrootcert=/nowhere", refused}};
  for (const auto& [options, outcome] : cases) {
    ASSERT_TRUE(vorn::bindStore("default", server.url() + "?" + options).succeeded());
    EXPECT_EQ(rowsOf(&database, "select ssl from pg_stat_ssl where pid = pg_backend_pid()"), outcome) << options;
  }
  vorn::unbindStores();
}

TEST(PostgresFailover, AcknowledgedRowsSurviveThePrimaryAndNoneIsWrittenTwice) {
  PostgresServer primary;
  const std::unique_ptr<PostgresServer> standby = PostgresServer::standbyOf(primary);
  primary.query("alter system set synchronous_standby_names = '*'");
  primary.query("select pg_reload_conf()");
  primary.query("create table t(n bigint)");  // no key: a row written twice would show
  ASSERT_TRUE(vorn::bindStore("default", std::string("postgresql://vorn:") + PostgresServer::kPassword + "@" + primary.host() + "," +
                                             standby->host() + "/postgres?target_session_attrs=read-write")
                  .succeeded());
  LogCapture log;
  MIRAsqlDB database(false);
  constexpr int kThreads = 8;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::atomic<bool> promoted{false};
  std::atomic<int> working{0};
  std::vector<std::set<long>> acknowledged(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      bool counted = false;
      for (long n = thread * 1000000L; !stop; ++n) {
        if (run(&database, "insert into t values(" + std::to_string(n) + ")") == kSuccess) {
          acknowledged[static_cast<std::size_t>(thread)].insert(n);
          if (promoted && !std::exchange(counted, true)) ++working;
        } else {
          ++failures;
          usleep(5000);
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  primary.stop(SIGQUIT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  standby->promote();
  promoted = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (working < kThreads && std::chrono::steady_clock::now() < deadline) usleep(10000);
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(failures, 0);
  EXPECT_EQ(working, kThreads);

  std::set<long> present;
  long rows = 0;
  CVORNReader reader;
  ASSERT_EQ(database.execReadSQL(raw("select n from t"), reader), 0U);
  for (long n = 0; reader.hasNextElement(); ++rows) {
    reader >> n;
    present.insert(n);
  }
  EXPECT_EQ(rows, static_cast<long>(present.size())) << "a row was written twice";
  for (const std::set<long>& each : acknowledged) {
    EXPECT_TRUE(std::includes(present.begin(), present.end(), each.begin(), each.end())) << "a row is missing";
  }
  reader.clear();
  vorn::unbindStores();
}

}  // namespace
