#pragma once

#include <cstdint>
#include <string>

#include "vorn/export.h"
#include "vorn/platform/data_session.h"

namespace vorn {

/// Binds a session name to a store, whose URL is checked. Nothing is opened.
///
/// A session name without a binding leads to the URL in the environment variable `VORN_STORE_` + the name in
/// upper case, and without that variable to SQLite in the file `<name>.db` in the folder `VORN_DATA_DIR` or
/// in the working directory.
///
/// The URLs are:
/// - `sqlite:<path>`;
/// - `sqlite::memory:`, a database for each session name, which the connections of the process share, and
///   which is gone after unbindStores();
/// - `postgresql://…` or `postgres://…`, a URI of libpq, in which several hosts may stand;
/// - `mariadb://user:password@host:port,…/database`, in which several hosts may stand.
///
/// The first URL of a server's scheme in the process loads the module of this kind of store.
///
/// The options are query parameters of the URL. For every store they are `pool_size` (connections at most, 16
/// by default) and `acquire_timeout_ms` (how many milliseconds a thread waits for a connection, 5000 by
/// default). SQLite has `busy_timeout_ms` (milliseconds, 5000 by default), `journal_mode` (`wal` by default)
/// and `synchronous` (`full` by default). PostgreSQL has `session_reset` (`changed` by default, or `always`),
/// `statement_cache` (prepared statements that a connection keeps at most, 100 by default) and every
/// connection keyword of libpq (`connect_timeout` is 10 seconds a host by default). MariaDB has
/// `statement_cache`, `connect_timeout`, and those of docs/mariadb.md. Blanks, `?` and `#` are
/// percent-encoded.
///
/// A thread that holds a connection of the old binding keeps it until its last session of the session name
/// and its transaction have ended.
/// @code
///   vorn::ExecResult outcome = vorn::bindStore("default", "sqlite:/var/lib/app/state.db?pool_size=4");
///   assert(outcome.succeeded());
///   outcome = vorn::bindStore("history", "postgresql://app:pw@db1,db2/old?target_session_attrs=any");
///   if (!outcome.succeeded()) std::cerr << outcome.detail().value_or("") << '\n';
/// @endcode
///
/// Threads: any thread.
///
/// Errors: a failure is returned for a malformed URL, an unknown scheme, and an option that is unknown or out
/// of range, and for a store whose module cannot be loaded (docs/stores.md, "Modules"); the binding before
/// then stays. A store that is not there is reported by the first call that needs it.
VORN_API ExecResult bindStore(const std::string& sessionName, const std::string& url);

/// Forgets the bindings that bindStore() has made, and closes every idle connection. A connection in use is
/// closed when its thread gives it back.
///
/// Threads: any thread.
VORN_API void unbindStores();

/// Puts an error code into words.
/// @code
///   assert(vorn::describeError(0) == "success");
///   assert(vorn::describeError(1) == "refused by the library");
///   assert(vorn::describeError(std::uint64_t{15} << 32 | 3) == "vorn 3 POOL_EXHAUSTED");
/// @endcode
/// @return the store, its own code, and the name of that code, as in `"sqlite 2067 SQLITE_CONSTRAINT_UNIQUE"`
///         or `"postgresql 23505 unique_violation"`
///
/// Threads: any thread.
VORN_API std::string describeError(std::uint64_t code);

/// What an error asks of the caller. A class means the same for every store.
enum class ErrorClass {
  Success,
  Refused,         ///< the library refused the call; the store was not asked
  Retry,           ///< serialization failure, deadlock or busy: the same work may succeed when begun again
  ConnectionLost,  ///< there is no connection to the store, or the connection or the transaction was lost
  Timeout,         ///< a time limit has passed
  Constraint,      ///< the data would break a constraint
  Statement,       ///< the statement is wrong: its text, its names, or its place in the transaction
  Value,           ///< its column or an operation cannot take a value
  Permission,      ///< the user may not do this, or the store cannot be written
  Resource,        ///< memory, room, connections or a module are missing
  Other
};

/// Says what an error code of the data-access layer asks of the caller.
/// @code
///   CVORNsqlstr statement;
///   statement.assign("update alarm set level = 0");
///   const unsigned long code = db->execWriteSQL(statement);
///   if (vorn::errorClass(code) == vorn::ErrorClass::Retry) std::cerr << "run it again\n";
/// @endcode
/// @return the class of the code; Success for 0, Refused for 1
///
/// Threads: any thread.
VORN_API ErrorClass errorClass(std::uint64_t code) noexcept;

}  // namespace vorn
