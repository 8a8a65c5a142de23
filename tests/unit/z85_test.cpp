/*
 * Checks a Z85 codec in which each 4-byte big-endian group becomes 5 characters from an
 * 85-character alphabet. Encoding throws when the input length is not a multiple of four. Decoding
 * returns a falsy result on bad length, a foreign character or a group above 2^32-1. Invoke keys
 * are 16 bytes drawn from a RandomSource and encoded to 20 characters. Two fake sources drive
 * them: one hands out counting bytes and one is a seeded pseudo-random generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>

#include "runtime/invoke_key.hpp"
#include "runtime/z85.hpp"

namespace norve {
namespace {

// A character's position in this string is its digit value, so '0' is 0 and '#' is 84.
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, EncodesAndDecodesTheReferenceVector) {
  const Bytes hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), hello);
}

TEST(Z85, GroupsAreBigEndianBase85) {
  // 0x01020304 = 16909060 = 0*85^4 + 27*85^3 + 56*85^2 + 30*85 + 10.
  EXPECT_EQ(z85_encode(Bytes{1, 2, 3, 4}), "0rJua");
  // An all-zero group encodes as "00000".
  EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "00000%nSc0");
  EXPECT_EQ(z85_encode(Bytes{}), "");
}

TEST(Z85, RoundTripsEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  std::string text = z85_encode(all);
  // 256 bytes make 64 groups of five characters, 320 in all.
  ASSERT_EQ(text.size(), 320u);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return kAlphabet.find(c) != std::string_view::npos; }));
  EXPECT_EQ(z85_decode(text), all);

  // A reversed input catches errors that depend on byte position.
  Bytes reversed(all.rbegin(), all.rend());
  EXPECT_EQ(z85_decode(z85_encode(reversed)), reversed);
}

TEST(Z85, EncodeRefusesLengthsThatAreNotMultiplesOfFour) {
  for (std::size_t n : {1u, 2u, 3u, 5u, 7u}) {
    Bytes data(n, 0x41);
    EXPECT_THROW(z85_encode(data), std::invalid_argument) << n;
  }
}

TEST(Z85, DecodeRefusesMalformedText) {
  // Empty text decodes to empty bytes rather than failing.
  EXPECT_EQ(z85_decode(""), Bytes{});
  EXPECT_FALSE(z85_decode("Hell"));       // not a multiple of 5
  EXPECT_FALSE(z85_decode("HelloWorl"));  // not a multiple of 5
  EXPECT_FALSE(z85_decode("Hel o"));      // space is not in the alphabet
  EXPECT_FALSE(z85_decode("Hel\"o"));     // nor is a double quote
  // An explicit length keeps the embedded NUL as the fourth character.
  EXPECT_FALSE(z85_decode(std::string("Hel\0o", 5)));
  EXPECT_FALSE(z85_decode("%nSc1"));  // 2^32, one past the largest group
  // Five copies of the last digit give 85^5-1, well above 2^32-1.
  EXPECT_FALSE(z85_decode("#####"));
  EXPECT_EQ(z85_decode("%nSc0"), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// Hands out the given bytes, then counts on from the last one.
class ScriptedRandom : public platform::RandomSource {
 public:
  explicit ScriptedRandom(std::uint8_t start) : next_(start) {}
  void fill(std::span<std::uint8_t> out) override {
    requested += out.size();
    // next_ is a uint8_t, so the count wraps to 0 after 255.
    for (auto& b : out) b = next_++;
  }
  std::size_t requested = 0;

 private:
  std::uint8_t next_;
};

TEST(InvokeKey, IsSixteenRandomBytesInZ85) {
  ScriptedRandom random(0);
  std::string key = make_invoke_key(random);
  EXPECT_EQ(random.requested, 16u);
  ASSERT_EQ(key.size(), 20u);
  Bytes expected(16);
  for (int i = 0; i < 16; ++i) expected[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(z85_decode(key), expected);

  // The next draw continues the source, so the key changes with it.
  std::string second = make_invoke_key(random);
  EXPECT_NE(second, key);
  // The first key consumed bytes 0 through 15, so the second key begins at 16.
  EXPECT_EQ(z85_decode(second)->front(), 16);
}

// Pseudo-random bytes, enough to reach every character of the alphabet.
class SeededRandom : public platform::RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override {
    // Only the low 8 bits of each engine output are kept.
    for (auto& b : out) b = static_cast<std::uint8_t>(engine_());
  }

 private:
  std::mt19937 engine_{42};
};

TEST(InvokeKey, KeysUseOnlyTheAlphabetAndDiffer) {
  SeededRandom random;
  std::set<std::string> keys;
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    std::string key = make_invoke_key(random);
    ASSERT_EQ(key.size(), 20u);
    for (char c : key) {
      ASSERT_NE(kAlphabet.find(c), std::string_view::npos) << key;
      seen.insert(c);
    }
    keys.insert(key);
  }
  // 200 keys of 20 characters give 4000 characters, enough to expect that every alphabet character
  // appears and that no key repeats.
  EXPECT_EQ(keys.size(), 200u);
  EXPECT_EQ(seen.size(), kAlphabet.size());
}

TEST(InvokeKey, EqualsComparesWholeKeys) {
  const std::string key = "HelloWorldHelloWorld";
  struct Case {
    std::string other;
    bool equal;
  };
  const Case cases[] = {
      {key, true},
      {"HelloWorldHelloWorlD", false},  // last byte
      {"helloWorldHelloWorld", false},  // first byte
      {"HelloWorldHelloWorl", false},   // prefix
      {key + "d", false},               // longer
      {"", false},
  };
  for (const auto& c : cases) {
    // Both argument orders are checked, so prefixes, longer keys and the empty key all fail either
    // way round.
    EXPECT_EQ(invoke_key_equals(key, c.other), c.equal) << c.other;
    EXPECT_EQ(invoke_key_equals(c.other, key), c.equal) << c.other;
  }
  EXPECT_TRUE(invoke_key_equals("", ""));
}

}  // namespace
}  // namespace norve
