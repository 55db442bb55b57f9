// NumPy's .npy arrays, and the members of .npz archives (stored, or
// deflated through zlib): one- and two-dimensional arrays of floats and
// integers of either byte order.  Native float64 columns that lie
// contiguously in a file are used where they lie, in its mapping; every
// other layout is converted in pieces.
#include "input/npy.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/machine.h"
#include "input/arrays.h"
#include "input/mapped.h"

namespace {

// The header's own bound (numpy writes a few hundred bytes).
constexpr size_t kMaxHeader = size_t(1) << 20;

// Where an array's bytes are: [base, base + size) of an open file, or a
// block in memory.
struct Bytes {
  // With mem set, fd and base are not used; size bounds the block in both cases.
  int fd = -1;
  off_t base = 0;
  size_t size = 0;
  const char* mem = nullptr;
  // Copies n bytes from offset at within the block; false when they are not all there, with out
  // perhaps partly filled. pread leaves the file's own position alone, and a short read is
  // continued.
  bool read(size_t at, size_t n, void* out) const {
    // Compared by subtraction, so that a huge n cannot wrap the sum at + n.
    if (at > size || n > size - at) return false;
    if (mem) {
      std::memcpy(out, mem + at, n);
      return true;
    }
    auto* to = static_cast<char*>(out);
    while (n > 0) {
      const ssize_t got = pread(fd, to, n, base + off_t(at));
      if (got <= 0) return false;
      to += got;
      at += size_t(got);
      n -= size_t(got);
    }
    return true;
  }
};

// Filled and checked by parse_header; value and column rely on an item of 1, 2, 4 or 8 and on cols
// of at least 1. data counts from the array's first byte, which in an archive is not the file's.
struct Layout {
  char order = '<';   // of the bytes: '<', '>' (or '|' for one byte)
  char kind = 'f';    // 'f', 'i', 'u', 'b'
  size_t item = 8;
  bool fortran = false;
  size_t rows = 0, cols = 1;
  size_t data = 0;   // where the values begin
};

// The value of 'key' in the header's dictionary, from its first character
// on; null when it is not there.
const char* value_of(const std::string& h, const char* key) {
  // Either kind of quote may enclose the key. The pointer returned goes into h, which must outlive
  // it.
  const std::string quoted[2] = {std::string("'") + key + "'", std::string("\"") + key + "\""};
  for (const std::string& q : quoted) {
    size_t at = h.find(q);
    if (at == std::string::npos) continue;
    at = h.find(':', at + q.size());
    if (at == std::string::npos) return nullptr;
    at = h.find_first_not_of(" \t", at + 1);
    return at == std::string::npos ? nullptr : h.c_str() + at;
  }
  return nullptr;
}

// Checks the magic, version and length, then the dictionary. On success the rows * cols * item
// bytes from data on lie within b, so the readers made later need no bounds of their own; on
// false, why holds the reason.
bool parse_header(const Bytes& b, Layout* l, std::string* why) {
  unsigned char pre[12];
  if (!b.read(0, 10, pre) || std::memcmp(pre, "\x93NUMPY", 6) != 0) {
    *why = "not a .npy array (no NUMPY header)";
    return false;
  }
  const int major = pre[6];
  size_t len = 0, start = 10;
  if (major == 1) {
    // Low byte first: 0x76 0x00 is 118, so the values begin at 10 + 118 = 128. Versions 2 and 3
    // have four such bytes, and their text begins at 12.
    len = size_t(pre[8]) | size_t(pre[9]) << 8;
  } else if (major == 2 || major == 3) {
    if (!b.read(0, 12, pre)) {
      *why = "truncated .npy header";
      return false;
    }
    len = size_t(pre[8]) | size_t(pre[9]) << 8 | size_t(pre[10]) << 16 | size_t(pre[11]) << 24;
    start = 12;
  } else {
    *why = "a .npy file of version " + std::to_string(major) + " is not read";
    return false;
  }
  // Tested before the string is made, as four length bytes could ask for almost 4 GiB.
  if (len > kMaxHeader) {
    *why = "malformed .npy header (" + std::to_string(len) + " bytes long)";
    return false;
  }
  std::string h(len, '\0');
  if (!b.read(start, len, h.data())) {
    *why = "truncated .npy header";
    return false;
  }
  l->data = start + len;
  const char* d = value_of(h, "descr");
  const char* f = value_of(h, "fortran_order");
  const char* s = value_of(h, "shape");
  if (!d || !f || !s) {
    *why = "malformed .npy header (no descr, fortran_order or shape)";
    return false;
  }
  if (*d != '\'' && *d != '"') {
    *why = "structured .npy arrays are not read (one number per element only)";
    return false;
  }
  const char q = *d++;
  const char* dend = std::strchr(d, q);
  // Without a closing quote descr stays empty, and the length test below refuses it.
  const std::string descr(d, dend ? size_t(dend - d) : 0);
  if (descr.size() < 3 || !std::strchr("<>|=", descr[0]) || !std::strchr("fiub", descr[1]) ||
      descr.find_first_not_of("0123456789", 2) != std::string::npos) {
    *why = "a .npy array of type `" + descr + "' is not read (floats and integers only)";
    return false;
  }
  // '=' means the machine's own order and is resolved here, so later tests need only look for '<'
  // or '>'.
  l->order = descr[0] == '=' ? (std::endian::native == std::endian::little ? '<' : '>') : descr[0];
  l->kind = descr[1];
  l->item = size_t(std::atoi(descr.c_str() + 2));
  const bool ok = l->kind == 'f' ? (l->item == 4 || l->item == 8)
                  : l->kind == 'b' ? l->item == 1
                                   : (l->item == 1 || l->item == 2 || l->item == 4 || l->item == 8);
  if (!ok) {
    *why = "a .npy array of type `" + descr + "' is not read (floats of 4 or 8 bytes and integers)";
    return false;
  }
  l->fortran = std::strncmp(f, "True", 4) == 0;
  if (*s != '(') {
    *why = "malformed .npy header (shape)";
    return false;
  }
  std::vector<size_t> dims;
  // "(100, 2)" gives 100 and 2. "(100,)" gives 100 alone, as the comma is skipped before the
  // parenthesis is seen. "()" gives no dimension and is refused below.
  for (const char* p = s + 1; *p && *p != ')';) {
    while (*p == ' ' || *p == ',') p++;
    if (*p == ')') break;
    char* e = nullptr;
    const unsigned long long v = std::strtoull(p, &e, 10);
    // strtoull takes a minus sign and wraps the number round to a huge one, so the sign is tested
    // here.
    if (e == p || *p == '-') {
      *why = "malformed .npy header (shape)";
      return false;
    }
    dims.push_back(size_t(v));
    p = e;
  }
  if (dims.empty() || dims.size() > 2) {
    *why = "a .npy array of " + std::to_string(dims.size()) +
           " dimensions is not read (one or two: y, or columns)";
    return false;
  }
  l->rows = dims[0];
  l->cols = dims.size() == 2 ? dims[1] : 1;
  // Must come before the size test, which divides by cols.
  if (l->cols == 0) {
    *why = "a .npy array without columns";
    return false;
  }
  // The values the header promises must be there.
  const size_t avail = b.size > l->data ? b.size - l->data : 0;
  // The division comes first, so that the product after it cannot wrap. 1000 x 3 values of 8 bytes
  // need 24000 bytes; more than that in the file is accepted.
  if (l->rows > SIZE_MAX / l->cols / l->item || l->rows * l->cols * l->item > avail) {
    *why = "truncated .npy data: the header promises " + std::to_string(l->rows) +
           (l->cols > 1 ? " x " + std::to_string(l->cols) : std::string()) + " values of " +
           std::to_string(l->item) + " bytes, the file holds " + std::to_string(avail) + " bytes";
    return false;
  }
  return true;
}

// One value as a double, from its bytes in the file's order.
double value(const unsigned char* p, const Layout& l) {
  unsigned char v[8];
  if (l.order == '>')
    for (size_t i = 0; i < l.item; i++) v[i] = p[l.item - 1 - i];
  else
    std::memcpy(v, p, l.item);
  switch (l.kind) {
    case 'f':
      if (l.item == 8) return std::bit_cast<double>(*reinterpret_cast<uint64_t*>(v));
      return double(std::bit_cast<float>(*reinterpret_cast<uint32_t*>(v)));
    case 'b':
      return v[0] != 0;
    case 'u': {
      uint64_t u = 0;
      std::memcpy(&u, v, l.item);
      // A double holds integers exactly up to 2^53; larger ones are rounded.
      return double(u);
    }
    default: {
      uint64_t u = 0;
      std::memcpy(&u, v, l.item);
      // Sign-extended from its width.
      const unsigned shift = unsigned(64 - 8 * l.item);
      // A one-byte 0xFE has a shift of 56: moved to the top and back down with its sign, it
      // becomes -2.
      return double(int64_t(u << shift) >> shift);
    }
  }
}

// A reader of column c (0 the first) of the array, in pieces.
ArrayColumn column(const Bytes& b, const Layout& l, size_t c) {
  ArrayColumn col;
  // Copies of b and l are kept, but the copied b still refers to the same file or memory, which
  // must last until the final read.
  col.read = [b, l, c](size_t from, size_t n, double* out, std::string* why) {
    const bool contiguous = l.cols == 1 || l.fortran;
    const size_t row_bytes = contiguous ? l.item : l.item * l.cols;
    // In Fortran order a column is one stretch: with 1000 rows of 8 bytes, c 2 and from 10 begin
    // (2 * 1000 + 10) * 8 = 16080 bytes after data.
    const size_t at = l.data + (l.fortran ? (c * l.rows + from) * l.item
                                          : from * row_bytes + (contiguous ? 0 : 0));
    std::vector<unsigned char> buf(n * row_bytes);
    if (!b.read(at, buf.size(), buf.data())) {
      *why = "the .npy data could not be read";
      return false;
    }
    // In row order whole rows are read and one item is picked from each: three float32 columns
    // make rows of 12 bytes, and c 1 lies 4 bytes in.
    const size_t skip = contiguous ? 0 : c * l.item;
    for (size_t i = 0; i < n; i++) out[i] = value(buf.data() + i * row_bytes + skip, l);
    return true;
  };
  return col;
}

// Where all the entry points end: the header is parsed, the columns are chosen, and each gets a
// reader and, if possible, an address in the mapping before read_arrays takes them. Chosen columns
// count from 1, and an x of 0 is the index.
long read_array(const char* filename, const Bytes& b) {
  Layout l;
  std::string why;
  if (!parse_header(b, &l, &why)) return array_problem(filename, why);
  int x = 0;
  std::vector<int> ys;
  if (!numbered_columns(l.cols, &x, &ys, &why)) return array_problem(filename, why);
  // Native float64 columns that lie one after another are used in place.
  char* map = nullptr;
  size_t mapped = 0;
  const bool native = l.kind == 'f' && l.item == 8 &&
                      (l.order == '<') == (std::endian::native == std::endian::little);
  if (fast_paths && native && b.fd >= 0 && !b.mem && (l.cols == 1 || l.fortran))
    map = map_file(b.fd, &mapped);
  // The mapping begins at the start of the file, so the array's base is added. A stored archive
  // member may begin at any byte; an address not aligned for a double gives null, which leaves the
  // column to its reader.
  auto in_place = [&](size_t c) -> double* {
    const size_t at = size_t(b.base) + l.data + c * l.rows * 8;
    if (!map || at % alignof(double) != 0 || at + l.rows * 8 > mapped) return nullptr;
    return reinterpret_cast<double*>(map + at);
  };
  ArrayInput a;
  a.rows = l.rows;
  a.x_is_index = x == 0;
  if (x > 0) {
    a.x = column(b, l, size_t(x - 1));
    a.x.in_place = in_place(size_t(x - 1));
  }
  for (int c : ys) {
    ArrayColumn y = column(b, l, size_t(c - 1));
    y.in_place = in_place(size_t(c - 1));
    // Named as a table's numbered columns are; else the input's name.
    if (table_options.columns_given && filename)
      y.name = std::string(filename) + ":" + std::to_string(c);
    a.ys.push_back(std::move(y));
  }
  const long count = read_arrays(filename, a);
  // Gives up only the hold that map_file took for this function; runs left pointing into the file
  // need holds of their own by now.
  if (map) release_mapped(map);
  return count;
}

// ---- .npz: a zip archive of .npy members

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Put together byte by byte, as zip fields are stored low byte first and may lie at odd addresses.
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

// One entry of the zip's central directory: packed and size are the lengths before and after
// inflating, local the offset of the member's own header.
struct Member {
  std::string name;
  int method = 0;
  uint64_t packed = 0, size = 0, local = 0;
};

// Works from the end of the file: the end record gives the place of the central directory, whose
// entries are appended to out. On false, out may already hold the entries before the bad one.
bool list_members(int fd, size_t file_size, std::vector<Member>* out, std::string* why) {
  Bytes f{fd, 0, file_size, nullptr};
  // The end of the central directory lies in the last 64 KiB and 22 bytes.
  const size_t tail = std::min<size_t>(file_size, 65536 + 22);
  std::vector<unsigned char> t(tail);
  if (!f.read(file_size - tail, tail, t.data())) {
    *why = "truncated .npz archive";
    return false;
  }
  // e is the end of the 22 bytes being tried. The search goes backwards, since a comment of any
  // length up to 65535 may follow the record.
  size_t e = tail;
  while (e >= 22 && !(le32(&t[e - 22]) == 0x06054b50)) e--;
  if (e < 22) {
    *why = "malformed .npz archive (no zip directory: truncated?)";
    return false;
  }
  const unsigned char* end = &t[e - 22];
  uint64_t entries = le16(end + 10), dir_size = le32(end + 12), dir_at = le32(end + 16);
  // Zip64: the locator just before points to the larger record.
  if ((entries == 0xffff || dir_at == 0xffffffff) && e >= 42 && le32(&t[e - 42]) == 0x07064b50) {
    unsigned char z[56];
    // The locator takes the 20 bytes before the 22-byte end record, hence e - 42, and holds the
    // larger record's offset from its byte 8 on.
    if (!f.read(size_t(le64(&t[e - 42 + 8])), 56, z) || le32(z) != 0x06064b50) {
      *why = "malformed .npz archive (zip64 directory)";
      return false;
    }
    entries = le64(z + 32);
    dir_size = le64(z + 40);
    dir_at = le64(z + 48);
  }
  // dir_at is tested first, so that the subtraction cannot wrap. The bound of 64 MiB keeps a wrong
  // size from asking for a huge buffer.
  if (dir_at > file_size || dir_size > file_size - dir_at || dir_size > (size_t(64) << 20)) {
    *why = "malformed .npz archive (zip directory out of the file)";
    return false;
  }
  std::vector<unsigned char> dir(dir_size);
  if (!f.read(dir_at, dir_size, dir.data())) {
    *why = "truncated .npz archive";
    return false;
  }
  // An entry is 46 fixed bytes, then its name, extra field and comment, whose lengths give the
  // step to the next.
  for (size_t p = 0; entries-- > 0;) {
    if (p + 46 > dir.size() || le32(&dir[p]) != 0x02014b50) {
      *why = "malformed .npz archive (zip directory entry)";
      return false;
    }
    Member m;
    m.method = le16(&dir[p + 10]);
    m.packed = le32(&dir[p + 20]);
    m.size = le32(&dir[p + 24]);
    const size_t nlen = le16(&dir[p + 28]), xlen = le16(&dir[p + 30]), clen = le16(&dir[p + 32]);
    m.local = le32(&dir[p + 42]);
    // The comment's length is not tested here: if it leads past the end, the test at the next
    // entry fails.
    if (p + 46 + nlen + xlen > dir.size()) {
      *why = "malformed .npz archive (zip directory entry)";
      return false;
    }
    m.name.assign(reinterpret_cast<const char*>(&dir[p + 46]), nlen);
    // Zip64 sizes and offset, in the order of the fields that overflow.
    for (size_t x = p + 46 + nlen; x + 4 <= p + 46 + nlen + xlen;) {
      const unsigned id = le16(&dir[x]), n = le16(&dir[x + 2]);
      if (id == 1) {
        size_t q = x + 4;
        if (m.size == 0xffffffff && q + 8 <= x + 4 + n) m.size = le64(&dir[q]), q += 8;
        if (m.packed == 0xffffffff && q + 8 <= x + 4 + n) m.packed = le64(&dir[q]), q += 8;
        if (m.local == 0xffffffff && q + 8 <= x + 4 + n) m.local = le64(&dir[q]);
      }
      x += 4 + n;
    }
    out->push_back(m);
    p += 46 + nlen + xlen + clen;
  }
  return true;
}

}  // namespace

// The bytes are not copied, so they must last until the return. With no file behind them, nothing
// is used in place.
long read_npy_bytes(const char* filename, const char* bytes, size_t n) {
  return read_array(filename, Bytes{-1, 0, n, bytes});
}

long read_npy_file(const char* filename, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return array_problem(filename, "cannot be read");
  return read_array(filename, Bytes{fd, 0, size_t(st.st_size), nullptr});
}

// A null member is accepted only when the archive holds exactly one. fd stays open for the caller.
long read_npz_member(const char* filename, int fd, const char* member) {
  struct stat st;
  if (fstat(fd, &st) != 0) return array_problem(filename, "cannot be read");
  std::vector<Member> members;
  std::string why;
  if (!list_members(fd, size_t(st.st_size), &members, &why)) return array_problem(filename, why);
  auto array_name = [](const std::string& n) {
    return n.size() > 4 && n.compare(n.size() - 4, 4, ".npy") == 0 ? n.substr(0, n.size() - 4) : n;
  };
  const Member* m = nullptr;
  std::string names;
  for (const Member& each : members) {
    names += (names.empty() ? "" : ", ") + array_name(each.name);
    // A name matches with or without its .npy ending, and the last match wins. m points into
    // members, which must not change from here on.
    if (member ? (each.name == member || array_name(each.name) == member) : members.size() == 1)
      m = &each;
  }
  if (!m) {
    if (!member)
      return array_problem(filename, "holds several arrays (" + names + "): name one as `" +
                                         std::string(filename) + ":" + array_name(members.empty() ? std::string("name") : members[0].name) + "'");
    return array_problem(filename, "no array `" + std::string(member) + "' (it holds " +
                                       (names.empty() ? std::string("none") : names) + ")");
  }
  const char* display = filename;
  Bytes file{fd, 0, size_t(st.st_size), nullptr};
  unsigned char local[30];
  if (!file.read(m->local, 30, local) || le32(local) != 0x04034b50)
    return array_problem(display, "malformed .npz archive (member header)");
  // The member's own header has its own name and extra lengths, which may differ from the
  // directory's, so the data's place is worked out from these. The read above has shown local to
  // lie in the file, so the sum cannot wrap.
  const uint64_t at = m->local + 30 + le16(local + 26) + le16(local + 28);
  if (at > uint64_t(st.st_size) || m->packed > uint64_t(st.st_size) - at)
    return array_problem(display, "truncated .npz archive");
  // A stored member is read where it lies: with base set to at, the offsets in its header hold
  // unchanged.
  if (m->method == 0) return read_array(display, Bytes{fd, off_t(at), size_t(m->packed), nullptr});
  if (m->method != 8)
    return array_problem(display, "a zip member packed with method " + std::to_string(m->method) +
                                      " is not read (stored or deflated only)");
  // Deflated: inflated whole into memory, then read as any array.
  std::vector<char> packed(m->packed);
  if (!file.read(at, packed.size(), packed.data())) return array_problem(display, "truncated .npz archive");
  std::vector<char> plain;
  try {
    plain.resize(m->size);
  } catch (const std::bad_alloc&) {
    return array_problem(display, "out of memory for the inflated member");
  }
  z_stream z{};
  // Negative window bits ask for raw deflate data, as zip members carry no zlib header.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return array_problem(display, "out of memory");
  z.next_in = reinterpret_cast<Bytef*>(packed.data());
  z.next_out = reinterpret_cast<Bytef*>(plain.data());
  size_t in_left = packed.size(), out_left = plain.size();
  int r = Z_OK;
  while (r == Z_OK) {
    // zlib's counts are 32 bits wide, so larger members go in rounds of at most 1 GiB; an output
    // of 2.5 GiB takes at least three. inflate moves next_in and next_out on itself.
    z.avail_in = unsigned(std::min<size_t>(in_left, 1u << 30));
    z.avail_out = unsigned(std::min<size_t>(out_left, 1u << 30));
    const unsigned ai = z.avail_in, ao = z.avail_out;
    r = inflate(&z, Z_NO_FLUSH);
    in_left -= ai - z.avail_in;
    out_left -= ao - z.avail_out;
    // A round that neither takes nor gives a byte would repeat forever.
    if (r == Z_OK && ai == z.avail_in && ao == z.avail_out) break;
  }
  inflateEnd(&z);
  // The stream must end and also fill plain exactly; otherwise the zeros that resize put there
  // would be read as values.
  if (r != Z_STREAM_END || out_left != 0)
    return array_problem(display, r == Z_DATA_ERROR ? "corrupt deflate data in the .npz member"
                                                    : "truncated deflate data in the .npz member");
  // plain is read through its address and must live until read_array returns.
  return read_array(display, Bytes{-1, 0, plain.size(), plain.data()});
}
