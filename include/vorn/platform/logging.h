#pragma once

#include <cstdint>
#include <string>

#include "vorn/export.h"
#include "vorn/platform/std_parts.h"

namespace vorn {

/// The place in the source that a log line is about: source unit (the name of a class, without a path),
/// function and line. The pointers are to string literals.
struct SourceLocation {
  const char* sourceUnit;
  const char* function;
  int line;
};

/// How much a log line matters, in rising order.
enum class LogLevel { Trace, Info, Error };

/// One log line as a sink receives it. `code` is 0 unless `level` is Error.
struct LogRecord {
  LogLevel level;
  std::uint32_t code;
  std::string text;
  SourceLocation location;
};

/// What receives the log lines, see setLogSink().
using LogSink = std::function<void(const LogRecord&)>;

/// Sends every later log line of the process to `sink`, which is kept until another sink is set. An empty
/// sink restores the default sink, which writes to standard error from LogLevel::Info up.
/// @code
///   vorn::setLogSink([](const vorn::LogRecord& record) {
///     if (record.level == vorn::LogLevel::Error) std::cerr << record.code << ' ' << record.text << '\n';
///   });
/// @endcode
///
/// Threads: any thread, at any time. The sink is called on the thread that logs, possibly on several threads
/// at once. A call that has begun may still run in the old sink after setLogSink() has returned.
///
/// Requires: the sink does not throw.
VORN_API void setLogSink(LogSink sink);

/// Writes log lines. A text that may hold line breaks or credentials goes through LogScrubber first.
/// @code
///   const vorn::SourceLocation place{"Sweeper", "purge", __LINE__};
///   vorn::Logger::info(vorn::LogScrubber::scrub("deleted the alarms of " + text), place);
/// @endcode
///
/// Threads: any thread.
class VORN_API Logger {
 public:
  /// Writes one line at LogLevel::Error.
  /// @param code  what the sink receives as LogRecord::code
  static void error(std::uint32_t code, const std::string& text, const SourceLocation& location);

  /// Writes one line at LogLevel::Info.
  static void info(const std::string& text, const SourceLocation& location);
};

/// Makes a text safe to write on one log line.
/// @code
///   assert(vorn::LogScrubber::scrub("postgresql://app:pw@db1/x\n") == "postgresql://app:***@db1/x\\n");
/// @endcode
///
/// Threads: any thread.
class VORN_API LogScrubber {
 public:
  /// @return `text` with control characters written visibly (`\n`, `\x1b`), and with the credentials of URLs
  ///         and of `password=` settings replaced by `***`. A text with none of these is returned as it is.
  static std::string scrub(const std::string& text);
};

/// Writes a line at LogLevel::Trace when a function is entered. While the default sink is set, nothing is
/// written, and the cost is the test of a flag.
/// @code
///   const vorn::FunctionTrace trace({"Sweeper", "purge", __LINE__});
/// @endcode
///
/// Threads: any thread.
class VORN_API FunctionTrace {
 public:
  /// Writes the line, whose text is the name of the function.
  explicit FunctionTrace(const SourceLocation& location);
};

}  // namespace vorn
