/*
 * Exercises the st hash table: growth, single operations, walking, the built-in hash and
 * comparison functions, and the fatal errors. Keys and values are st_word integers that can also
 * carry a pointer, so one table type serves numbers and strings, depending on the two functions
 * given at creation. Tests build their own table and release it with st_free_table. The order of a
 * walk is not fixed by these tests: keys are sorted before they are compared with a literal list,
 * and raw order is compared only between st_foreach and the generator.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "params/st.h"

namespace {

// Comparison for string tables, whose words are addresses of NUL-terminated text. As with strcmp,
// 0 means equal.
int str_cmp(st_word a, st_word b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Passes the address, not the text. The table keeps that address as its key, so the string has to
// outlive the entry.
st_word W(const char* s) { return reinterpret_cast<st_word>(s); }

st_hashtab* num_table() { return st_init_table(st_numcmp, st_numhash); }

// Keys in walk order.
std::vector<st_word> walk_keys(st_hashtab* t) {
  std::vector<st_word> keys;
  // The callback is a plain function pointer, so its lambda cannot capture; the vector travels as
  // the third word instead.
  st_foreach(
      t,
      [](st_word k, st_word, st_word arg) {
        reinterpret_cast<std::vector<st_word>*>(arg)->push_back(k);
        return static_cast<int>(ST_NEXT);
      },
      reinterpret_cast<st_word>(&keys));
  return keys;
}

std::vector<st_word> gen_keys(st_hashtab* t) {
  std::vector<st_word> keys;
  // The generator is an object of its own, released separately from the table.
  st_genstate* g = st_init_gen(t);
  st_word k = 0;
  while (st_gen(g, &k, nullptr)) keys.push_back(k);
  st_free_gen(g);
  return keys;
}

// Each key once, in any order.
std::vector<st_word> sorted(std::vector<st_word> keys) {
  // The parameter is a copy, so the caller's order is left alone.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Half-open: range(1, 200, 11) gives 1, 12, 23 and so on up to 199.
std::vector<st_word> range(st_word from, st_word to, st_word step = 1) {
  std::vector<st_word> keys;
  for (st_word k = from; k < to; k += step) keys.push_back(k);
  return keys;
}

TEST(StGrowth, EveryKeyIsFoundThroughEveryGrowth) {
  // The default table, tables of one bucket (a size below one), an even
  // size, a tight limit and a slow growth: all hold what they were given.
  struct Shape {
    int size, density;
    double growth;
  } shapes[] = {{11, 5, 2.0}, {0, 1, 2.0}, {-5, 1, 2.0}, {4, 1, 2.0}, {1, 3, 1.1}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE("size " + std::to_string(shape.size) + " density " +
                 std::to_string(shape.density));
    // Size 11 stands for the plain constructor; the other shapes pass their own limits.
    st_hashtab* t = shape.size == 11 ? num_table()
                                     : st_init_table_with_params(st_numcmp, st_numhash, shape.size,
                                                                 shape.density, shape.growth, 0);
    std::vector<st_word> keys;
    for (int i = 0; i < 3000; ++i) {
      // Keys run 3, 10, 17 and so on. The step of 7 means that k + 1 is never a key, which the
      // misses further down rely on.
      const st_word k = st_word(i) * 7 + 3;
      // 0 says that the key was new; replacing the value of an existing key returns 1.
      EXPECT_EQ(st_insert(t, k, -k), 0);
      keys.push_back(k);
      // Looked up at once, and the first key still, whatever moved.
      st_word v = 0;
      ASSERT_EQ(st_lookup(t, k, &v), 1) << "key " << k;
      EXPECT_EQ(v, -k);
      ASSERT_EQ(st_lookup(t, 3, &v), 1) << "after key " << k;
    }
    EXPECT_EQ(t->entry_count, 3000);
    for (st_word k : keys) {
      st_word v = 0;
      ASSERT_EQ(st_lookup(t, k, &v), 1);
      EXPECT_EQ(v, -k);
      EXPECT_EQ(st_lookup(t, k + 1, nullptr), 0) << "no key " << k + 1;
    }
    // The keys were made in ascending order, so the list itself is the sorted expectation. A key
    // lost or met twice would show here.
    EXPECT_EQ(sorted(walk_keys(t)), keys);
    EXPECT_EQ(gen_keys(t), walk_keys(t));
    // And after half of them are gone.
    for (size_t i = 0; i < keys.size(); i += 2) {
      // st_delete writes the stored key back through its first pointer, so it gets a copy rather
      // than the list element.
      st_word k = keys[i];
      EXPECT_EQ(st_delete(t, &k, nullptr), 1);
    }
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(st_lookup(t, keys[i], nullptr), int(i % 2)) << keys[i];
    st_free_table(t);
  }
}

TEST(StOps, InsertLookupAndReplace) {
  st_hashtab* t = st_init_table(str_cmp, st_strhash);
  st_word v = 42;
  EXPECT_EQ(st_lookup(t, W("x"), &v), 0);
  EXPECT_EQ(v, 42) << "a miss leaves the out variable alone";

  // Two arrays guarantee two addresses for the same text, which equal string literals would not.
  static char first[] = "key", second[] = "key";
  EXPECT_EQ(st_insert(t, W(first), 1), 0);
  EXPECT_EQ(st_insert(t, W(second), 2), 1);
  EXPECT_EQ(t->entry_count, 1);
  EXPECT_EQ(st_lookup(t, W("key"), &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(st_lookup(t, W("key"), nullptr), 1);
  st_word k = W("key");
  ASSERT_EQ(st_delete(t, &k, nullptr), 1);
  // Inserting through the second array replaced the value but kept the first address as the key.
  // Whoever frees key memory has to free the one handed back here.
  EXPECT_EQ(k, W(first)) << "the stored key is the first one";
  st_free_table(t);
}

// st_add_direct does not look for an existing key, so both entries stay. Lookup and delete meet
// the newer one first, and deleting it uncovers the value 50 again.
TEST(StOps, AddDirectDuplicateShadowsTheOlderEntry) {
  st_hashtab* t = num_table();
  st_add_direct(t, 5, 50);
  st_add_direct(t, 5, 51);
  EXPECT_EQ(t->entry_count, 2);
  st_word v = 0;
  EXPECT_EQ(st_lookup(t, 5, &v), 1);
  EXPECT_EQ(v, 51);
  st_word k = 5;
  EXPECT_EQ(st_delete(t, &k, &v), 1);
  EXPECT_EQ(v, 51);
  EXPECT_EQ(st_lookup(t, 5, &v), 1);
  EXPECT_EQ(v, 50);
  st_free_table(t);
}

TEST(StOps, FindOrAddAndFindGiveTheValueSlot) {
  st_hashtab* t = num_table();
  st_word* slot = nullptr;
  EXPECT_EQ(st_find(t, 9, &slot), 0);
  // A miss in st_find leaves the caller's pointer untouched.
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(st_find_or_add(t, 9, &slot), 0);
  ASSERT_NE(slot, nullptr);
  // A new entry starts with value 0. The slot points into the table, so writing through it changes
  // what st_lookup returns.
  EXPECT_EQ(*slot, 0);
  EXPECT_EQ(t->entry_count, 1);
  *slot = 99;
  st_word v = 0;
  EXPECT_EQ(st_lookup(t, 9, &v), 1);
  EXPECT_EQ(v, 99);
  st_word* again = nullptr;
  EXPECT_EQ(st_find_or_add(t, 9, &again), 1);
  EXPECT_EQ(again, slot);
  EXPECT_EQ(st_find(t, 9, &again), 1);
  EXPECT_EQ(again, slot);
  // A null slot pointer is accepted when only the entry is wanted.
  EXPECT_EQ(st_find_or_add(t, 10, nullptr), 0);
  EXPECT_EQ(t->entry_count, 2);
  st_free_table(t);
}

// 1, 12, 23 and 34 all leave remainder 1 when divided by 11, so they collide in a table of 11
// buckets. Deleting 23 takes one from among them, and the others must stay reachable.
TEST(StOps, DeleteKeepsTheOtherKeys) {
  st_hashtab* t = num_table();
  // Keys of one hash value among others.
  for (st_word k : {1, 12, 23, 34, 2, 5}) st_insert(t, k, k * 10);
  st_word k = 23, v = 0;
  EXPECT_EQ(st_delete(t, &k, &v), 1);
  EXPECT_EQ(v, 230);
  EXPECT_EQ(t->entry_count, 5);
  EXPECT_EQ(sorted(walk_keys(t)), (std::vector<st_word>{1, 2, 5, 12, 34}));
  for (st_word left : {1, 2, 5, 12, 34}) {
    EXPECT_EQ(st_lookup(t, left, &v), 1);
    EXPECT_EQ(v, left * 10);
  }
  k = 23;
  // A value no entry has, to show that a failed delete does not write to it.
  v = 7;
  EXPECT_EQ(st_delete(t, &k, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(t->entry_count, 5);
  st_free_table(t);
}

TEST(StOps, MovingFoundKeysToTheFrontChangesNoAnswer) {
  for (int reorder : {0, 1}) {
    SCOPED_TRACE("reorder " + std::to_string(reorder));
    st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, 11, 5, 2.0, reorder);
    // All these keys leave remainder 1 modulo 11, which makes for long chains where moving an
    // entry has an effect.
    const std::vector<st_word> keys = range(1, 200, 11);
    for (st_word k : keys) st_insert(t, k, k + 1);
    // Repeated passes make each lookup start from the order that the previous hits left behind.
    for (int pass = 0; pass < 3; ++pass)
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        st_word v = 0;
        ASSERT_EQ(st_lookup(t, *it, &v), 1);
        EXPECT_EQ(v, *it + 1);
        EXPECT_EQ(st_lookup(t, *it + 1, nullptr), 0);
      }
    EXPECT_EQ(sorted(walk_keys(t)), keys);
    st_free_table(t);
  }
}

TEST(StOps, CustomFunctionsSeeTheBucketCountAndTheSearchKeyFirst) {
  // Static, because lambdas without captures can still reach static variables, and only such
  // lambdas convert to function pointers.
  static std::vector<int> moduli;
  static std::vector<st_word> first_args;
  st_hashtab* t = st_init_table_with_params(
      [](st_word a, st_word b) {
        first_args.push_back(a);
        return a == b ? 0 : 1;
      },
      [](st_word, int modulus) {
        moduli.push_back(modulus);
        // A constant hash puts 100 and 200 in the same bucket, so looking up 200 has to call the
        // comparison.
        return 0;
      },
      7, 5, 2.0, 0);
  st_insert(t, 100, 1);
  // Drops anything recorded by the insert, so that only the lookup's comparison is counted: one
  // call, with 200 and not the stored 100 as first argument.
  first_args.clear();
  st_lookup(t, 200, nullptr);
  EXPECT_EQ(first_args, std::vector<st_word>{200});
  for (int m : moduli) EXPECT_EQ(m, 7);
  st_free_table(t);
}

TEST(StOps, CopyHoldsTheSameEntriesOfItsOwn) {
  st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, 11, 4, 3.0, 0);
  for (st_word k : {1, 12, 23, 2}) st_insert(t, k, k + 100);
  st_hashtab* c = st_copy(t);
  EXPECT_EQ(c->entry_count, 4);
  EXPECT_EQ(sorted(walk_keys(c)), sorted(walk_keys(t)));
  for (st_word k : {1, 12, 23, 2}) {
    st_word v = 0;
    EXPECT_EQ(st_lookup(c, k, &v), 1);
    EXPECT_EQ(v, k + 100);
  }
  // It grows by the same rules, with the same functions.
  for (st_word k = 100; k < 400; ++k) st_insert(c, k, k);
  for (st_word k = 100; k < 400; ++k) EXPECT_EQ(st_lookup(c, k, nullptr), 1);
  // Overwrites key 12 in the copy only; the original must still answer 12 + 100 = 112.
  st_insert(c, 12, 0);
  st_word v = 0;
  st_lookup(t, 12, &v);
  EXPECT_EQ(v, 112) << "the copy has entries of its own";
  EXPECT_EQ(st_lookup(t, 100, nullptr), 0);
  st_free_table(c);
  st_free_table(t);
}

TEST(StWalk, ResultsOfTheCallback) {
  st_hashtab* t = num_table();
  for (st_word k = 0; k < 30; ++k) st_insert(t, k, k);

  static int calls;
  // Reset apart from the declaration, since a static keeps its count if the test is repeated in
  // one process.
  calls = 0;
  // A halted walk returns 0 and a completed one returns 1.
  EXPECT_EQ(st_foreach(
                t, [](st_word, st_word, st_word) { return ++calls, static_cast<int>(ST_HALT); }, 0),
            0);
  EXPECT_EQ(calls, 1);

  // Drop the even keys: the walk goes on with each successor.
  EXPECT_EQ(st_foreach(
                t, [](st_word k, st_word, st_word) { return static_cast<int>(k % 2 ? ST_NEXT : ST_DROP); }, 0),
            1);
  EXPECT_EQ(t->entry_count, 15);
  // The lookup result, 1 for found and 0 for not found, equals k % 2 once the even keys are gone.
  for (st_word k = 0; k < 30; ++k) EXPECT_EQ(st_lookup(t, k, nullptr), k % 2) << k;

  EXPECT_EQ(st_foreach(t, [](st_word, st_word, st_word) { return static_cast<int>(ST_DROP); }, 0), 1);
  EXPECT_EQ(t->entry_count, 0);
  EXPECT_TRUE(walk_keys(t).empty());
  st_free_table(t);
}

TEST(StWalk, WalkAndGeneratorMeetEveryKeyOnceInTheSameOrder) {
  st_hashtab* t = num_table();
  // Key 0 is included because the end of a generator is told by its return value, not by the key.
  for (st_word k : {1, 12, 0, 23, 11, 5}) st_insert(t, k, -k);
  EXPECT_EQ(sorted(walk_keys(t)), (std::vector<st_word>{0, 1, 5, 11, 12, 23}));
  EXPECT_EQ(gen_keys(t), walk_keys(t));

  st_genstate* g = st_init_gen(t);
  st_word k = 0, v = 0;
  int met = 0;
  while (st_gen(g, &k, &v)) {
    EXPECT_EQ(v, -k) << "the value of key " << k;
    ++met;
  }
  EXPECT_EQ(met, 6);
  EXPECT_EQ(st_gen(g, &k, &v), 0) << "an exhausted generator stays exhausted";
  st_free_gen(g);
  st_free_table(t);
}

TEST(StWalk, GeneratorOnEmptyTable) {
  st_hashtab* t = num_table();
  st_genstate* g = st_init_gen(t);
  st_word k = 77;
  EXPECT_EQ(st_gen(g, &k, nullptr), 0);
  EXPECT_EQ(k, 77);
  st_free_gen(g);
  st_free_table(t);
}

TEST(StHash, BuiltInHashValues) {
  // The string cases can be followed by hand: "ab" gives 97 * 997 + 98 = 96807, which modulus
  // 96808 leaves whole and modulus 11 reduces to 7, as 11 * 8800 = 96800. Negative results count
  // by magnitude, so -7 modulo 5 gives 2.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"strhash ab 11", st_strhash(W("ab"), 11), 7},
      {"strhash empty", st_strhash(W(""), 13), 0},
      {"strhash a 1000", st_strhash(W("a"), 1000), 97},
      {"strhash high byte", st_strhash(W("\xff"), 1000), 1},   // signed char -1
      {"strhash ab 96808", st_strhash(W("ab"), 96808), 96807},
      {"numhash -7 5", st_numhash(-7, 5), 2},
      {"numhash 7 5", st_numhash(7, 5), 2},
      {"ptrhash 16 3", st_ptrhash(16, 3), 1},
      {"ptrhash 3 3", st_ptrhash(3, 3), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The most negative word still gives a valid index.
  int h = st_numhash(INTPTR_MIN, 7);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 7);
  // A long string overflows 32 bits; the index stays in range.
  std::string long_text(200, 'z');
  // The extremes matter: modulus 1 allows only index 0, and INT_MAX is the largest an int can
  // hold.
  for (int m : {1, 2, 11, 97, INT_MAX}) {
    int s = st_strhash(W(long_text.c_str()), m);
    EXPECT_GE(s, 0);
    EXPECT_LT(s, m);
  }
}

TEST(StHash, BuiltInComparisons) {
  EXPECT_EQ(st_numcmp(5, 5), 0);
  // The result is the difference, 7 - 5 = 2, not just a sign.
  EXPECT_EQ(st_numcmp(7, 5), 2);
  EXPECT_EQ(st_ptrcmp(5, 7), -2);
  // Words that differ only above 32 bits are still different.
  st_word big = static_cast<st_word>(1) << 40;
  EXPECT_NE(st_numcmp(big, 0), 0);
  EXPECT_NE(st_ptrcmp(0, big), 0);
  EXPECT_NE(st_numcmp(INTPTR_MIN, INTPTR_MAX), 0);
}

using StDeathTest = ::testing::Test;

// EXPECT_DEATH runs its statement in a child process, so the table here survives each abort and is
// freed at the end. The patterns are anchored at both ends to allow nothing but the one line.
TEST(StDeathTest, FatalErrorsReportOneLineAndAbort) {
  st_hashtab* t = num_table();
  st_insert(t, 1, 1);
  EXPECT_DEATH(st_foreach(t, [](st_word, st_word, st_word) { return 3; }, 0),
               "^st: bad return code from function passed to st_foreach\n$");
  EXPECT_DEATH(st_foreach(t, [](st_word, st_word, st_word) { return -1; }, 0),
               "^st: bad return code from function passed to st_foreach\n$");
  EXPECT_DEATH(st_gen(nullptr, nullptr, nullptr), "^st: null or zero generator\n$");
  EXPECT_DEATH(st_free_gen(nullptr), "^st: null or zero generator\n$");
  // The number 5 does not appear in the report, only the package and the message.
  EXPECT_DEATH(errRaise("pkg", 5, "some message"), "^pkg: some message\n$");
  st_free_table(t);
}

// Fatal reports are built from these texts as package, colon, message, so a change here also
// changes the lines expected in the death tests.
TEST(StConstants, PackageTexts) {
  EXPECT_STREQ(st_pkg_name, "st");
  EXPECT_STREQ(st_no_mem, "out of memory");
  EXPECT_STREQ(st_bad_ret, "bad return code from function passed to st_foreach");
  EXPECT_STREQ(st_bad_gen, "null or zero generator");
}

}  // namespace
