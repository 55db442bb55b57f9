// Compressed text through zlib, libzstd, liblzma and libbz2.  Each library
// decodes what it made; this file only tells the formats apart, passes the
// bytes along, and turns a library's failure into a sentence.
#include "input/compressed.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "input/reader_internal.h"

Packing packing_of(const unsigned char* h, size_t n) {
  if (n >= 3 && h[0] == 0x1f && h[1] == 0x8b && h[2] == 8) return Packing::GZIP;
  if (n >= 4 && h[0] == 0x28 && h[1] == 0xb5 && h[2] == 0x2f && h[3] == 0xfd) return Packing::ZSTD;
  if (n >= 6 && std::memcmp(h, "\xfd" "7zXZ\0", 6) == 0) return Packing::XZ;
  // "BZh" and a block size could begin a line of text: the first block's
  // own magic (or that of the end of an empty stream) must follow.
  if (n >= 10 && std::memcmp(h, "BZh", 3) == 0 && h[3] >= '1' && h[3] <= '9' &&
      (std::memcmp(h + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
       std::memcmp(h + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
    return Packing::BZIP2;
  return Packing::NONE;
}

bool packing_undecided(const unsigned char* h, size_t n) {
  static const char* const starts[] = {"\x1f\x8b\x08", "\x28\xb5\x2f\xfd", "\xfd" "7zXZ",
                                       "BZh"};
  for (const char* m : starts) {
    const size_t len = std::strlen(m);
    if (n < len && std::memcmp(h, m, n) == 0) return true;
  }
  // "BZh" and its block size and block magic, or xz's closing NUL.
  if (n >= 3 && n < kMagicBytes && std::memcmp(h, "BZh", 3) == 0) return true;
  return n == 5 && std::memcmp(h, "\xfd" "7zXZ", 5) == 0;
}

const char* packing_name(Packing p) {
  switch (p) {
    case Packing::GZIP: return "gzip";
    case Packing::ZSTD: return "zstd";
    case Packing::XZ: return "xz";
    case Packing::BZIP2: return "bzip2";
    case Packing::NONE: break;
  }
  return "plain";
}

struct Decoder::State {
  z_stream z{};
  ZSTD_DStream* zstd = nullptr;
  lzma_stream xz = LZMA_STREAM_INIT;
  bz_stream bz{};
  bool open = false;
};

Decoder::Decoder(Packing p) : packing_(p), state_(std::make_unique<State>()) { restart(); }

Decoder::~Decoder() {
  State& s = *state_;
  if (!s.open) return;
  switch (packing_) {
    case Packing::GZIP: inflateEnd(&s.z); break;
    case Packing::ZSTD: ZSTD_freeDStream(s.zstd); break;
    case Packing::XZ: lzma_end(&s.xz); break;
    case Packing::BZIP2: BZ2_bzDecompressEnd(&s.bz); break;
    case Packing::NONE: break;
  }
}

// A fresh decoder state (at the start, and for the next gzip member or
// bzip2 stream, whose libraries end their state at each one's end).
void Decoder::restart() {
  State& s = *state_;
  bool ok = true;
  switch (packing_) {
    case Packing::GZIP:
      ok = s.open ? inflateReset(&s.z) == Z_OK : inflateInit2(&s.z, 16 + MAX_WBITS) == Z_OK;
      break;
    case Packing::ZSTD:
      if (!s.zstd) s.zstd = ZSTD_createDStream();
      ok = s.zstd && !ZSTD_isError(ZSTD_initDStream(s.zstd));
      break;
    case Packing::XZ:
      // Several streams one after another are one input, as xz reads them.
      ok = lzma_stream_decoder(&s.xz, UINT64_MAX, LZMA_CONCATENATED) == LZMA_OK;
      break;
    case Packing::BZIP2:
      if (s.open) BZ2_bzDecompressEnd(&s.bz);
      s.bz = bz_stream{};
      ok = BZ2_bzDecompressInit(&s.bz, 0, 0) == BZ_OK;
      break;
    case Packing::NONE: break;
  }
  s.open = ok;
  if (!ok) fail("out of memory for decoding");
}

bool Decoder::fail(const char* what) {
  if (problem_.empty()) problem_ = what;
  return false;
}

std::string Decoder::problem() const {
  if (!problem_.empty()) return problem_;
  return std::string("truncated ") + packing_name(packing_) + " data";
}

size_t Decoder::decode(const char** in, size_t* in_n, char* out, size_t room, bool last) {
  if (failed() || room == 0) return 0;
  if (ended_) {
    // Another member, frame or stream follows the one that ended (xz's
    // library reads those itself, and says when all have ended).
    if (*in_n == 0 || packing_ == Packing::XZ) return 0;
    restart();
    ended_ = false;
    if (failed()) return 0;
  }
  State& s = *state_;
  // The libraries take 32-bit counts.
  const unsigned give = unsigned(std::min<size_t>(*in_n, UINT_MAX));
  const unsigned take = unsigned(std::min<size_t>(room, UINT_MAX));
  size_t used = 0, made = 0;
  const std::string corrupt = std::string("corrupt ") + packing_name(packing_) + " data";
  switch (packing_) {
    case Packing::GZIP: {
      s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(*in));
      s.z.avail_in = give;
      s.z.next_out = reinterpret_cast<Bytef*>(out);
      s.z.avail_out = take;
      const int r = inflate(&s.z, Z_NO_FLUSH);
      used = give - s.z.avail_in;
      made = take - s.z.avail_out;
      if (r == Z_STREAM_END) ended_ = true;
      else if (r == Z_MEM_ERROR) fail("out of memory for decoding");
      else if (r != Z_OK && r != Z_BUF_ERROR) fail(corrupt.c_str());
      break;
    }
    case Packing::ZSTD: {
      ZSTD_inBuffer ib{*in, give, 0};
      ZSTD_outBuffer ob{out, take, 0};
      const size_t r = ZSTD_decompressStream(s.zstd, &ob, &ib);
      used = ib.pos;
      made = ob.pos;
      if (ZSTD_isError(r)) fail(corrupt.c_str());
      // 0: a frame is decoded and flushed whole.
      else if (r == 0) ended_ = true;
      break;
    }
    case Packing::XZ: {
      s.xz.next_in = reinterpret_cast<const uint8_t*>(*in);
      s.xz.avail_in = give;
      s.xz.next_out = reinterpret_cast<uint8_t*>(out);
      s.xz.avail_out = take;
      const lzma_ret r = lzma_code(&s.xz, last && give == *in_n ? LZMA_FINISH : LZMA_RUN);
      used = give - s.xz.avail_in;
      made = take - s.xz.avail_out;
      if (r == LZMA_STREAM_END) ended_ = true;
      else if (r == LZMA_MEM_ERROR) fail("out of memory for decoding");
      // A buffer error at the finish is a stream cut short (not complete).
      else if (r != LZMA_OK && r != LZMA_BUF_ERROR) fail(corrupt.c_str());
      break;
    }
    case Packing::BZIP2: {
      s.bz.next_in = const_cast<char*>(*in);
      s.bz.avail_in = give;
      s.bz.next_out = out;
      s.bz.avail_out = take;
      const int r = BZ2_bzDecompress(&s.bz);
      used = give - s.bz.avail_in;
      made = take - s.bz.avail_out;
      if (r == BZ_STREAM_END) ended_ = true;
      else if (r == BZ_MEM_ERROR) fail("out of memory for decoding");
      else if (r != BZ_OK) fail(corrupt.c_str());
      break;
    }
    case Packing::NONE: break;
  }
  *in += used;
  *in_n -= used;
  if (failed()) return 0;
  // No step at all with input there and room for output: the library sees
  // nothing it can decode (it never stalls on good data).
  if (used == 0 && made == 0 && !ended_ && *in_n > 0) fail(corrupt.c_str());
  return made;
}

// ---- Reading a compressed input

namespace {

// The input's compressed bytes, read in large blocks.
constexpr size_t kPackedBlock = 256 * 1024;

// Fills the reader's block as fread fills it from a plain file (whole,
// unless the input ends), so that the decoded text is cut into the same
// blocks as the plain text would be and read the same way.
void decode_blocks(InputReader& in, FILE* stream, Decoder& dec, const unsigned char* head,
                   size_t head_n) {
  std::vector<char> packed(kPackedBlock);
  std::memcpy(packed.data(), head, head_n);
  const char* next = packed.data();
  size_t left = head_n;
  bool last = false;
  while (!in.eof) {
    size_t room = 0;
    char* to = in.room(&room);
    size_t filled = 0;
    bool over = false;
    while (filled < room && !over) {
      if (left == 0 && !last) {
        errno = 0;
        left = std::fread(packed.data(), 1, packed.size(), stream);
        next = packed.data();
        if (left < packed.size()) {
          if (std::ferror(stream)) in.read_errno = errno ? errno : EIO;
          last = true;
        }
      }
      filled += dec.decode(&next, &left, to + filled, room - filled, last);
      if (dec.failed()) {
        in.read_problem = dec.problem();
        over = true;
      } else if (last && left == 0 && filled < room) {
        // Whatever the library still held is out: the input ends here.
        const size_t more = dec.decode(&next, &left, to + filled, room - filled, true);
        filled += more;
        if (more == 0) {
          if (!dec.complete() && !in.read_errno) in.read_problem = dec.problem();
          over = true;
        }
      }
    }
    // As at a plain file's end: the last block, then an empty read.
    if (over && filled == 0) in.eof = true;
    in.take(filled);
  }
}

}  // namespace

long read_packed(FILE* stream, const char* filename, Packing packing, const unsigned char* head,
                 size_t head_n) {
  InputReader in(filename, set_book().batch);
  in.start_set(filename);
  in.place.extra_reported = false;
  in.begin();
  Decoder dec(packing);
  with_page_mapping(in, [&] { decode_blocks(in, stream, dec, head, head_n); });
  return in.finish();
}

long read_plain_after(FILE* stream, const char* filename, const unsigned char* head,
                      size_t head_n) {
  InputReader in(filename, set_book().batch);
  in.start_set(filename);
  in.place.extra_reported = false;
  in.begin();
  with_page_mapping(in, [&] {
    bool first = true;
    while (!in.eof) {
      size_t room = 0;
      char* to = in.room(&room);
      size_t got = 0;
      if (first) {
        // The bytes looked at to tell the format: the block's start.
        got = std::min(room, head_n);
        std::memcpy(to, head, got);
        first = false;
      }
      errno = 0;
      got += std::fread(to + got, 1, room - got, stream);
      if (got < room && std::ferror(stream)) {
        in.read_errno = errno ? errno : EIO;
        in.eof = true;
      }
      if (got == 0) in.eof = true;
      in.take(got);
    }
  });
  return in.finish();
}
