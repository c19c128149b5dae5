#include <atomic>
#include <regex>

#include "exec/adapters/session/TimeHistogram.h"
#include "store/store_fixture.h"

// A program of its own: what other tests run would fill the table of shapes.
namespace {

const std::string kSlow = "with recursive c(n) as (select 1 union all select n+1 from c where n<40000) ";
const std::string kSlowShape = "with recursive c(n) as (select ? union all select n+? from c where n<?) ";
const std::string kSlowRead = kSlow + "select n from c where n+0=-1";
const std::string kSlowLine = "[VORNLib]slow statement: ";
const std::string kMalformed =
    "[VORNLib]VORN_SLOW_STATEMENT_MS is no whole number of milliseconds; slow statements are not logged\n";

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
      EXPECT_LE(each.p50Nanoseconds, each.p90Nanoseconds) << shape;
      EXPECT_LE(each.p90Nanoseconds, each.p99Nanoseconds) << shape;
      EXPECT_LE(each.p99Nanoseconds, each.longestNanoseconds) << shape;
      EXPECT_LE(each.longestNanoseconds, each.totalNanoseconds) << shape;
    }
    return found;
  }

  /// Runs a statement, and fetches at most so many rows.
  /// @return how many there were, or what describeError() makes of the failure
  static std::string ask(const char* name, const std::string& sql, int most = 9) {
    vorn::DataSession session(name);
    const auto kind = sql.rfind("insert", 0) == 0 ? vorn::SqlKind::Write : vorn::SqlKind::Read;
    vorn::ExecResult status = session.execute("", kind, sql, vorn::NoParameters);
    std::vector<vorn::RowValue> row;
    const vorn::TypedRef target{{vorn::type_code::kRow, 0, nullptr}, &row};
    int rows = 0;
    while (status.succeeded() && rows < most && session.fetchRow(status, target, 1)) ++rows;
    return status.succeeded() ? std::to_string(rows) : describe(status.errorCode());
  }

  const TemporaryDirectory m_directory;
};

// Has to come first: the variable is read at the first statement of a process.
TEST_F(Statistics, TheThresholdOfTheEnvironmentIsReadOnce) {
  for (const auto& [value, lines] :
       std::map<std::string, int>{{"1", 2}, {"0", 0}, {"60000", 0}, {"1s", -1}}) {
    const bool holds = holdsInChild([this, value = value, lines = lines] {
      setenv("VORN_SLOW_STATEMENT_MS", value.c_str(), 1);
      ask("default", kSlowRead);
      setenv("VORN_SLOW_STATEMENT_MS", "1", 1);
      ask("default", kSlowRead);
      return log.texts() == kMalformed ? lines < 0
                                       : static_cast<int>(split(log.texts(), kSlowLine).size()) == lines + 1;
    });
    EXPECT_TRUE(holds) << value;
  }
}

TEST_F(Statistics, SeveralThreadsAreCountedExactly) {
  constexpr int kThreads = 4, kRounds = 200;
  const std::string store = "sqlite:" + m_directory.file("a.db");
  ASSERT_TRUE(vorn::bindStore("same", "sqlite://" + m_directory.file("a.db") + "?pool_size=5").succeeded());
  ASSERT_EQ(run(db, "create table t (n integer primary key, v integer)"), kSuccess);
  ASSERT_EQ(describe(db->ExecBatchInserter(numbers(100))), kSuccess);
  std::atomic<bool> done{false};
  std::thread asking([&done] {
    while (!done) vorn::shapeStatistics();
  });
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([name = thread % 2 == 0 ? "default" : "same"] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string key = std::to_string(round % 100);
        EXPECT_EQ(ask(name, "select v from t where n = " + key), "1");
        EXPECT_EQ(ask(name, "select v from t where n = 1" + key + "00000000000"), "0");
        EXPECT_EQ(ask(name, "insert into t(n, v) values(" + key + ", 'x')"),
                  "sqlite 1555 SQLITE_CONSTRAINT_PRIMARYKEY");
        EXPECT_EQ(ask(name, "select n from t where v + 0 < 'x' -- " + key, 2), "2");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  done = true;
  asking.join();
  const std::pair<std::string, std::string> expected[] = {
      {"select v from t where n = ?", "1600|0|800"},
      {"insert into t(n, v) values(?, ?)", "800|800|0"},
      {"select n from t where v + ? < ?  ", "800|0|1600"},
      {"insert into t (n, v) values({n}, {v})", "1|0|100"},
      {"create table t (n integer primary key, v integer)", "1|0|0"}};
  for (const auto& [shape, sum] : expected) EXPECT_EQ(figures(store, shape), sum) << shape;
}

TEST_F(Statistics, WhatNeverReachedAStoreIsCountedByTheNameOfTheStore) {
  std::vector<std::pair<std::string, std::string>> names = {
      {"sqlite:/nowhere/a%20b.db", "sqlite:/nowhere/a b.db"}, {"", "(none)"}};
#ifdef VORN_WITH_POSTGRES
  names.emplace_back("postgresql://me:geheim@127.0.0.1:1/app?sslmode=disable",
                     "postgresql://127.0.0.1:1/app");
  names.emplace_back("postgres:///app?host=/nowhere,127.0.0.1&port=1&user=me&password=geheim",
                     "postgresql:///nowhere,127.0.0.1:1/app");
#endif
#ifdef VORN_WITH_MARIADB
  names.emplace_back("mariadb://me:geheim@127.0.0.1:1,[::1]:2/a%20b?compress=on",
                     "mariadb://127.0.0.1:1,[::1]:2/a b");
  names.emplace_back("mariadb://me:geheim@/app?socket=/nowhere", "mariadb:///nowhere/app");
#endif
  for (const auto& [url, name] : names) {
    const std::string session = url.empty() ? "no/store" : "unreachable";
    EXPECT_TRUE(url.empty() || vorn::bindStore(session, url).succeeded()) << url;
    EXPECT_NE(ask(session.c_str(), "select 7"), "1") << url;
    EXPECT_EQ(figures(name, "(not run)"), "1|1|0") << url;
  }
  ASSERT_TRUE(vorn::bindStore("memory", "sqlite::memory:").succeeded());
  EXPECT_EQ(ask("memory", "select 'geheim'"), "1");
  EXPECT_EQ(figures("sqlite::memory: (memory)", "select ?"), "1|0|1");
}

TEST_F(Statistics, MoreShapesThanThereIsRoomForAreCountedTogether) {
  EXPECT_TRUE(holdsInChild([this] {
    useStore("sqlite:" + m_directory.file("b.db"));
    const std::size_t before = vorn::shapeStatistics().size();
    for (int shape = 0; shape < 5000; ++shape) {
      for (int time = 0; time < 2; ++time) run(db, "select 1 as c" + std::to_string(shape) + "");
    }
    EXPECT_EQ(vorn::shapeStatistics().size(), 1001U);
    EXPECT_EQ(figures("sqlite:" + m_directory.file("b.db"), "select ? as c0"), "2|0|0");
    EXPECT_EQ(figures("(other)", "(other)"), std::to_string((5000 - (1000 - before)) * 2) + "|0|0");
    return !HasFailure();
  }));
}

TEST_F(Statistics, ASlowStatementIsOneLineWithoutAValue) {
  ASSERT_EQ(run(db, "create table t (n integer, v check (n < 40000))"), kSuccess);
  std::string lines;
  vorn::setLogSink([&](const vorn::LogRecord& record) {
    if (record.level == vorn::LogLevel::Trace) return;
    lines += std::regex_replace(record.text, std::regex(": [0-9]+\\.[0-9]{3} ms"), ": @ ms");
    ask("default", kSlowRead);  // slow as well, and without a line
    throw std::runtime_error("a sink that throws");
  });
  vorn::setSlowStatementThreshold(std::chrono::milliseconds(1));
  const std::string cases[][3] = {
      {kSlowRead + " or n='geheim'", "0 rows", kSlowShape + "select n from c where n+?=-? or n=?"},
      {"insert into t " + kSlow + "select n, 'geheim' from c where n between 5 and 7", "3 rows",
       "insert into t " + kSlowShape + "select n, ? from c where n between ? and ?"},
      {"insert into t " + kSlow + "select n, 'geheim' from c where n > 39999", "0 rows, failed",
       "insert into t " + kSlowShape + "select n, ? from c where n > ?"}};
  for (const auto& [sql, rows, shape] : cases) {
    lines.clear();
    const bool fails = rows.find("failed") != std::string::npos;
    EXPECT_EQ(ask("default", sql), fails ? "sqlite 275 SQLITE_CONSTRAINT_CHECK" : "0");
    EXPECT_EQ(vorn::lastResult().succeeded(), !fails);
    EXPECT_EQ(lines, kSlowLine + "@ ms, " + rows + ", sqlite:" + m_directory.file("a.db") + ": " + shape);
  }
  vorn::setSlowStatementThreshold({});
  lines.clear();
  ask("default", kSlowRead);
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
