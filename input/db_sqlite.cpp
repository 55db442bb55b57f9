// SQLite files as query sources, opened read-only.
#include <sqlite3.h>
#include <strings.h>

#include <chrono>
#include <cstring>

#include "input/db.h"

namespace {

using Clock = std::chrono::steady_clock;

// The type comes from substrings of the upper-cased declaration, so lengths and precisions do not
// matter: "bigint" holds INT and is a number, "decimal(10,2)" holds DEC, "varchar(20)" matches
// nothing and is text. The date words are tested before the number words, so a declaration with
// both counts as a time stamp.
DbType declared_type(const char* decl) {
  if (!decl) return DbType::kText;   // an expression: its values tell
  std::string d(decl);
  for (char& c : d) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (d.find("DATE") != std::string::npos || d.find("TIMESTAMP") != std::string::npos)
    return DbType::kTimestamp;
  if (d.find("TIME") != std::string::npos) return DbType::kTimestamp;
  if (d.find("INT") != std::string::npos || d.find("REAL") != std::string::npos ||
      d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos ||
      d.find("NUM") != std::string::npos || d.find("DEC") != std::string::npos)
    return DbType::kNumber;
  return DbType::kText;
}

// The statement is borrowed, and the row is whatever step it stands on: one object serves a whole
// run, and a view from text() must not be kept past the sink's return.
class SqliteRow : public DbRow {
 public:
  explicit SqliteRow(sqlite3_stmt* st) : st_(st) {}
  bool null(int i) const override { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  bool number(int i, double* value) const override {
    const int t = sqlite3_column_type(st_, i);
    // The stored value's type decides, so the text '12' is refused too; *value is then left
    // untouched.
    if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) return false;
    *value = sqlite3_column_double(st_, i);
    return true;
  }
  std::string_view text(int i) const override {
    // The text is fetched before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted form. A null gives an empty view, so null()
    // must be asked to tell it from an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    if (!p) return {};
    return {p, size_t(sqlite3_column_bytes(st_, i))};
  }

 private:
  sqlite3_stmt* st_;
};

// vorlin_m4(x, y): the first, last, lowest and highest point of a group, in
// one pass, as a blob of eight doubles (x and y of each); points without
// both values are passed over.  Ties go as PostgreSQL's comparison of the
// arrays [x, y] and [y, x] sends them, so that both backends agree.
struct M4 {
  // SQLite hands out an aggregate's memory zeroed, so this starts false until the group's first
  // point.
  bool any;
  double p[8];   // first x y, last x y, low x y, high x y
};

void m4_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return;
  auto* m = static_cast<M4*>(sqlite3_aggregate_context(ctx, sizeof(M4)));
  if (!m) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  const double x = sqlite3_value_double(argv[0]), y = sqlite3_value_double(argv[1]);
  if (!m->any) {
    m->any = true;
    for (int i = 0; i < 8; i += 2) {
      m->p[i] = x;
      m->p[i + 1] = y;
    }
    return;
  }
  // For (1,5), (1,3), (2,3) all four start as (1,5). The second point makes first and low (1,3);
  // the third makes last (2,3) but leaves low alone, as on equal y the smaller x wins. High stays
  // (1,5).
  double* q = m->p;
  if (x < q[0] || (x == q[0] && y < q[1])) q[0] = x, q[1] = y;
  if (x > q[2] || (x == q[2] && y > q[3])) q[2] = x, q[3] = y;
  if (y < q[5] || (y == q[5] && x < q[4])) q[4] = x, q[5] = y;
  if (y > q[7] || (y == q[7] && x > q[6])) q[6] = x, q[7] = y;
}

void m4_final(sqlite3_context* ctx) {
  // Size 0 asks for the memory without making it: null comes back when m4_step took no point, and
  // the group's result is then null.
  auto* m = static_cast<M4*>(sqlite3_aggregate_context(ctx, 0));
  if (!m || !m->any) {
    sqlite3_result_null(ctx);
    return;
  }
  // SQLITE_TRANSIENT makes SQLite copy the blob, since the aggregate's memory is released after
  // this call.
  sqlite3_result_blob(ctx, m->p, sizeof m->p, SQLITE_TRANSIENT);
}

class SqliteConnection : public DbConnection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {
    // The handler is registered with this object's address, so the object must not move while the
    // database is open.
    sqlite3_progress_handler(db_, 1000, &SqliteConnection::progress, this);
    sqlite3_create_function(db_, "vorlin_m4", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            nullptr, m4_step, m4_final);
  }
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  bool postgres() const override { return false; }

  bool describe(const std::string& sql, std::vector<DbColumn>* columns,
                std::string* error) override {
    sqlite3_stmt* st = prepare(sql, error);
    if (!st) return false;
    columns->clear();
    for (int i = 0; i < sqlite3_column_count(st); i++)
    {
      const DbType type = declared_type(sqlite3_column_decltype(st, i));
      // Integers and reals as doubles; text (and blobs) are no numbers.
      const char* number = "CASE WHEN typeof(@) IN ('integer', 'real') THEN (@) * 1.0 END";
      columns->push_back({sqlite3_column_name(st, i), type,
                          type == DbType::kTimestamp ? "" : number});
    }
    // The statement is compiled but not stepped, so a writing query is refused here before it has
    // done anything.
    const bool reads = sqlite3_stmt_readonly(st);
    sqlite3_finalize(st);
    if (!reads) {
      *error = "the query would change the database: only reading queries are run";
      return false;
    }
    return true;
  }

  bool run(const std::string& sql, const std::vector<double>& params, const RowSink& row,
           std::string* error) override {
    if (!exec("BEGIN", error)) return false;
    const bool ok = run_in_transaction(sql, params, row, error);
    // COMMIT follows a failed query too, as a transaction left open would make the next BEGIN
    // fail. Its own message is dropped so that the query's error stands.
    std::string ignored;
    exec("COMMIT", &ignored);
    return ok;
  }

 private:
  static int progress(void* self) {
    auto* c = static_cast<SqliteConnection*>(self);
    // A nonzero answer makes the running sqlite3_step fail with SQLITE_INTERRUPT, which
    // run_in_transaction words as the time limit.
    return Clock::now() > c->deadline_ ? 1 : 0;
  }

  sqlite3_stmt* prepare(const std::string& sql, std::string* error) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, &tail) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return nullptr;
    }
    // Text of only blanks or comments compiles without error, but to no statement.
    if (!st) {
      *error = "the query is empty";
      return nullptr;
    }
    return st;
  }

  bool exec(const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    *error = msg ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    return false;
  }

  bool run_in_transaction(const std::string& sql, const std::vector<double>& params,
                          const RowSink& row, std::string* error) {
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(limits.timeout_seconds));
    sqlite3_stmt* st = prepare(sql, error);
    if (!st) return false;
    // SQLite numbers parameters from 1: params[0] is bound to the first.
    for (size_t i = 0; i < params.size(); i++) sqlite3_bind_double(st, int(i + 1), params[i]);
    SqliteRow r(st);
    const int n = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      // Counted before the sink sees the row, while the values still have their stored types. A
      // row of 'ab', 3 and null adds 2 + 8 + 0 = 10 bytes.
      for (int i = 0; i < n; i++) {
        const int t = sqlite3_column_type(st, i);
        bytes_received += t == SQLITE_TEXT || t == SQLITE_BLOB ? size_t(sqlite3_column_bytes(st, i))
                                                               : t == SQLITE_NULL ? 0 : 8;
      }
      if (!row(r)) {
        // A sink that wants no more rows ends the query as a success, not as an error.
        rc = SQLITE_DONE;
        break;
      }
    }
    if (rc != SQLITE_DONE) {
      *error = rc == SQLITE_INTERRUPT ? "the query took longer than its time limit (" +
                                            std::to_string(int(limits.timeout_seconds)) + " s)"
                                      : sqlite3_errmsg(db_);
      sqlite3_finalize(st);
      return false;
    }
    sqlite3_finalize(st);
    return true;
  }

  sqlite3* db_;
  Clock::time_point deadline_{};
};

}  // namespace

bool db_is_sqlite(const char* source) { return std::strncmp(source, "sqlite:", 7) == 0; }

std::unique_ptr<DbConnection> db_open_sqlite(const char* path, const DbLimits& limits,
                                             std::string* error) {
  sqlite3* db = nullptr;
  // Read-only, and never made: a mistyped name is an error, not an empty file.
  const int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    *error = std::string(db ? sqlite3_errmsg(db) : "out of memory") + ": " + path;
    // A failed open usually still leaves a handle, which holds the message and must be closed;
    // closing a null one does nothing.
    sqlite3_close_v2(db);
    return nullptr;
  }
  // From here the connection owns the handle and closes it.
  auto c = std::make_unique<SqliteConnection>(db);
  c->limits = limits;
  std::string ignored;
  sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
  return c;
}

std::unique_ptr<DbConnection> db_open(const char* source, const DbLimits& limits,
                                      std::string* error) {
  // The seven characters of the prefix are cut off: "sqlite:data.db" opens "data.db".
  if (db_is_sqlite(source)) return db_open_sqlite(source + 7, limits, error);
  return db_open_postgres(source, limits, error);
}
