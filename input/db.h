// A database connection as the query input needs it: the columns of a query
// without running it, and statements run read-only, row by row.  One file
// per backend (input/db_sqlite.cpp, input/db_pg.cpp) fills this interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a column's values are, as far as plotting goes.
enum class DbType {
  kNumber,     // numbers (integers, reals, decimals, intervals)
  kTimestamp,  // dates and time stamps: seconds since 1970 on a time axis
  kClock,      // times of day: seconds since midnight on a clock axis
  kText,       // anything else: a number or a time stamp is read from it
};

struct DbColumn {
  std::string name;
  DbType type;
  // The column as a double in SQL, "@" standing for the column; empty when
  // only its text can tell (the reader's rules for fields then read it).
  std::string number_sql;
};

// One row of a result; fields are numbered from 0.
class DbRow {
 public:
  virtual ~DbRow() = default;
  virtual bool null(int i) const = 0;
  // The field as a number; false when it holds none (text that is not one).
  virtual bool number(int i, double* value) const = 0;
  virtual std::string_view text(int i) const = 0;
};

// Returns false to stop reading the rows.
using RowSink = std::function<bool(const DbRow&)>;

// The limits every statement runs under.
struct DbLimits {
  double timeout_seconds = 60;
};

class DbConnection {
 public:
  virtual ~DbConnection() = default;
  virtual bool postgres() const = 0;
  // The columns the query gives, found without running it.
  virtual bool describe(const std::string& sql, std::vector<DbColumn>* columns,
                        std::string* error) = 0;
  // Runs one statement in a read-only transaction under the limits, with
  // params bound to $1, $2, ... (?1, ?2, ... in SQLite) exactly as doubles.
  virtual bool run(const std::string& sql, const std::vector<double>& params,
                   const RowSink& row, std::string* error) = 0;
  // What the results of all statements so far took on the wire (PostgreSQL:
  // the protocol's row and field headers and the fields), or in memory
  // (SQLite: the fields).
  std::uint64_t bytes_received = 0;
  DbLimits limits;
};

// A source is "sqlite:PATH" or a libpq connection string or URI.  A source
// that carries a password is refused: a command line is seen by every
// process list and by the X server (the first window's WM_COMMAND), while
// libpq finds passwords in ~/.pgpass and PGPASSWORD itself.
bool db_is_sqlite(const char* source);
std::unique_ptr<DbConnection> db_open(const char* source, const DbLimits& limits,
                                      std::string* error);
std::unique_ptr<DbConnection> db_open_sqlite(const char* path, const DbLimits& limits,
                                             std::string* error);
std::unique_ptr<DbConnection> db_open_postgres(const char* conninfo, const DbLimits& limits,
                                               std::string* error);
