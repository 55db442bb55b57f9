// A general chained hash table mapping one-word keys to one-word values.
#pragma once
#include <cstdint>

using st_word = std::intptr_t;   // keys and values: pointer-sized words

using st_cmp_fn = int (*)(st_word a, st_word b);
using st_hash_fn = int (*)(st_word key, int modulus);
using st_foreach_fn = int (*)(st_word key, st_word value, st_word arg);

struct st_entry {
  st_word key;
  st_word value;
  st_entry* next;
};

struct st_hashtab {
  st_cmp_fn cmp_fn;
  st_hash_fn hash_fn;
  int bucket_count;
  int entry_count;
  int density_limit;
  int move_to_front;
  double growth;
  st_entry** buckets;
};

struct st_genstate {
  st_hashtab* table;
  st_entry* current;
  int next_bucket;
};

enum { ST_NEXT = 0, ST_HALT = 1, ST_DROP = 2 };

// What errRaise is told when a table fails.
inline constexpr const char* st_pkg_name = "st";
inline constexpr const char* st_no_mem = "out of memory";
inline constexpr const char* st_bad_ret = "bad return code from function passed to st_foreach";
inline constexpr const char* st_bad_gen = "null or zero generator";

st_hashtab* st_init_table_with_params(st_cmp_fn compare, st_hash_fn hash, int size,
                                      int density, double grow_factor, int reorder);
st_hashtab* st_init_table(st_cmp_fn compare, st_hash_fn hash);
void st_free_table(st_hashtab* table);
int st_lookup(st_hashtab* table, st_word key, st_word* value);
int st_insert(st_hashtab* table, st_word key, st_word value);
void st_add_direct(st_hashtab* table, st_word key, st_word value);
int st_find_or_add(st_hashtab* table, st_word key, st_word** slot);
int st_find(st_hashtab* table, st_word key, st_word** slot);
int st_delete(st_hashtab* table, st_word* key, st_word* value);
st_hashtab* st_copy(st_hashtab* table);
int st_foreach(st_hashtab* table, st_foreach_fn callback, st_word arg);
int st_strhash(st_word string, int modulus);
// The string hash behind st_strhash and the parameter table's strihash:
// value := value * 997 + character (a signed 8-bit value, upper-case ASCII
// lowered when fold_case is set) in wrapping 32-bit arithmetic, then the
// magnitude of the result as a signed number.
std::uint32_t st_string_hash(const char* s, bool fold_case);
int st_numhash(st_word key, int modulus);
int st_ptrhash(st_word key, int modulus);
int st_numcmp(st_word a, st_word b);
int st_ptrcmp(st_word a, st_word b);
st_genstate* st_init_gen(st_hashtab* table);
int st_gen(st_genstate* gen, st_word* key, st_word* value);
void st_free_gen(st_genstate* gen);
[[noreturn]] void errRaise(const char* pkg, int code, const char* message);
