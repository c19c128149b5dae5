// An alarm service: three threads report alarms, one closes and deletes old ones, one asks what is open, and
// Prometheus reads what the statements cost.
//
//   alarm_service [SECONDS [PORT]]
//
// It runs for 3 seconds where nothing is said, and until it is interrupted for 0 seconds. Without a port it
// takes a free one. It prints the address of its metrics first. The alarms stand in the store of the session
// name "default": SQLite in ./default.db, or what one environment variable says, without a change in the
// program:
//
//   VORN_STORE_DEFAULT=postgresql://app:secret@db1/alarms alarm_service 60
//   VORN_STORE_DEFAULT=mariadb://app:secret@db1/alarms alarm_service 60

#include <prometheus/exposer.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "AlarmTable.h"
#include "StatementMetrics.h"

namespace {

using namespace std::chrono_literals;

constexpr int kReporters = 3;
constexpr std::chrono::milliseconds kAge = 500ms;

/// What the threads share besides the table.
class Shift {
 public:
  /// @return false once the service is to end, else true after the pause
  bool goesOnAfter(std::chrono::milliseconds pause) {
    std::unique_lock lock(m_mutex);
    return !m_ended.wait_for(lock, pause, [this] { return m_isOver; });
  }
  void end() {
    const std::lock_guard lock(m_mutex);
    m_isOver = true;
    m_ended.notify_all();
  }

  std::atomic<long> reported{0};
  std::atomic<long> deleted{0};
  std::atomic<bool> failed{false};

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_isOver = false;
};

/// Runs a thread's work until the shift is over. A failure is the thread's end and the program's exit status.
template <typename Work>
std::thread repeat(Shift& shift, std::chrono::milliseconds pause, Work work) {
  return std::thread([&shift, pause, work] {
    try {
      while (shift.goesOnAfter(pause)) work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "alarm_service: %s\n", error.what());
      shift.failed = true;
    }
  });
}

/// What a device has to say: a burst of remarks, with something worse at its end.
std::vector<Alarm> burst(int device) {
  const std::string source = "device " + std::to_string(device);
  std::vector<Alarm> alarms(19, {1, source, "it's warm"});
  alarms.push_back({2 + device, source, "fan stopped"});
  return alarms;
}

void printState(AlarmTable& table) {
  std::string line = "open:";
  for (const auto& [level, count] : table.openByLevel()) {
    line += " level " + std::to_string(level) + ": " + std::to_string(count) + ',';
  }
  for (const std::string& text : table.latest(3, AlarmTable::Clock::now() - 1s, 1)) line += " latest " + text;
  std::printf("%s\n", line.c_str());
}

/// Waits for SIGINT or SIGTERM, which every thread has blocked, or for the time to pass.
void waitForTheEnd(const sigset_t& signals, int seconds) {
  const timespec limit{seconds, 0};
  sigtimedwait(&signals, nullptr, seconds > 0 ? &limit : nullptr);
}

int serve(int seconds, int port, const sigset_t& signals) {
  AlarmTable table;
  const long before = table.size();
  prometheus::Exposer exposer("127.0.0.1:" + std::to_string(port));
  const auto metrics = std::make_shared<StatementMetrics>();
  exposer.RegisterCollectable(metrics);
  std::printf("http://127.0.0.1:%d/metrics\n", exposer.GetListeningPorts().at(0));
  std::fflush(stdout);

  Shift shift;
  std::vector<std::thread> threads;
  threads.reserve(kReporters + 2);
  for (int device = 0; device < kReporters; ++device) {
    threads.push_back(repeat(shift, 20ms, [&table, &shift, device] {
      const std::vector<Alarm> alarms = burst(device);
      table.add(alarms);
      shift.reported += static_cast<long>(alarms.size());
    }));
  }
  threads.push_back(repeat(shift, 100ms, [&table, &shift] { shift.deleted += table.retire(kAge); }));
  threads.push_back(repeat(shift, 500ms, [&table] { printState(table); }));
  waitForTheEnd(signals, seconds);
  shift.end();
  for (std::thread& thread : threads) thread.join();

  const long left = table.size();
  const long missing = before + shift.reported - shift.deleted - left;
  std::printf("%ld there before, %ld reported, %ld deleted, %ld left, %ld missing\n", before,
              shift.reported.load(), shift.deleted.load(), left, missing);
  return shift.failed || missing != 0 ? 1 : 0;
}

/// @return whether the argument is missing, or a number from 0 to `most`, which `number` then is
bool readArgument(const char* argument, int most, int& number) {
  if (argument == nullptr) return true;
  const char* const end = argument + std::strlen(argument);
  const auto [stop, error] = std::from_chars(argument, end, number);
  return error == std::errc() && stop == end && number >= 0 && number <= most;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 3, port = 0;
  if (argc > 3 || !readArgument(argc > 1 ? argv[1] : nullptr, INT_MAX, seconds) ||
      !readArgument(argc > 2 ? argv[2] : nullptr, 65535, port)) {
    std::fprintf(stderr, "usage: alarm_service [SECONDS [PORT]]\n");
    return 1;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    return serve(seconds, port, signals);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "alarm_service: %s\n", error.what());
    return 1;
  }
}
