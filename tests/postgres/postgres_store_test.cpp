#include <csignal>
#include <tuple>

#include "postgres/PostgresTest.h"
#include "postgres_retry.h"

namespace {

using vorn::LogLevel;

class PostgresStore : public PostgresTest {
 protected:
  template <typename... Values>
  std::string batch(const std::string& table, const std::string& column, Values... values) {
    BatchInserter inserter;
    inserter.table(table);
    for (int row = 0; row < m_before; ++row) inserter[column] << std::get<0>(std::tie(values...));
    (inserter[column] << ... << values);
    return describe(db->ExecBatchInserter(inserter));
  }

  int m_before = 0;  // how often the first value of a batch is repeated
};

TEST_F(PostgresStore, UrlsAreCheckedBeforeAnythingIsOpened) {
  for (const auto& [url, outcome] : casesOf("postgres/urls.txt")) {
    const vorn::ExecResult result = vorn::bindStore("default", url);
    EXPECT_EQ(describe(result.errorCode()), outcome) << url;
    EXPECT_EQ(result.detail().value_or("").find("geheim"), std::string::npos) << url;
  }
}

TEST_F(PostgresStore, ValuesHaveOneTextForm) {
  useStore(m_url + "?options=-c%20timezone%3DUTC");
  for (const auto& [expression, text] : casesOf("postgres/values.txt")) EXPECT_EQ(rowsOf(db, "select " + expression), text) << expression;
  EXPECT_EQ(rowsOf(db, "select '\\x00ff5c27'::bytea"), std::string("\0\xff\\'", 4));
}

TEST_F(PostgresStore, RefusalsHaveCodesAndLeaveNothing) {
  ASSERT_EQ(run(db, "create table t(n int primary key deferrable initially deferred)"), kSuccess);
  for (const auto& [sql, outcome] : casesOf("postgres/refusals.txt")) {
    EXPECT_EQ(run(db, sql), outcome) << sql;
    for (const char* value : {"geheim", "4711"}) EXPECT_EQ(log.texts(LogLevel::Info).find(value), std::string::npos) << sql;
    CVORNReader reader;
    EXPECT_EQ(describe(db->execReadSQL(raw(sql), reader)), outcome) << sql;
    reader.clear();
    ASSERT_EQ(db->beginTransaction(), 0U);
    const bool atCommit = outcome.find("23505") != std::string::npos;
    EXPECT_EQ(run(db, sql), atCommit ? kSuccess : outcome) << sql;
    EXPECT_EQ(db->rollbackTransaction(), 0U) << sql;
    EXPECT_EQ(rowsOf(db, "select count(*) from t"), "0") << sql;
  }
}

TEST_F(PostgresStore, NoticesAreLoggedOnOneLineAndEndNothing) {
  ASSERT_EQ(db->beginTransaction(), 0U);
  ASSERT_EQ(run(db, "do $$ begin raise warning 'ab%c', chr(10) using errcode = '57P01'; end $$"), kSuccess);
  EXPECT_EQ(log.texts(LogLevel::Info), "[VORNLib]postgresql WARNING: ab\\nc\n");
  EXPECT_EQ(db->commitTransaction(), 0U);
}

TEST_F(PostgresStore, Scenarios) {
  runScenarios("postgres/scenarios.txt", [this] { SetUp(); });
}

TEST_F(PostgresStore, PlaceholdersInLiteralsNamesAndCommentsAreText) {
  ASSERT_EQ(run(db, "create table t(n bigint, s text)"), kSuccess);
  for (const auto& [expression, text] : casesOf("postgres/placeholders.txt")) {
    EXPECT_EQ(runForEach({7}, "insert into t select {n}::bigint, " + expression), kSuccess) << expression;
    EXPECT_EQ(rowsOf(db, "delete from t returning s"), text) << expression;
  }
}

TEST_F(PostgresStore, BatchRefusedForAValueLeavesNothingAndTheTransaction) {
  ASSERT_EQ(run(db, "create table t(s varchar(5), n bigint, i int, h smallint)"), kSuccess);
  ASSERT_EQ(run(db, "create view v as select * from t"), kSuccess);
  const std::string good = "ok";
  ASSERT_EQ(db->beginTransaction(), 0U);
  for (const std::string target : {"t", "v"}) {
    for (const int before : {0, 2000}) {
      m_before = before;
      const std::string encoding = "postgresql 22021 character_not_in_repertoire", range = "postgresql 22003 numeric_value_out_of_range";
      EXPECT_EQ(batch(target, "s", good, std::string("a\0b", 3)), encoding) << target;
      EXPECT_EQ(batch(target, "s", good, std::string("a\xff")), encoding) << target;
      EXPECT_EQ(batch(target, "s", good, std::string("toolong")), "postgresql 22001 string_data_right_truncation");
      EXPECT_EQ(batch(target, "n", 1UL, 9223372036854775808UL), range);
      EXPECT_EQ(batch(target, "i", 1L, -2147483649L), range);
      EXPECT_EQ(batch(target, "h", 1UL, 32768UL), range);
      EXPECT_EQ(batch(target, "x", 1L), "postgresql 42703 undefined_column");
      EXPECT_EQ(batch(target, "n", 1.0, 1.5), "postgresql 22P02 invalid_text_representation");
      EXPECT_EQ(batch(target, "n", 1e5, 1e18), kSuccess);
      EXPECT_EQ(batch(target, "i", -2147483648L, 2147483647L), kSuccess);
      EXPECT_EQ(batch(target, "h", -32768L, 32767L), kSuccess);
    }
  }
  ASSERT_EQ(db->commitTransaction(), 0U);
  const std::string column(70, 'g');
  ASSERT_EQ(run(db, "create table g(" + column + " int generated always as identity)"), kSuccess);
  for (const int before : {0, 200}) {
    m_before = before;
    EXPECT_EQ(batch("g", column, 1L), "postgresql 428C9 generated_always") << "a name longer than the server keeps";
  }
  EXPECT_EQ(rowsOf(db, "select count(*), sum(i), sum(h), count(s) from t", 4), "12024|-8589934592004|-131072004|0");
}

TEST_F(PostgresStore, ConnectionsThatCannotBeMadeSayWhyAndKeepThePassword) {
  const std::string host = sharedPostgresServer().host();
  const std::string good = m_url;
  onServer("create role crowd login password 'x' connection limit 0");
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
               {"postgresql://crowd:x@" + host + "/postgres", "postgresql 53300 too_many_connections"},
               {sharedPostgresServer().url("missing"), "postgresql 3D000 invalid_catalog_name"},
               {good + "?connect_timeout=3", "success"}};
  for (const auto& each : cases) {
    useStore(each.url);
    EXPECT_EQ(run(db, "select 1"), each.outcome) << each.url;
    const std::string detail = vorn::lastResult().detail().value_or("");
    EXPECT_EQ(detail.find('\n'), std::string::npos);
    EXPECT_EQ((detail + log.texts(LogLevel::Info)).find("falsches"), std::string::npos);
  }
}

TEST_F(PostgresStore, ServerRestartedWhileIdleIsNotNoticed) {
  PostgresServer server;
  useStore(server.url());
  ASSERT_EQ(run(db, "create table t(n bigint)"), kSuccess);
  for (const int signal : {SIGINT, SIGQUIT}) {
    server.stop(signal);
    server.start();
    EXPECT_EQ(run(db, "insert into t values(1)"), kSuccess);
  }
  server.query("select pg_terminate_backend(" + rowsOf(db, "select pg_backend_pid()") + ", 5000)");
  EXPECT_EQ(rowsOf(db, "select count(*) from t"), "2");
  EXPECT_EQ(log.texts(LogLevel::Info) + log.texts(LogLevel::Error), "");
}

TEST_F(PostgresStore, TransactionLostWithItsConnectionIsReportedOnce) {
  ASSERT_EQ(run(db, "create table t(n bigint)"), kSuccess);
  for (const bool commits : {false, true}) {
    ASSERT_EQ(db->beginTransaction(), 0U);
    ASSERT_EQ(run(db, "insert into t values(1)"), kSuccess);
    onServer("select pg_terminate_backend(" + rowsOf(db, "select pg_backend_pid()") + ", 5000)");
    EXPECT_EQ(run(db, "insert into t values(2)"), "vorn 10 TRANSACTION_LOST");
    EXPECT_EQ(describe(commits ? db->commitTransaction() : db->rollbackTransaction()), commits ? "vorn 10 TRANSACTION_LOST" : kSuccess);
    EXPECT_EQ(rowsOf(db, "select count(*) from t"), "0");
  }
}

TEST_F(PostgresStore, TransactionIsRetriedAsThePageShows) {
  useStore(m_url + "?options=-c%20default_transaction_isolation%3Dserializable");
  ASSERT_EQ(run(db, "create table t as select 0 as n"), kSuccess);
  int attempts = 0;
  const auto work = [&](CVORN& store) {
    const std::string seen = rowsOf(&store, "select n + 1 from t");
    if (++attempts == 1) {
      EXPECT_EQ(onAnotherThread([this] { return run(db, "update t set n = 5"); }), kSuccess);
    }
    return store.execWriteSQL(raw("update t set n = " + seen));
  };
  EXPECT_EQ(runInTransaction(database, work), 0U);
  EXPECT_EQ(rowsOf(db, "select n from t"), "6");
  EXPECT_EQ(attempts, 2);
}

TEST_F(PostgresStore, CertificatesAreCheckedAsTheUriAsks) {
  const TemporaryDirectory directory;
  const std::string own = directory.file("own"), other = directory.file("other");
  for (const std::string& file : {own, other}) {
    ASSERT_EQ(std::system((VORN_TEST_SOURCES "/postgres/make_certificate.sh " + file).c_str()), 0);
  }
  const PostgresServer server("ssl=on\nssl_cert_file='" + own + "'\nssl_key_file='" + own + ".key'\n");
  const std::string refused = "postgresql 08001 sqlclient_unable_to_establish_sqlconnection";
  const std::pair<std::string, std::string> cases[] = {{"sslmode=verify-full&sslrootcert=" + own, "true"},
                                                       {"sslmode=disable", "false"},
                                                       {"sslmode=verify-ca&sslrootcert=" + other, refused},
                                                       {"sslmode=verify-full&sslrootcert=/nowhere", refused}};
  for (const auto& [options, outcome] : cases) {
    useStore(server.url() + "?" + options);
    EXPECT_EQ(rowsOf(db, "select ssl from pg_stat_ssl where pid = pg_backend_pid()"), outcome) << options;
  }
}

}  // namespace
