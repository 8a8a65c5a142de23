// Small runtime pieces: the once-only responder, the worker pool, header
// lookup, URLs.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "runtime/call.hpp"
#include "runtime/responder.hpp"
#include "runtime/url.hpp"
#include "runtime/utf8.hpp"
#include "runtime/worker_pool.hpp"

namespace norve {
namespace {

// The first of resolve and reject to run delivers and returns true; each later one returns false,
// and pending turns false.
TEST(Responder, RepliesOnceFirstReplyWins) {
  std::vector<CallReply> seen;
  {
    Responder r([&](CallReply reply) { seen.push_back(std::move(reply)); }, "cmd");
    EXPECT_TRUE(r.pending());
    EXPECT_TRUE(r.resolve(Json("a")));
    EXPECT_FALSE(r.reject("late"));
    EXPECT_FALSE(r.pending());
  }
  ASSERT_EQ(seen.size(), 1u);
  // The reply text is the JSON encoding of the resolved value, quotes included.
  EXPECT_EQ(seen[0].text(), "\"a\"");
}

TEST(Responder, DroppedWithoutReplyAnswersWithAnError) {
  std::vector<CallReply> seen;
  {
    Responder r([&](CallReply reply) { seen.push_back(std::move(reply)); }, "plugin:x|y");
    Responder moved = std::move(r);  // the moved-from copy must not answer
  }
  // Only the responder that was moved into answers when destroyed: one error reply that names the
  // command.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].ok());
  EXPECT_EQ(seen[0].text(), "\"command plugin:x|y ended without a reply\"");
}

TEST(Responder, AbandonedCallIsNeverAnswered) {
  int calls = 0;
  {
    Responder r([&](CallReply) { ++calls; });
    // abandon also stops the error reply the destructor would otherwise send.
    r.abandon();
  }
  EXPECT_EQ(calls, 0);
}

TEST(Responder, ConcurrentRepliesDeliverExactlyOne) {
  std::atomic<int> calls{0};
  Responder r([&](CallReply) { ++calls; });
  std::vector<std::thread> threads;
  // Eight threads race to resolve; the single delivery must hold with no locking in the test.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { r.resolve(Json(1)); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST(WorkerPool, ConcurrentPostersHaveEveryTaskRunOnceBeforeThePoolEnds) {
  constexpr int kPosters = 4, kEach = 100;
  // Counters are indexed by poster * kEach + i, so each of the 400 tasks has its own slot.
  std::vector<std::atomic<int>> runs(kPosters * kEach), follow_ups(kPosters * kEach);
  // Tasks run on pool threads, so inserting into the set of worker ids needs this lock.
  std::mutex mutex;
  std::set<std::thread::id> workers;
  {
    // Two workers serve four posting threads.
    WorkerPool pool(2);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          const int n = p * kEach + i;
          pool.post([&, n] {
            runs[n].fetch_add(1);
            {
              std::lock_guard lock(mutex);
              workers.insert(std::this_thread::get_id());
            }
            // A task may post more work, also while the pool is ending.
            if (n % 10 == 0) pool.post([&, n] { follow_ups[n].fetch_add(1); });
          });
        }
      });
    }
    for (auto& t : posters) t.join();
  }  // the pool finishes everything queued, then joins
  // Every task ran exactly once, and each of the 40 tasks whose n is divisible by 10 got its
  // follow-up once.
  for (int n = 0; n < kPosters * kEach; ++n) {
    EXPECT_EQ(runs[n].load(), 1) << "task " << n;
    EXPECT_EQ(follow_ups[n].load(), n % 10 == 0 ? 1 : 0) << "task " << n;
  }
  // At most two distinct threads ran tasks, none of them the test thread, so post never ran work
  // on the caller.
  EXPECT_LE(workers.size(), 2u);
  EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
}

TEST(Headers, LookupIgnoresCaseAndTakesTheFirst) {
  // Two spellings of one name: the first listed is the one returned.
  Headers h({{"Content-Type", "a"}, {"content-type", "b"}, {"X", "1"}});
  EXPECT_EQ(h.get("CONTENT-TYPE"), "a");
  EXPECT_EQ(h.get("x"), "1");
  // A name that is not present gives an empty result, not an empty string.
  EXPECT_FALSE(h.get("missing"));
}

TEST(Url, ParsesSchemeHostAndEffectivePort) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* origin;
  };
  // Scheme and host come back lower-cased, an explicit port is kept, https gets its default 443,
  // and -1 marks a scheme with no known port; origin leaves out a port equal to the default.
  const Case cases[] = {
      {"https://norve.app/", "https", "norve.app", 443, "https://norve.app"},
      {"HTTP://Example.COM:8080/x?y#z", "http", "example.com", 8080, "http://example.com:8080"},
      {"http://127.0.0.1:80/", "http", "127.0.0.1", 80, "http://127.0.0.1"},
      {"velto://localhost/a", "velto", "localhost", -1, "velto://localhost"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->origin(), c.origin) << c.text;
  }
  // IPv4 and bracketed IPv6 literals are hosts but not domains.
  EXPECT_TRUE(Url::parse("https://norve.app/")->has_domain());
  EXPECT_FALSE(Url::parse("http://127.0.0.1/")->has_domain());
  EXPECT_FALSE(Url::parse("http://[::1]:8/")->has_domain());
}

TEST(Url, RejectsRelativeMalformedAndControlCharacters) {
  for (const char* text : {"", "norve.app", "/path", "https://", "https://norve.app/\nx",
                           "https://norve .app/", "http:///x",
                           // Dot segments leave no host and a path of "//x":
                           // no text can write that back.
                           "velto:/..//x", "https:/..//a.b"}) {
    // Each text, from the empty one to those holding a newline or a space, gives no Url.
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

TEST(PercentDecode, DecodesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_lossy("plugin%3Aapp%7Cname"), "plugin:app|name");
  // The truncated escape "%2" at the end is kept as written.
  EXPECT_EQ(percent_decode_lossy("a%20b%2"), "a b%2");
  // A lone 0xFF byte is not UTF-8 and becomes the replacement character U+FFFD.
  EXPECT_EQ(percent_decode_lossy("%ff"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode_lossy("%C3%A9"), "\xC3\xA9");
}

// Page-supplied names written to the log cannot break the line or forge one.
TEST(LogText, WritesControlCharactersAsEscapesAndKeepsTheRest) {
  // Control bytes, NUL, CR, tab, ESC and DEL among them, become \xNN in lower-case hex; the length
  // forms of std::string keep the embedded NUL that a plain literal would end at.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plugin:app|name", "plugin:app|name"},
      {"greet\nrefused a call of x", "greet\\x0arefused a call of x"},
      {std::string("a\rb\tc\x1b[2Jd\x7f", 11), "a\\x0db\\x09c\\x1b[2Jd\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  // Valid UTF-8 passes unchanged, and invalid bytes are replaced.
  for (const auto& c : cases) EXPECT_EQ(log_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace norve
