#include <regex>

#include "exec/adapters/session/TimeHistogram.h"
#include "store/store_fixture.h"

// A program of its own: what other tests run would fill the table of shapes.
namespace {

const std::string kSlow = "with recursive c(n) as (select 1 union all select n+1 from c where n<40000) ";
const std::string kSlowShape = "with recursive c(n) as (select ? union all select n+? from c where n<?) ";
const std::string kSlowRead = kSlow + "select n from c where n+0=-1";
const std::string kSlowLine = "[VORNLib]slow statement: ";

class Statistics : public StoreTest {
 protected:
  void SetUp() override { useStore("sqlite:" + m_directory.file("a.db")); }

  /// @return "calls|failures|rows" of a shape on a store, over all of its entries
  static std::string figures(const std::string& store, const std::string& shape) {
    std::string found;
    for (const vorn::ShapeStatistics& each : vorn::shapeStatistics()) {
      if (each.store != store || each.shape != shape) continue;
      found +=
          std::to_string(each.calls) + "|" + std::to_string(each.failures) + "|" + std::to_string(each.rows);
      const std::uint64_t rising[] = {each.p50Nanoseconds, each.p90Nanoseconds, each.p99Nanoseconds,
                                      each.longestNanoseconds, each.totalNanoseconds};
      EXPECT_TRUE(std::is_sorted(std::begin(rising), std::end(rising))) << shape;
      EXPECT_TRUE(each.longestNanoseconds > 0 || each.rows == 0) << shape;
    }
    return found;
  }

  const TemporaryDirectory m_directory;
  MIRAsqlDB m_other{true};
};

// Has to come first: the variable is read at the first statement of a process.
TEST_F(Statistics, TheThresholdOfTheEnvironmentIsReadOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"1", "(.*slow statement: .*\n){2}"},
      {"0", ""},
      {"60000", ""},
      {"1s", ".*VORN_SLOW_STATEMENT_MS is no whole number of milliseconds.*\n"}};
  for (const auto& each : cases) {
    EXPECT_TRUE(holdsInChild([&] {
      for (const char* const value : {each.first, "1"}) {
        setenv("VORN_SLOW_STATEMENT_MS", value, 1);
        rowsOf(db, kSlowRead);
      }
      return std::regex_match(log.texts(), std::regex(each.second));
    })) << each.first;
  }
}

TEST_F(Statistics, SeveralThreadsAreCountedExactly) {
  const std::string store = "sqlite:" + m_directory.file("a.db");
  ASSERT_TRUE(
      vorn::bindStore("NeUpgradeDB", "sqlite://" + m_directory.file("a.db") + "?pool_size=5").succeeded());
  ASSERT_EQ(run(db, "create table t (n integer primary key, v integer)"), kSuccess);
  ASSERT_EQ(describe(db->ExecBatchInserter(numbers(100))), kSuccess);
  std::vector<std::thread> threads;
  for (CVORN* const own : {db, db, static_cast<CVORN*>(&m_other)}) {
    threads.emplace_back([own] {
      for (int round = 0; round < 200; ++round) {
        const std::string key = std::to_string(round % 100);
        EXPECT_EQ(rowsOf(own, "select v from t where n = " + key), key);
        EXPECT_EQ(rowsOf(own, "select v from t where n = 1" + key + "00000000000"), "(none)");
        EXPECT_NE(run(own, "insert into t(n, v) values(" + key + ", 'x')"), kSuccess);
        CVORNReader reader;
        EXPECT_EQ(own->execReadSQL(raw("select n from t where v + 0 < 'x' -- " + key), reader), 0U);
        EXPECT_EQ(nextRow(reader), "0");
        EXPECT_EQ(nextRow(reader), "1");
        vorn::shapeStatistics();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::pair<std::string, std::string> expected[] = {
      {"select v from t where n = ?", "1200|0|600"},
      {"insert into t(n, v) values(?, ?)", "600|600|0"},
      {"select n from t where v + ? < ?  ", "600|0|1200"},
      {"insert into t (n, v) values({n}, {v})", "1|0|100"}};
  for (const auto& [shape, sum] : expected) EXPECT_EQ(figures(store, shape), sum) << shape;
}

TEST_F(Statistics, WhatNeverReachedAStoreIsCountedByTheNameOfTheStore) {
  const std::pair<std::string, std::string> names[] = {
      {"sqlite:/nowhere/a%20b.db", "sqlite:/nowhere/a b.db"},
      {"postgresql://me:geheim@127.0.0.1:1/app?sslmode=disable", "postgresql://127.0.0.1:1/app"},
      {"postgres:///app?host=/nowhere,127.0.0.1&port=1&user=me&password=geheim",
       "postgresql:///nowhere,127.0.0.1:1/app"},
      {"mariadb://me:geheim@127.0.0.1:1,[::1]:2/a%20b?compress=on", "mariadb://127.0.0.1:1,[::1]:2/a b"},
      {"mariadb://me:geheim@/app?socket=/nowhere", "mariadb:///nowhere/app"}};
  for (const auto& [url, name] : names) {
    const vorn::ExecResult bound = vorn::bindStore("NeUpgradeDB", url);
    if (describe(bound.errorCode()) == "vorn 19 MODULE_MISSING") continue;  // it was not built
    EXPECT_NE(run(&m_other, "select 7"), kSuccess) << url;
    EXPECT_EQ(figures(name, "(not run)"), "1|1|0") << url;
  }
  vorn::DataSession nowhere("no/store");
  EXPECT_FALSE(nowhere.execute("once", vorn::SqlKind::Read, "select 7", vorn::NoParameters).succeeded());
  EXPECT_EQ(figures("(none)", "(not run)"), "1|1|0");
  for (const vorn::StatementStatistics& each : vorn::statementStatistics()) {
    const bool once = each.calls == 1 && each.failures == 1 && each.rows == 0;
    EXPECT_TRUE(once || each.statementId != "once");
  }
  ASSERT_TRUE(vorn::bindStore("NeUpgradeDB", "sqlite::memory:").succeeded());
  EXPECT_EQ(rowsOf(&m_other, "select 'geheim'"), "geheim");
  EXPECT_EQ(figures("sqlite::memory: (NeUpgradeDB)", "select ?"), "1|0|1");
}

TEST_F(Statistics, MoreShapesThanThereIsRoomForAreCountedTogether) {
  EXPECT_TRUE(holdsInChild([this] {
    const std::size_t before = vorn::shapeStatistics().size();
    for (int shape = 0; shape < 10000; ++shape) run(db, "select 1 as c" + std::to_string(shape / 2));
    EXPECT_EQ(vorn::shapeStatistics().size(), 1001U);
    EXPECT_EQ(figures("sqlite:" + m_directory.file("a.db"), "select ? as c0"), "2|0|0");
    EXPECT_EQ(figures("(other)", "(other)"), std::to_string((5000 - (1000 - before)) * 2) + "|0|0");
    return !HasFailure();
  }));
}

TEST_F(Statistics, ASlowStatementIsOneLineWithoutAValue) {
  ASSERT_EQ(run(db, "create table t (n integer, v check (n < 40000))"), kSuccess);
  std::string lines;
  vorn::setLogSink([&](const vorn::LogRecord& record) {
    if (record.text.rfind(kSlowLine, 0) != 0) return;
    lines += std::regex_replace(record.text, std::regex("[0-9]+\\.[0-9]{3} ms"), "@ ms");
    rowsOf(db, kSlowRead);  // slow as well, and without a line
    throw std::runtime_error("a sink that throws");
  });
  vorn::setSlowStatementThreshold(std::chrono::milliseconds(1));
  const std::string insert = "insert into t " + kSlow + "select n, 'geheim' from c where n > ";
  const std::string line = ", sqlite:" + m_directory.file("a.db") + ": insert into t " + kSlowShape +
                           "select n, ? from c where n > ?";
  EXPECT_EQ(run(db, insert + "39997 and n < 40000"), kSuccess);
  EXPECT_EQ(std::exchange(lines, ""), kSlowLine + "@ ms, 2 rows" + line + " and n < ?");
  EXPECT_EQ(run(db, insert + "39999"), "sqlite 275 SQLITE_CONSTRAINT_CHECK");
  EXPECT_FALSE(vorn::lastResult().succeeded());
  EXPECT_EQ(std::exchange(lines, ""), kSlowLine + "@ ms, 0 rows, failed" + line);
  vorn::setSlowStatementThreshold({});
  rowsOf(db, kSlowRead);
  EXPECT_EQ(lines, "");
}

TEST(TimeHistogramTest, QuantilesAreAtMostAnEighthTooLong) {
  std::mt19937_64 random(testSeed());
  for (int round = 0; round < 200; ++round) {
    vorn::TimeHistogram histogram;
    std::vector<std::uint64_t> times(1 + random() % 300);
    for (std::uint64_t& time : times) histogram.add(time = random() >> (27 + random() % 36));
    std::sort(times.begin(), times.end());
    vorn::TimeHistogram::Counts counts{};
    histogram.addTo(counts);
    for (const unsigned percent : {1U, 50U, 90U, 99U, 100U}) {
      const std::uint64_t exact = times[(times.size() * percent + 99) / 100 - 1];
      const std::uint64_t found = vorn::TimeHistogram::quantile(counts, times.size(), percent, times.back());
      EXPECT_GE(found, exact);
      const std::uint64_t limit = std::max<std::uint64_t>(exact + exact / 8 + 1, 1024);
      EXPECT_LE(found, exact >= vorn::TimeHistogram::kLastBegin ? times.back() : limit);
    }
  }
}

}  // namespace
