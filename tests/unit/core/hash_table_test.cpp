// hash_table_test.cpp - hash, collation and key order of the name tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/hash_table.h"

namespace {

// Builds a table with the given bucket count, stores each key under itself and returns Keys(), so
// a test sees only the listing order; the table is gone on return.
std::vector<std::string> KeysOf(std::initializer_list<const char*> keys, uint32_t buckets, bool ignore_case = false)
{
    TStringHashTable table(buckets, ignore_case);
    for (const char* k : keys)
        table.SetString(k, k);
    return table.Keys();
}

TEST(HashTableTest, Hash)
{
    // Each byte rotates the sum left by two bits and is xored in: 'a' gives 0x61, then (0x61 << 2)
    // ^ 0x62 = 0x1E6, then (0x1E6 << 2) ^ 0x63 = 0x7FB. With ignore_case the letters fold first,
    // so "ABC" gives the same sum, and the empty text stays at 0.
    EXPECT_EQ(HashKeyText("abc", false), 0x7FBu);
    EXPECT_EQ(HashKeyText("ABC", true), 0x7FBu);
    EXPECT_EQ(HashKeyText("", false), 0u);
    // Rotation, not shift: the high bits come round.
    uint32_t h = 0;
    for (int i = 0; i < 20; ++i)
        h = ((h << 2) | (h >> 30)) ^ 'z';
    EXPECT_EQ(HashKeyText(std::string(20, 'z'), false), h);
    // The trail byte of a double-byte character is not folded.
    EXPECT_NE(HashKeyText("\x83\x41", true), HashKeyText("\x83\x61", true));
    // Folding resumes after the pair, so a trailing Z and z hash alike.
    EXPECT_EQ(HashKeyText("\x83\x41Z", true), HashKeyText("\x83\x41z", true));
}

TEST(HashTableTest, Collation)
{
    struct TCase {
        const char* A;
        const char* B;
        int Sign; // case-sensitive comparison
    };
    // The cases chain one order: $ before underscore, underscore before digits, digits before
    // letters. Letters compare without case first, with lower case ahead only on a tie ("a" < "A",
    // "aB" < "Ab"), so "ab" still follows "Aa". A shorter prefix comes first. Each pair is also
    // checked reversed, so the sign must flip.
    const TCase cases[] = {
        {"_", "0", -1},        {"0", "a", -1},   {"a", "B", -1},   {"B", "c", -1},  {"a", "A", -1},
        {"aB", "Ab", -1},      {"abc", "ABC", -1}, {"ab", "Aa", 1}, {"a", "ab", -1}, {"x_1", "x1", -1},
        {"$", "_", -1},        {"z", "\x82\xa0", -1}, {"abc", "abc", 0}, {"a-b", "a_b", -1},
    };
    // CollateKeys only promises a sign, so results are reduced to -1, 0 or 1.
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (const TCase& c : cases) {
        EXPECT_EQ(sign(CollateKeys(c.A, c.B, false)), c.Sign) << c.A << " " << c.B;
        EXPECT_EQ(sign(CollateKeys(c.B, c.A, false)), -c.Sign) << c.B << " " << c.A;
    }
    // Case-insensitive collation makes ASCII letters equal but, as in the hash, leaves the trail
    // byte of a double-byte pair unfolded.
    EXPECT_EQ(CollateKeys("ABC", "abc", true), 0);
    EXPECT_NE(CollateKeys("\x83\x41", "\x83\x61", true), 0);
}

TEST(HashTableTest, KeyOrderOfTheBuiltInMethods)
{
    // The nine built-in method names under the member bucket count come out by bucket, then
    // collation, not in insertion order; object_test's kBuiltInOrder expects this same list.
    EXPECT_EQ(KeysOf({"hasKey", "hasOwnProperty", "removeKey", "toString", "getKeys", "getProperties", "getMethods",
                      "valueOf", "getEvents"},
                     kMemberBuckets),
              (std::vector<std::string>{"getEvents", "getProperties", "hasOwnProperty", "getKeys", "hasKey",
                                        "valueOf", "removeKey", "toString", "getMethods"}));
}

TEST(HashTableTest, BucketsAreSortedByCollation)
{
    // One bucket: every key lands in it, so the listing is the collation order.
    EXPECT_EQ(KeysOf({"b", "B", "_x", "10", "a", "A", "Ab", "aB"}, 1),
              (std::vector<std::string>{"_x", "10", "a", "A", "aB", "Ab", "b", "B"}));
}

TEST(HashTableTest, ReplaceRemoveAndBuckets)
{
    TStringHashTable table(kMemberBuckets);
    for (const char* k : {"alpha", "beta", "gamma", "delta"})
        table.SetString(k, "1");
    std::vector<std::string> before = table.Keys();
    // Replacing a value keeps its key's place in the listing and leaves the count at 4.
    table.SetString("beta", "2");
    EXPECT_EQ(table.Keys(), before);
    EXPECT_EQ(table.GetString("beta"), "2");
    EXPECT_EQ(table.Count(), 4u);

    // A key's bucket is its hash modulo the bucket count. The test needs gamma alone in its
    // bucket, so removing it frees the bucket, and a second Remove reports false.
    uint32_t bucket = HashKeyText("gamma", false) % kMemberBuckets;
    EXPECT_TRUE(table.BucketInUse(bucket));
    EXPECT_TRUE(table.Remove("gamma"));
    EXPECT_FALSE(table.Remove("gamma"));
    EXPECT_FALSE(table.BucketInUse(bucket));
    EXPECT_EQ(table.Count(), 3u);
    EXPECT_EQ(table.Keys().size(), 3u);

    // A missing key reads as the empty string unless RaiseOnMissing is set, in which case
    // GetString throws EHashTableError instead.
    EXPECT_EQ(table.GetString("missing"), "");
    table.RaiseOnMissing = true;
    try {
        table.GetString("missing");
        ADD_FAILURE();
    } catch (const EHashTableError& e) {
        EXPECT_STREQ(e.what(), "dont has key");
    }
    table.RaiseOnMissing = false;

    // Clear leaves no count and no keys.
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_TRUE(table.Keys().empty());
}

TEST(HashTableTest, CaseInsensitiveTable)
{
    TStringHashTable table(kMemberBuckets, true);
    table.SetString("abc", "1");
    EXPECT_TRUE(table.HasKey("ABC"));
    EXPECT_EQ(table.GetString("aBc"), "1");
    // In a table that ignores case, "ABC" replaces "abc" rather than adding a second key, so the
    // count stays 1.
    table.SetString("ABC", "2");
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.Keys(), std::vector<std::string>{"ABC"}); // the spelling of the last insertion
    EXPECT_EQ(table.GetString("abc"), "2");
    EXPECT_FALSE(TStringHashTable(kMemberBuckets).HasKey("ABC"));
}

TEST(HashTableTest, LongBucketsUseBinarySearch)
{
    // Three buckets for 500 keys put many keys in each bucket.
    TIntegerHashTable table(3);
    for (int i = 0; i < 500; ++i)
        table.SetInteger("key" + std::to_string(i), i);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(table.GetInteger("key" + std::to_string(i)), i);
    EXPECT_FALSE(table.HasKey("key500"));
    const auto& keys = table.Keys();
    ASSERT_EQ(keys.size(), 500u);
    // Keys come bucket by bucket in rising bucket index, and in collation order inside a bucket.
    for (size_t i = 1; i < keys.size(); ++i) {
        uint32_t a = HashKeyText(keys[i - 1], false) % 3, b = HashKeyText(keys[i], false) % 3;
        EXPECT_TRUE(a < b || (a == b && CollateKeys(keys[i - 1], keys[i], false) < 0));
    }
    // The text begins with the first key followed by \r\n; only that first line is checked.
    EXPECT_EQ(table.KeysText().substr(0, keys[0].size() + 2), keys[0] + "\r\n");
}

TEST(HashTableTest, ReleasesValuesThroughTheFreeHandler)
{
    struct TCounted {
        int* Live;
    };
    int live = 0;
    {
        // The free handler runs each time the table lets go of a value: on replacement, on Remove,
        // and when the table is destroyed at the end of the block, which brings live back to 0.
        TObjectHashTable<TCounted> table(kFunctionTableBuckets);
        auto make = [&] {
            ++live;
            return new TCounted{&live};
        };
        table.SetOnFreeItem([](void*, TCounted*& p) {
            --*p->Live;
            delete p;
        });
        table.SetObject("a", make());
        table.SetObject("a", make()); // the first one is released
        table.SetObject("b", make());
        EXPECT_EQ(live, 2);
        table.Remove("b");
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

// Small tables keep their items in one list and spread them into buckets when they grow; neither the order nor
// the answers may show which storage a table has, whatever the order of insertion and removal.
TEST(HashTableTest, StorageChangeKeepsOrderAndAnswers)
{
    std::vector<std::string> names;
    // Since 7 and 40 share no factor, i * 7 % 40 visits 0..39 once each. The 40 names therefore
    // differ even when case is ignored, while the K and k prefixes mix the cases.
    for (int i = 0; i < 40; ++i)
        names.push_back((i % 3 ? "k" : "K") + std::to_string(i * 7 % 40));
    for (bool ignore_case : {false, true}) {
        // The counts sit on both sides of kFlatLimit, so each table size is tried both flat and
        // spread.
        for (size_t count : {size_t{1}, TStringHashTable::kFlatLimit, TStringHashTable::kFlatLimit + 1, size_t{40}}) {
            // The order the language defines: bucket first, then collation inside the bucket.
            std::vector<std::string> expected(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
            std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
                uint32_t ba = HashKeyText(a, ignore_case) % kMemberBuckets;
                uint32_t bb = HashKeyText(b, ignore_case) % kMemberBuckets;
                return ba != bb ? ba < bb : CollateKeys(a, b, ignore_case) < 0;
            });
            // One table is filled in list order and one in reverse; both must list the same
            // expected order.
            TStringHashTable forward(kMemberBuckets, ignore_case), backward(kMemberBuckets, ignore_case);
            for (size_t i = 0; i < count; ++i) {
                forward.SetString(names[i], names[i]);
                backward.SetString(names[count - 1 - i], names[count - 1 - i]);
            }
            SCOPED_TRACE(testing::Message() << count << " keys, ignore case " << ignore_case);
            EXPECT_EQ(forward.IsFlat(), count <= TStringHashTable::kFlatLimit);
            EXPECT_EQ(forward.Keys(), expected);
            EXPECT_EQ(backward.Keys(), expected);

            // A place remembered before the table spreads is checked, not trusted.
            uint32_t bucket = 0, index = 0;
            // The first lookup fills bucket and index with the key's place. Adding ten keys may
            // spread the table, so the second lookup starts from a stale place and must still find
            // the key. A missing key must not be found through that place either.
            ASSERT_NE(forward.FindNear(forward.MakeKey(names[0]), bucket, index), nullptr);
            for (int i = 0; i < 10; ++i)
                forward.SetString("extra" + std::to_string(i), "x");
            std::string* found = forward.FindNear(forward.MakeKey(names[0]), bucket, index);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, names[0]);
            EXPECT_EQ(forward.FindNear(forward.MakeKey("missing"), bucket, index), nullptr);

            // Removing every other key leaves the others in order; clearing empties it.
            std::vector<std::string> left;
            for (size_t i = 0; i < expected.size(); ++i) {
                if (i % 2)
                    EXPECT_TRUE(backward.Remove(expected[i]));
                else
                    left.push_back(expected[i]);
            }
            EXPECT_EQ(backward.Keys(), left);
            for (const std::string& k : left)
                EXPECT_EQ(backward.GetString(k), k);
            // Clear also brings the table back to the flat list.
            backward.Clear();
            EXPECT_TRUE(backward.Keys().empty());
            EXPECT_TRUE(backward.IsFlat());
        }
    }
}

} // namespace
