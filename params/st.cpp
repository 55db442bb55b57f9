// Chained hash table of one-word keys and values.  The table never looks at
// what the words point to; only the caller's hash and comparison do.
#include "params/st.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// errRaise tells these apart: CODE_NO_MEM ends with exit status 1, the other two abort.
enum { CODE_NO_MEM = 0, CODE_BAD_RET = 1, CODE_BAD_GEN = 2 };

constexpr int kDefaultSize = 11;
// Average chain length that triggers growth. With 11 buckets, 55 / 11 reaches 5, so the 56th entry
// is preceded by a rehash to 23 buckets (22 made odd).
constexpr int kDefaultDensity = 5;
constexpr double kDefaultGrowth = 2.0;

// Magnitude of a signed word, safe for the most negative value.
std::uintptr_t magnitude(st_word key) {
  // The negation is done unsigned, where it wraps: -5 gives 5, and the most negative word, which
  // has no positive signed counterpart, still gets its magnitude.
  std::uintptr_t u = static_cast<std::uintptr_t>(key);
  return key < 0 ? std::uintptr_t{0} - u : u;
}

}  // namespace

// With fold_case only A to Z are folded, so "AB" and "ab" both give 97 * 997 + 98 = 96807. The
// table's comparison must treat as equal only keys that hash alike, or a lookup searches the wrong
// chain; strihash is paired with strcasecmp for that reason.
std::uint32_t st_string_hash(const char* s, bool fold_case) {
  std::uint32_t h = 0;   // 32-bit arithmetic that wraps
  for (; *s; ++s) {
    // Bytes above 127 count as negative on every platform, whether plain char is signed or not.
    int c = static_cast<signed char>(*s);
    if (fold_case && c >= 'A' && c <= 'Z') c += 32;
    h = h * 997u + static_cast<std::uint32_t>(c);
  }
  // The result is the magnitude of the sum read as signed. It stays unsigned, so a modulus taken
  // of it cannot be negative.
  std::int32_t sh = static_cast<std::int32_t>(h);
  return sh < 0 ? std::uint32_t{0} - h : h;
}

namespace {

// The built-in hashes are recognised by identity and done without a call.
int bucket_of(const st_hashtab* t, st_word key) {
  std::uintptr_t n = static_cast<std::uintptr_t>(t->bucket_count);
  // This must stay the same formula as st_ptrhash, as the next line must match st_numhash.
  if (t->hash_fn == st_ptrhash) return static_cast<int>((static_cast<std::uintptr_t>(key) >> 2) % n);
  if (t->hash_fn == st_numhash) return static_cast<int>(magnitude(key) % n);
  // The caller's result is used as an index unchecked, so it must lie in 0 to bucket_count - 1.
  return t->hash_fn(key, t->bucket_count);
}

bool keys_equal(const st_hashtab* t, st_word search, st_word stored) {
  if (t->cmp_fn == st_numcmp || t->cmp_fn == st_ptrcmp) return search == stored;
  return t->cmp_fn(search, stored) == 0;
}

// Returns the link that points at the entry with an equal key, or at the
// null end of the chain.  Applies move-to-front when the table asks for it.
st_entry** find_link(st_hashtab* t, st_word key) {
  int b = bucket_of(t, key);
  st_entry** link = &t->buckets[b];
  while (*link && !keys_equal(t, key, (*link)->key)) link = &(*link)->next;
  // For a chain A, B, C a search for C leaves C, A, B. With this option even a plain lookup
  // relinks the chain.
  if (*link && t->move_to_front && link != &t->buckets[b]) {
    st_entry* e = *link;
    *link = e->next;
    e->next = t->buckets[b];
    t->buckets[b] = e;
    // The old link now points past the moved entry; st_delete writes through the returned link, so
    // it has to be the one that holds the entry.
    link = &t->buckets[b];
  }
  return link;
}

void rehash(st_hashtab* t) {
  double wanted = static_cast<double>(t->bucket_count) * t->growth;
  // A factor that would give no buckets or more than an int can count is
  // handled like a failed allocation: keep the old buckets.
  if (!(wanted >= 0.0) || wanted >= static_cast<double>(INT_MAX)) return;
  int count = static_cast<int>(wanted);
  if (count % 2 == 0) count += 1;
  auto** fresh = static_cast<st_entry**>(std::calloc(static_cast<size_t>(count), sizeof(st_entry*)));
  if (!fresh) return;   // keep working with longer chains
  st_entry** old = t->buckets;
  int old_count = t->bucket_count;
  // Buckets and count are replaced before the loop because bucket_of reads the new count from the
  // table.
  t->buckets = fresh;
  t->bucket_count = count;
  t->entry_count = 0;
  for (int i = 0; i < old_count; ++i) {
    st_entry* e = old[i];
    while (e) {
      st_entry* next = e->next;
      int b = bucket_of(t, e->key);
      // Entries are relinked, not copied, so value slots handed out earlier stay valid. Pushing at
      // the head reverses the order of entries that share a chain.
      e->next = fresh[b];
      fresh[b] = e;
      t->entry_count++;
      e = next;
    }
  }
  std::free(old);
}

// Growth check, then a new entry at the head of the key's chain.
st_entry* add_entry(st_hashtab* t, st_word key, st_word value) {
  if (t->entry_count / t->bucket_count >= t->density_limit) rehash(t);
  // Computed only after the growth check, since a rehash changes the key's bucket.
  int b = bucket_of(t, key);
  auto* e = static_cast<st_entry*>(std::malloc(sizeof(st_entry)));
  if (!e) errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  e->key = key;
  e->value = value;
  e->next = t->buckets[b];
  t->buckets[b] = e;
  t->entry_count++;
  return e;
}

}  // namespace

// Does not return, which is why callers use their pointers after the check without an else branch.
void errRaise(const char* pkg, int code, const char* message) {
  std::fprintf(stderr, "%s: %s\n", pkg, message);
  // No memory is no fault of the program's: a plain failure, not an abort.
  if (code == CODE_NO_MEM) std::exit(1);
  std::abort();
}

st_hashtab* st_init_table_with_params(st_cmp_fn compare, st_hash_fn hash, int size,
                                      int density, double grow_factor, int reorder) {
  // At least one bucket is needed, because the count serves as divisor and modulus.
  if (size < 1) size = 1;
  auto* t = static_cast<st_hashtab*>(std::malloc(sizeof(st_hashtab)));
  if (!t) errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  t->cmp_fn = compare;
  t->hash_fn = hash;
  t->bucket_count = size;
  t->entry_count = 0;
  t->density_limit = density;
  t->move_to_front = reorder;
  t->growth = grow_factor;
  t->buckets = static_cast<st_entry**>(std::calloc(static_cast<size_t>(size), sizeof(st_entry*)));
  if (!t->buckets) {
    std::free(t);
    errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  }
  return t;
}

st_hashtab* st_init_table(st_cmp_fn compare, st_hash_fn hash) {
  return st_init_table_with_params(compare, hash, kDefaultSize, kDefaultDensity, kDefaultGrowth, 0);
}

// Frees the entries, not what keys and values point to. An owner of such memory releases it first,
// as param_init does with st_foreach and free_entry.
void st_free_table(st_hashtab* table) {
  for (int i = 0; i < table->bucket_count; ++i) {
    st_entry* e = table->buckets[i];
    while (e) {
      st_entry* next = e->next;
      std::free(e);
      e = next;
    }
  }
  std::free(table->buckets);
  std::free(table);
}

// On a miss *value is left untouched. A null value pointer just tests for presence.
int st_lookup(st_hashtab* table, st_word key, st_word* value) {
  st_entry* e = *find_link(table, key);
  if (!e) return 0;
  if (value) *value = e->value;
  return 1;
}

int st_insert(st_hashtab* table, st_word key, st_word value) {
  st_entry* e = *find_link(table, key);
  if (e) {
    // The stored key stays and the one passed in is not kept, so a heap key passed for an existing
    // entry remains the caller's to free.
    e->value = value;
    return 1;
  }
  add_entry(table, key, value);
  return 0;
}

// Skips the search, so the key should be known to be absent. A duplicate hides the older entry
// until it is deleted or a rehash reverses their order.
void st_add_direct(st_hashtab* table, st_word key, st_word value) {
  add_entry(table, key, value);
}

// A new entry starts with value 0, and the caller fills it through the slot. The slot points into
// the entry itself and is valid until that entry is removed.
int st_find_or_add(st_hashtab* table, st_word key, st_word** slot) {
  st_entry* e = *find_link(table, key);
  int found = e != nullptr;
  if (!e) e = add_entry(table, key, 0);
  if (slot) *slot = &e->value;
  return found;
}

int st_find(st_hashtab* table, st_word key, st_word** slot) {
  st_entry* e = *find_link(table, key);
  if (!e) return 0;
  if (slot) *slot = &e->value;
  return 1;
}

// The key goes both ways: it is replaced by the stored word, so that a caller who allocated the
// key can free it.
int st_delete(st_hashtab* table, st_word* key, st_word* value) {
  st_entry** link = find_link(table, *key);
  st_entry* e = *link;
  if (!e) return 0;
  *link = e->next;
  *key = e->key;
  if (value) *value = e->value;
  std::free(e);
  table->entry_count--;
  return 1;
}

// Copies the words only: whatever keys and values point to is then shared by both tables and must
// be freed once.
st_hashtab* st_copy(st_hashtab* old) {
  auto* t = static_cast<st_hashtab*>(std::malloc(sizeof(st_hashtab)));
  if (!t) errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  *t = *old;
  t->buckets = static_cast<st_entry**>(
      std::calloc(static_cast<size_t>(old->bucket_count), sizeof(st_entry*)));
  if (!t->buckets) {
    std::free(t);
    errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  }
  // Count and hash are the same in both tables, so each entry keeps its bucket index and nothing
  // is hashed again. Chains come out reversed.
  for (int i = 0; i < old->bucket_count; ++i) {
    for (st_entry* e = old->buckets[i]; e; e = e->next) {
      auto* n = static_cast<st_entry*>(std::malloc(sizeof(st_entry)));
      if (!n) {
        std::free(t->buckets);
        std::free(t);
        errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
      }
      n->key = e->key;
      n->value = e->value;
      n->next = t->buckets[i];
      t->buckets[i] = n;
    }
  }
  return t;
}

// Returns 1 after a full walk and 0 when the callback halts it. Walking by link lets ST_DROP
// unlink an entry without looking for its predecessor.
int st_foreach(st_hashtab* table, st_foreach_fn callback, st_word arg) {
  for (int i = 0; i < table->bucket_count; ++i) {
    st_entry** link = &table->buckets[i];
    while (*link) {
      st_entry* e = *link;
      unsigned result = static_cast<unsigned>(callback(e->key, e->value, arg));
      switch (result) {
        case ST_NEXT:
          // The entry is read after the callback returns, so a callback may free the key's memory,
          // as free_entry does, but must leave the removal of the entry to ST_DROP.
          link = &e->next;
          break;
        case ST_HALT:
          return 0;
        case ST_DROP:
          *link = e->next;
          std::free(e);
          table->entry_count--;
          break;
        default:
          errRaise(st_pkg_name, CODE_BAD_RET, st_bad_ret);
      }
    }
  }
  return 1;
}

int st_strhash(st_word string, int modulus) {
  return static_cast<int>(st_string_hash(reinterpret_cast<const char*>(string), false) %
                          static_cast<std::uint32_t>(modulus));
}

int st_numhash(st_word key, int modulus) {
  // 7 and -7 share a bucket; the comparison tells them apart.
  return static_cast<int>(magnitude(key) % static_cast<std::uintptr_t>(modulus));
}

int st_ptrhash(st_word key, int modulus) {
  // The two low bits, zero in pointers aligned to four bytes, are dropped so that they do not
  // leave buckets unused.
  return static_cast<int>((static_cast<std::uintptr_t>(key) >> 2) %
                          static_cast<std::uintptr_t>(modulus));
}

// The difference of two words need not fit an int; clamping keeps its sign,
// so unequal words never compare as equal.
int st_numcmp(st_word a, st_word b) {
  if (a == b) return 0;
  // 128 bits hold any difference of two words. For 4294967296 and 0 a plain cast to int would give
  // 0, that is, equal; here it gives INT_MAX.
  __int128 d = static_cast<__int128>(a) - static_cast<__int128>(b);
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

int st_ptrcmp(st_word a, st_word b) { return st_numcmp(a, b); }

st_genstate* st_init_gen(st_hashtab* table) {
  auto* g = static_cast<st_genstate*>(std::malloc(sizeof(st_genstate)));
  if (!g) errRaise(st_pkg_name, CODE_NO_MEM, st_no_mem);
  g->table = table;
  // A null current makes the next st_gen call search for a filled bucket, starting at next_bucket.
  g->current = nullptr;
  g->next_bucket = 0;
  return g;
}

int st_gen(st_genstate* gen, st_word* key, st_word* value) {
  if (!gen) errRaise(st_pkg_name, CODE_BAD_GEN, st_bad_gen);
  if (!gen->current) {
    st_hashtab* t = gen->table;
    while (gen->next_bucket < t->bucket_count && !t->buckets[gen->next_bucket]) gen->next_bucket++;
    if (gen->next_bucket >= t->bucket_count) return 0;
    gen->current = t->buckets[gen->next_bucket];
    gen->next_bucket++;
  }
  if (key) *key = gen->current->key;
  if (value) *value = gen->current->value;
  // Advancing before the return means the entry just delivered may be deleted by the caller; the
  // one after it may not, as current already points there.
  gen->current = gen->current->next;
  return 1;
}

void st_free_gen(st_genstate* gen) {
  if (!gen) errRaise(st_pkg_name, CODE_BAD_GEN, st_bad_gen);
  std::free(gen);
}
