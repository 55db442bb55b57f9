/*
 * Exercises the chained hash table of params/st.h through its public calls and, where layout
 * matters, through the table's own fields. Tests that need a table build one, fill it and free it
 * again, so no table outlives its test. Order is checked by collecting keys through st_foreach or
 * a generator: buckets come in index order, and a new entry goes to the head of its chain. Many
 * key sets are therefore chosen to be equal modulo the bucket count, which forces them into one
 * chain whose order is known.
 */
#include <gtest/gtest.h>

#include "tests/support/harness.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "params/st.h"

namespace {

// Keys are plain words, so a string key is the address of its text. Comparing the text makes two
// arrays at different addresses count as the same key; the bytes must stay alive as long as the
// table may compare them.
int str_cmp(st_word a, st_word b) {
  return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Only the address is converted and nothing is copied, so the caller's string must outlive its use
// as a key.
st_word W(const char* s) { return reinterpret_cast<st_word>(s); }

// Relies on the defaults, 11 buckets and no move-to-front: tests below pick keys such as 1, 12 and
// 23 because they all leave 1 modulo 11.
st_hashtab* num_table() { return st_init_table(st_numcmp, st_numhash); }

// Keys in walk order.
std::vector<st_word> walk_keys(st_hashtab* t) {
  std::vector<st_word> keys;
  st_foreach(
      t,
      [](st_word k, st_word, st_word arg) {
        // The lambda has no captures so that it can convert to a function pointer; the vector's
        // address travels through the third word instead.
        reinterpret_cast<std::vector<st_word>*>(arg)->push_back(k);
        // The cast fixes the lambda's return type as int, which the callback's function pointer
        // type needs.
        return static_cast<int>(ST_NEXT);
      },
      reinterpret_cast<st_word>(&keys));
  return keys;
}

// Same result as walk_keys but pulled step by step. The loop ends when st_gen returns 0, and the
// generator is released separately from the table.
std::vector<st_word> gen_keys(st_hashtab* t) {
  std::vector<st_word> keys;
  st_genstate* g = st_init_gen(t);
  st_word k = 0;
  while (st_gen(g, &k, nullptr)) keys.push_back(k);
  st_free_gen(g);
  return keys;
}

// Growth is decided before the new key goes in, from entries / buckets. With 55 keys in 11 buckets
// the quotient is 5, the limit, so key 56 first grows the table to 11 * 2 + 1 = 23. The next steps
// follow likewise: 23 * 5 = 115 and 47 * 5 = 235 are the last counts that fit.
TEST(StGrowth, DefaultTableGrowsBeforeTheKeyThatReachesTheLimit) {
  st_hashtab* t = num_table();
  EXPECT_EQ(t->bucket_count, 11);
  EXPECT_EQ(t->density_limit, 5);
  EXPECT_EQ(t->growth, 2.0);
  EXPECT_EQ(t->move_to_front, 0);
  // After inserting `keys` distinct keys the table has `buckets` buckets.
  struct Step {
    int keys, buckets;
  } steps[] = {{1, 11}, {55, 11}, {56, 23}, {115, 23}, {116, 47}, {235, 47}, {236, 95}};
  int added = 0;
  for (const Step& s : steps) {
    // The counter carries over from step to step, so each step adds only the missing keys. The
    // factor 7 keeps them distinct, and 0 from st_insert means the key was new.
    for (; added < s.keys; ++added) EXPECT_EQ(st_insert(t, added * 7 + 3, added), 0);
    EXPECT_EQ(t->bucket_count, s.buckets) << "after " << s.keys << " keys";
    EXPECT_EQ(t->entry_count, s.keys);
  }
  // Every entry survived the moves and sits in the bucket its hash names.
  for (int i = 0; i < added; ++i) {
    // No entry holds -1, so a lookup that failed to write the value would show.
    st_word v = -1;
    ASSERT_EQ(st_lookup(t, i * 7 + 3, &v), 1);
    EXPECT_EQ(v, i);
  }
  for (int b = 0; b < t->bucket_count; ++b)
    for (st_entry* e = t->buckets[b]; e; e = e->next) EXPECT_EQ(st_numhash(e->key, t->bucket_count), b);
  st_free_table(t);
}

TEST(StGrowth, SizeBelowOneGivesOneBucketAndGrowthStaysOdd) {
  for (int size : {0, -5}) {
    st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, size, 1, 2.0, 0);
    EXPECT_EQ(t->bucket_count, 1);
    st_insert(t, 1, 1);
    EXPECT_EQ(t->bucket_count, 1);
    st_insert(t, 2, 2);   // 1 entry / 1 bucket reaches the limit
    EXPECT_EQ(t->bucket_count, 3);
    EXPECT_EQ(t->entry_count, 2);
    st_free_table(t);
  }
  st_hashtab* even = st_init_table_with_params(st_numcmp, st_numhash, 4, 1, 2.0, 0);
  EXPECT_EQ(even->bucket_count, 4);   // an even size is kept as given
  // The fifth insert finds 4 entries in 4 buckets, reaches limit 1 and grows to 4 * 2 = 8, made
  // odd as 9.
  for (int k = 0; k < 5; ++k) st_insert(even, k, k);
  EXPECT_EQ(even->bucket_count, 9);
  st_free_table(even);
}

TEST(StGrowth, RehashReversesTheOrderOfEntriesMet) {
  // One bucket, limit 3: 0, 3 and 6 share a chain (newest first: 6 3 0).
  st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, 1, 3, 2.0, 0);
  for (st_word k : {0, 3, 6}) st_insert(t, k, k);
  EXPECT_EQ(walk_keys(t), (std::vector<st_word>{6, 3, 0}));
  st_insert(t, 9, 9);   // grows to 3 buckets first; all land in bucket 0
  EXPECT_EQ(t->bucket_count, 3);
  // The old chain 6 3 0 is taken from its head and each entry is pushed to the front of its new
  // chain, giving 0 3 6. Only then does 9 go in front.
  EXPECT_EQ(walk_keys(t), (std::vector<st_word>{9, 0, 3, 6}));
  st_free_table(t);
}

TEST(StOps, InsertLookupAndReplace) {
  st_hashtab* t = st_init_table(str_cmp, st_strhash);
  st_word v = 42;
  EXPECT_EQ(st_lookup(t, W("x"), &v), 0);
  EXPECT_EQ(v, 42) << "a miss leaves the out variable alone";

  // Two arrays with equal text but certainly different addresses, which equal string literals
  // would not guarantee. This lets the delete below tell which key word was stored.
  static char first[] = "key", second[] = "key";
  EXPECT_EQ(st_insert(t, W(first), 1), 0);
  EXPECT_EQ(st_insert(t, W(second), 2), 1);
  EXPECT_EQ(t->entry_count, 1);
  EXPECT_EQ(st_lookup(t, W("key"), &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(st_lookup(t, W("key"), nullptr), 1);
  st_word k = W("key");
  // Delete writes the stored key back through its second argument: replacing the value kept the
  // address of the first array.
  ASSERT_EQ(st_delete(t, &k, nullptr), 1);
  EXPECT_EQ(k, W(first)) << "the stored key is the first one";
  st_free_table(t);
}

// st_add_direct does not look for an existing key, so both entries stay in the chain, newest
// first. Lookup and delete stop at the first match; removing 51 uncovers 50.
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
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(st_find_or_add(t, 9, &slot), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, 0);
  EXPECT_EQ(t->entry_count, 1);
  *slot = 99;
  st_word v = 0;
  EXPECT_EQ(st_lookup(t, 9, &v), 1);
  EXPECT_EQ(v, 99);
  st_word* again = nullptr;
  EXPECT_EQ(st_find_or_add(t, 9, &again), 1);
  // The slot points into the entry itself, so it stays the same as long as the entry does.
  EXPECT_EQ(again, slot);
  EXPECT_EQ(st_find(t, 9, &again), 1);
  EXPECT_EQ(again, slot);
  // A null slot pointer is accepted and the key is still added.
  EXPECT_EQ(st_find_or_add(t, 10, nullptr), 0);
  EXPECT_EQ(t->entry_count, 2);
  st_free_table(t);
}

TEST(StOps, DeleteKeepsTheRestOfTheChain) {
  st_hashtab* t = num_table();
  // All four leave 1 modulo 11, so the chain is 34 23 12 1 and the delete below unlinks an entry
  // from its middle.
  for (st_word k : {1, 12, 23, 34}) st_insert(t, k, k * 10);   // one chain
  st_word k = 23, v = 0;
  EXPECT_EQ(st_delete(t, &k, &v), 1);
  EXPECT_EQ(v, 230);
  EXPECT_EQ(t->entry_count, 3);
  EXPECT_EQ(walk_keys(t), (std::vector<st_word>{34, 12, 1}));
  k = 23;
  v = 7;
  EXPECT_EQ(st_delete(t, &k, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(t->entry_count, 3);
  EXPECT_EQ(t->bucket_count, 11);
  st_free_table(t);
}

TEST(StOps, MoveToFrontReordersOnlyWhenAsked) {
  for (int reorder : {0, 1}) {
    st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, 11, 5, 2.0, reorder);
    for (st_word k : {1, 12, 23}) st_insert(t, k, k);
    // Key 1 is last in the chain 23 12 1; with reordering on, finding it moves it to the head and
    // leaves 23 12 behind it.
    st_lookup(t, 1, nullptr);
    std::vector<st_word> expect = reorder ? std::vector<st_word>{1, 23, 12}
                                          : std::vector<st_word>{23, 12, 1};
    EXPECT_EQ(walk_keys(t), expect) << "reorder " << reorder;
    st_free_table(t);
  }
}

// The hash always returns 0, so 100 and 200 share a chain and the lookup of 200 must compare once
// against 100. The vectors are static because lambdas without captures can still use them.
TEST(StOps, CustomFunctionsSeeTheBucketCountAndTheSearchKeyFirst) {
  static std::vector<int> moduli;
  static std::vector<st_word> first_args;
  st_hashtab* t = st_init_table_with_params(
      [](st_word a, st_word b) {
        first_args.push_back(a);
        return a == b ? 0 : 1;
      },
      [](st_word, int modulus) {
        moduli.push_back(modulus);
        return 0;
      },
      7, 5, 2.0, 0);
  st_insert(t, 100, 1);
  // Drops whatever the insert may have recorded, leaving just the lookup's comparison.
  first_args.clear();
  st_lookup(t, 200, nullptr);
  EXPECT_EQ(first_args, std::vector<st_word>{200});
  for (int m : moduli) EXPECT_EQ(m, 7);
  st_free_table(t);
}

TEST(StOps, CopyHasReversedChainsAndSharedWords) {
  st_hashtab* t = st_init_table_with_params(st_numcmp, st_numhash, 11, 4, 3.0, 0);
  for (st_word k : {1, 12, 23, 2}) st_insert(t, k, k + 100);
  st_hashtab* c = st_copy(t);
  EXPECT_EQ(c->bucket_count, 11);
  EXPECT_EQ(c->entry_count, 4);
  EXPECT_EQ(c->density_limit, 4);
  EXPECT_EQ(c->growth, 3.0);
  EXPECT_EQ(c->cmp_fn, t->cmp_fn);
  EXPECT_EQ(c->hash_fn, t->hash_fn);
  EXPECT_EQ(walk_keys(t), (std::vector<st_word>{23, 12, 1, 2}));
  // Copying pushes each entry met to the front of the new chain, so 23 12 1 becomes 1 12 23; a
  // lone entry such as 2 shows no change.
  EXPECT_EQ(walk_keys(c), (std::vector<st_word>{1, 12, 23, 2}));
  st_insert(c, 12, 0);
  st_word v = 0;
  st_lookup(t, 12, &v);
  EXPECT_EQ(v, 112) << "the copy has entries of its own";
  st_free_table(c);
  st_free_table(t);
}

TEST(StWalk, ResultsOfTheCallback) {
  st_hashtab* t = num_table();
  for (st_word k = 0; k < 30; ++k) st_insert(t, k, k);

  static int calls;
  // Static storage keeps its value between runs, so a repeated test needs this reset.
  calls = 0;
  EXPECT_EQ(st_foreach(
                t, [](st_word, st_word, st_word) { return ++calls, static_cast<int>(ST_HALT); }, 0),
            0);
  EXPECT_EQ(calls, 1);

  // Drop the even keys: the walk goes on with each successor.
  EXPECT_EQ(st_foreach(
                t, [](st_word k, st_word, st_word) { return static_cast<int>(k % 2 ? ST_NEXT : ST_DROP); }, 0),
            1);
  EXPECT_EQ(t->entry_count, 15);
  // Odd keys remain, so the expected result of the lookup, 1 or 0, is just k % 2.
  for (st_word k = 0; k < 30; ++k) EXPECT_EQ(st_lookup(t, k, nullptr), k % 2) << k;

  EXPECT_EQ(st_foreach(t, [](st_word, st_word, st_word) { return static_cast<int>(ST_DROP); }, 0), 1);
  EXPECT_EQ(t->entry_count, 0);
  EXPECT_TRUE(walk_keys(t).empty());
  st_free_table(t);
}

TEST(StWalk, OrderIsBucketThenChainAndGeneratorsAgree) {
  st_hashtab* t = num_table();
  for (st_word k : {1, 12, 0, 23, 11, 5}) st_insert(t, k, -k);
  // Bucket 0 holds 11 0, bucket 1 holds 23 12 1 and bucket 5 holds 5, each chain newest first.
  std::vector<st_word> expect{11, 0, 23, 12, 1, 5};
  EXPECT_EQ(walk_keys(t), expect);
  EXPECT_EQ(gen_keys(t), expect);

  st_genstate* g = st_init_gen(t);
  // A fresh generator has no entry yet; the first st_gen call has to find the first bucket in use.
  EXPECT_EQ(g->current, nullptr);
  EXPECT_EQ(g->next_bucket, 0);
  st_word k = 0, v = 0;
  ASSERT_EQ(st_gen(g, &k, &v), 1);
  EXPECT_EQ(k, 11);
  EXPECT_EQ(v, -11);
  while (st_gen(g, &k, &v)) {
  }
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

// The string values fit a running total times 997 plus the next character: for "ab", 97 * 997 + 98
// = 96807, which leaves 7 modulo 11. The modulus 96808 is just above that total and shows it
// unreduced.
TEST(StHash, BuiltInHashValues) {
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
  for (int m : {1, 2, 11, 97, INT_MAX}) {
    int s = st_strhash(W(long_text.c_str()), m);
    EXPECT_GE(s, 0);
    EXPECT_LT(s, m);
  }
}

TEST(StHash, BuiltInComparisons) {
  EXPECT_EQ(st_numcmp(5, 5), 0);
  EXPECT_EQ(st_numcmp(7, 5), 2);
  EXPECT_EQ(st_ptrcmp(5, 7), -2);
  // Words that differ only above 32 bits are still different.
  st_word big = static_cast<st_word>(1) << 40;
  EXPECT_NE(st_numcmp(big, 0), 0);
  EXPECT_NE(st_ptrcmp(0, big), 0);
  // The true difference does not fit in a word, so only being non-zero is asked for, not a sign.
  EXPECT_NE(st_numcmp(INTPTR_MIN, INTPTR_MAX), 0);
}

using StDeathTest = ::testing::Test;

// Each death statement runs in a child process, so the table here is untouched and can be freed at
// the end. The anchors ^ and \n$ require the message to be all that was written to stderr.
TEST(StDeathTest, FatalErrorsReportOneLineAndAbort) {
  st_hashtab* t = num_table();
  st_insert(t, 1, 1);
  EXPECT_DEATH(st_foreach(t, [](st_word, st_word, st_word) { return 3; }, 0),
               "^st: bad return code from function passed to st_foreach\n$");
  EXPECT_DEATH(st_foreach(t, [](st_word, st_word, st_word) { return -1; }, 0),
               "^st: bad return code from function passed to st_foreach\n$");
  EXPECT_DEATH(st_gen(nullptr, nullptr, nullptr), "^st: null or zero generator\n$");
  EXPECT_DEATH(st_free_gen(nullptr), "^st: null or zero generator\n$");
  EXPECT_DEATH(errRaise("pkg", 5, "some message"), "^pkg: some message\n$");
  st_free_table(t);
}

// The fatal messages matched above are built from these texts, as the package name, a colon and
// the message, so a change of wording must be made in both tests.
TEST(StConstants, PackageTexts) {
  EXPECT_STREQ(st_pkg_name, "st");
  EXPECT_STREQ(st_no_mem, "out of memory");
  EXPECT_STREQ(st_bad_ret, "bad return code from function passed to st_foreach");
  EXPECT_STREQ(st_bad_gen, "null or zero generator");
}

}  // namespace
