// Compressed text: gzip, zstd, xz and bzip2 streams, told by their first
// bytes (whatever the file is called, standard input too), decoded by their
// own libraries.  The decoded bytes are read exactly as plain text is.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

enum class Packing { NONE, GZIP, ZSTD, XZ, BZIP2 };

// The bytes a stream must show to be told apart (fewer at a short input).
constexpr size_t kMagicBytes = 10;
// What the first n bytes of an input say it is packed with.
Packing packing_of(const unsigned char* head, size_t n);
// Whether the first n bytes could still begin a compressed stream, so that
// more must be seen to tell (a followed input waits for them; any other
// start is text at once).
bool packing_undecided(const unsigned char* head, size_t n);
// "gzip", "zstd", "xz", "bzip2".
const char* packing_name(Packing p);

// One compressed stream (several members, frames or streams one after
// another are one stream, as their own tools decode them).
class Decoder {
 public:
  explicit Decoder(Packing p);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  // Decodes from *in (*in_n bytes, both advanced past what was used) into
  // out, at most room bytes; last says no input follows *in.  Returns the
  // bytes written; 0 with nothing left to give at the end, or when the data
  // are corrupt (failed() then says so).
  size_t decode(const char** in, size_t* in_n, char* out, size_t room, bool last);
  // The data are corrupt: "corrupt zstd data".
  bool failed() const { return !problem_.empty(); }
  // At the end of the input: whether the stream ended where a member,
  // frame or stream of it ends; else it was cut short.
  bool complete() const { return ended_; }
  // What went wrong: "corrupt gzip data", or at an incomplete end
  // "truncated gzip data".
  std::string problem() const;

 private:
  struct State;
  Packing packing_;
  std::unique_ptr<State> state_;
  std::string problem_;
  bool ended_ = false;   // a member, frame or stream has just ended
  bool fail(const char* what);
  void restart();
};

// Reads a compressed input to its end as ReadData reads a plain one; head
// holds the first head_n bytes, already read from the stream.
long read_packed(FILE* stream, const char* filename, Packing packing, const unsigned char* head,
                 size_t head_n);
// A plain input of which the first head_n bytes were read to tell its
// format (a pipe, which cannot be read again), read as ReadData would.
long read_plain_after(FILE* stream, const char* filename, const unsigned char* head,
                      size_t head_n);
