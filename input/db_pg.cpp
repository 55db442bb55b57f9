// PostgreSQL servers (and servers that speak its protocol) as query
// sources, through libpq: each statement in a read-only transaction with a
// statement timeout, its rows taken one at a time.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/db.h"

namespace {

// Type numbers of pg_type (fixed in every server since long ago).
DbType type_of(Oid oid) {
  switch (oid) {
    case 1082:   // date
    case 1114:   // timestamp
    case 1184:   // timestamptz
      return DbType::kTimestamp;
    case 1083:   // time
    case 1266:   // timetz
      return DbType::kClock;
    case 16:     // bool
    case 20: case 21: case 23: case 26:   // int8 int2 int4 oid
    case 700: case 701: case 1700:        // float4 float8 numeric
    case 790:    // money
    case 1186:   // interval
      return DbType::kNumber;
    default:
      return DbType::kText;
  }
}

// The column as float8: seconds since 1970 for dates and time stamps (a
// timestamp without time zone in the session's zone, as the server shows
// it), seconds since midnight for times of day, seconds for intervals.
std::string number_sql(Oid oid) {
  switch (oid) {
    case 16: return "(@)::int::float8";
    case 790: return "(@)::numeric::float8";
    case 1082: case 1114: return "date_part('epoch', (@)::timestamptz)";
    case 1184: case 1083: case 1266: case 1186: return "date_part('epoch', @)";
    case 20: case 21: case 23: case 26: case 700: case 701: case 1700: return "(@)::float8";
    default: return "";
  }
}

// The server's own words: the primary message, without the wrapped
// statement's line numbers (the user wrote only part of it).
std::string message_of(const PGresult* res, PGconn* conn) {
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string m = primary ? primary : PQerrorMessage(conn);
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  if (m.empty()) m = "the server gave no reason";
  return m;
}

class PgRow : public DbRow {
 public:
  PgRow(const PGresult* res) : res_(res) {}
  bool null(int i) const override { return PQgetisnull(res_, 0, i); }
  bool number(int i, double* value) const override {
    if (PQgetisnull(res_, 0, i)) return false;
    const char* s = PQgetvalue(res_, 0, i);
    if (std::strcmp(s, "t") == 0 || std::strcmp(s, "f") == 0) {
      *value = s[0] == 't';
      return true;
    }
    char* end = nullptr;
    *value = std::strtod(s, &end);
    return end != s && *end == '\0';
  }
  std::string_view text(int i) const override {
    return {PQgetvalue(res_, 0, i), size_t(PQgetlength(res_, 0, i))};
  }

 private:
  const PGresult* res_;
};

class PgConnection : public DbConnection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { PQfinish(conn_); }

  bool postgres() const override { return true; }

  bool describe(const std::string& sql, std::vector<DbColumn>* columns,
                std::string* error) override {
    if (!begin(error)) return false;
    PGresult* res = PQprepare(conn_, "", sql.c_str(), 0, nullptr);
    bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok) *error = message_of(res, conn_);
    PQclear(res);
    if (ok) {
      res = PQdescribePrepared(conn_, "");
      ok = PQresultStatus(res) == PGRES_COMMAND_OK;
      if (!ok) *error = message_of(res, conn_);
      columns->clear();
      for (int i = 0; ok && i < PQnfields(res); i++)
        columns->push_back({PQfname(res, i), type_of(PQftype(res, i)), number_sql(PQftype(res, i))});
      PQclear(res);
    }
    end();
    return ok;
  }

  bool run(const std::string& sql, const std::vector<double>& params, const RowSink& row,
           std::string* error) override {
    if (!begin(error)) return false;
    std::vector<std::string> texts;
    for (double p : params) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", p);
      texts.emplace_back(buf);
    }
    std::vector<const char*> values;
    for (const std::string& t : texts) values.push_back(t.c_str());
    if (!PQsendQueryParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      *error = message_of(nullptr, conn_);
      return false;
    }
    PQsetSingleRowMode(conn_);
    bool ok = true, stopped = false;
    while (PGresult* res = PQgetResult(conn_)) {
      const ExecStatusType status = PQresultStatus(res);
      if (status == PGRES_SINGLE_TUPLE && !stopped) {
        bytes_received += 7;
        for (int i = 0; i < PQnfields(res); i++) bytes_received += 4 + size_t(PQgetlength(res, 0, i));
        if (!row(PgRow(res))) {
          // Enough: the server is asked to stop sending the rest.
          stopped = true;
          if (PGcancel* c = PQgetCancel(conn_)) {
            char why[256];
            PQcancel(c, why, sizeof why);
            PQfreeCancel(c);
          }
        }
      } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK &&
                 status != PGRES_COMMAND_OK && ok && !stopped) {
        ok = false;
        *error = message_of(res, conn_);
      }
      PQclear(res);
    }
    end();
    return ok;
  }

 private:
  bool begin(std::string* error) {
    // A connection that the server dropped is made again once.
    if (PQstatus(conn_) == CONNECTION_BAD) PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_BAD) {
      *error = message_of(nullptr, conn_);
      return false;
    }
    char sql[128];
    std::snprintf(sql, sizeof sql, "BEGIN READ ONLY; SET LOCAL statement_timeout = %ld",
                  long(limits.timeout_seconds * 1000));
    PGresult* res = PQexec(conn_, sql);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok) *error = message_of(res, conn_);
    PQclear(res);
    return ok;
  }

  void end() {
    // Nothing was written: a rollback ends the transaction as well as a
    // commit, and also one that an error left aborted.
    if (PQstatus(conn_) == CONNECTION_BAD) return;
    PQclear(PQexec(conn_, "ROLLBACK"));
  }

  PGconn* conn_;
};

bool has_password(const char* conninfo) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo, &err);
  if (!opts) {
    PQfreemem(err);
    return false;   // libpq reports what is wrong with it when connecting
  }
  bool found = false;
  for (PQconninfoOption* o = opts; o->keyword; o++)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) found = true;
  PQconninfoFree(opts);
  return found;
}

}  // namespace

std::unique_ptr<DbConnection> db_open_postgres(const char* conninfo, const DbLimits& limits,
                                               std::string* error) {
  if (has_password(conninfo)) {
    *error = "a password on the command line is refused: put it in ~/.pgpass or PGPASSWORD";
    return nullptr;
  }
  const char* keys[] = {"dbname", "fallback_application_name", nullptr};
  const char* values[] = {conninfo, "vorlin", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) {
    *error = "out of memory";
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    *error = message_of(nullptr, conn);
    PQfinish(conn);
    return nullptr;
  }
  auto c = std::make_unique<PgConnection>(conn);
  c->limits = limits;
  return c;
}
