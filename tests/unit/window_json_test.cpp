// The number, position, size and monitor texts of the window family, and
// the point and window rules that pick a monitor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "commands/json_number.hpp"
#include "commands/window.hpp"
#include "runtime/json.hpp"

namespace norve {
namespace {

using platform::Monitor;
using platform::PhysicalRect;

// Integral values keep a trailing ".0" and -0.0 keeps its sign. Per these cases, plain decimals
// run up to 1e15 and down to 1e-5, and exponent form starts at 1e16 and at 1e-6. NaN and both
// infinities become null.
TEST(JsonNumber, WritesTheShortestFloatText) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.0, "-2.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100.0"},
      {1920.25, "1920.25"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {-1.2345678901234568e17, "-1.2345678901234568e17"},
      {0.0001, "0.0001"},
      {1e-5, "0.00001"},
      {2.5e-5, "0.000025"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {kInf, "null"},
      {-kInf, "null"},
  };
  // SCOPED_TRACE tags any failure with the expected text, so a failing case is named in the
  // output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_number(c.value), c.text);
  }
}

TEST(JsonNumber, ReadsBackExactlyAndAlwaysLooksLikeAFloat) {
  std::vector<double> values = {3.141592653589793, -1e-300, 123456.789, 2.0 / 3, 1e21, 9.5e-6,
                                4294967296.5,      -0.5};
  // Multiplying by 7.3 from 1e-9 up to below 1e20 sweeps across both exponent thresholds with
  // values that are not round.
  for (double v = 1e-9; v < 1e20; v *= 7.3) values.push_back(v);
  for (double v : values) {
    std::string text = json_number(v);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v);
    // Without a '.' or an 'e', the parse check below would need the text to read back as a float
    // but find an integer.
    EXPECT_NE(text.find_first_of(".e"), std::string::npos);
    EXPECT_TRUE(Json::parse(text).is_number_float());
  }
}

// A null name leaves the name unset. The work area starts equal to the full area, and tests
// override it where the two must differ.
Monitor monitor(const char* name, PhysicalRect area, double scale = 1.0, bool primary = false) {
  Monitor m;
  if (name) m.name = name;
  m.area = area;
  m.work_area = area;
  m.scale_factor = scale;
  m.primary = primary;
  return m;
}

TEST(WindowShapes, WritesPositionsSizesAndMonitorsInTheirKeyOrder) {
  // Coordinates are written as plain integers at the int32 extremes, and widths and heights reach
  // the unsigned 32-bit maximum.
  EXPECT_EQ(position_json({-1280, 2147483647}), R"({"x":-1280,"y":2147483647})");
  EXPECT_EQ(size_json({4294967295u, 0}), R"({"width":4294967295,"height":0})");
  EXPECT_EQ(fractional_position_json({-3.5, 2.0}), R"({"x":-3.5,"y":2.0})");
  // Fractional positions follow the same number rules as json_number, so NaN gives null and 1e16
  // uses exponent form.
  EXPECT_EQ(fractional_position_json({std::nan(""), 1e16}), R"({"x":null,"y":1e16})");

  // Negative coordinates, a non-integral scale and a work area that differs from the area show
  // that each field is written from its own source.
  Monitor m = monitor("DP-1", {{-1920, -40}, {1920, 1200}}, 1.5);
  m.work_area = {{-1920, 0}, {1920, 1160}};
  const std::string text = monitor_json(m);
  EXPECT_EQ(text,
            R"({"name":"DP-1","size":{"width":1920,"height":1200},"position":{"x":-1920,"y":-40},)"
            R"("workArea":{"position":{"x":-1920,"y":0},"size":{"width":1920,"height":1160}},)"
            R"("scaleFactor":1.5})");
  // Parsing the text and reading the keys back relies on the parsed object keeping the text's key
  // order.
  std::vector<std::string> keys;
  const Json object = Json::parse(text);
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"name", "size", "position", "workArea", "scaleFactor"}));

  // An unset name is written as null, and the default scale 1.0 still prints as the float "1.0".
  Monitor unnamed = monitor(nullptr, {{0, 0}, {800, 600}});
  EXPECT_EQ(Json::parse(monitor_json(unnamed))["name"], nullptr);
  EXPECT_EQ(Json::parse(monitor_json(unnamed))["scaleFactor"].dump(), "1.0");
  // Names are escaped, and bytes that are not UTF-8 do not fail the reply.
  Monitor odd = monitor("a\"b\\c\n\xff", {{0, 0}, {1, 1}});
  Json parsed = Json::parse(monitor_json(odd));
  // The quote, backslash and newline come back unchanged after the escape round trip. The invalid
  // trailing byte comes back as the three bytes shown rather than making the parse fail.
  EXPECT_EQ(parsed["name"], "a\"b\\c\n\xef\xbf\xbd");

  // List entries are joined by bare commas with no spaces, and an empty list is "[]".
  EXPECT_EQ(monitors_json({}), "[]");
  EXPECT_EQ(monitors_json({unnamed, m}), "[" + monitor_json(unnamed) + "," + text + "]");
  EXPECT_EQ(optional_monitor_json(nullptr), "null");
}

// Doubles are truncated toward zero and then clamped to int32, so -1.9 gives -1 and -0.5 gives 0.
// The value 2147483648.0 is past the maximum and clamps to kMax, while -2147483648.9 truncates to
// exactly kMin.
TEST(MonitorRules, PointsAreTruncatedTowardZeroAndClamped) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {10.9, 10},
      {-0.5, 0},
      {-1.9, -1},
      {0.0, 0},
      {-0.0, 0},
      {2147483647.9, kMax},
      {2147483648.0, kMax},
      {3e9, kMax},
      {1e300, kMax},
      {-2147483648.9, kMin},
      {-3e9, kMin},
      {-1e300, kMin},
      {-2147483647.5, -2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(pixel_coordinate(c.in), c.out);
  }
}

// Two monitors: the primary at the origin and one to its left, higher up.
class MonitorLayout : public ::testing::Test {
 protected:
  // A covers x 0..1919 and y 0..1079. B covers x -1280..-1 and y -200..823, since -200 + 1024 =
  // 824 is excluded.
  std::vector<Monitor> monitors = {monitor("A", {{0, 0}, {1920, 1080}}),
                                   monitor("B", {{-1280, -200}, {1280, 1024}})};
  std::string name_at(platform::PhysicalPosition p) {
    const Monitor* m = monitor_at(monitors, p);
    // The name is dereferenced, so every fixture monitor must have one.
    return m ? *m->name : "none";
  }
  std::string name_of(PhysicalRect window) {
    const Monitor* m = monitor_of_window(monitors, window);
    return m ? *m->name : "none";
  }
};

// Rectangles are half-open, so the right and bottom edges belong to no monitor: {-1,823} is on B
// but {-1,824} is not. A point at the int32 maximum also matches nothing.
TEST_F(MonitorLayout, APointBelongsOnlyToTheMonitorThatContainsIt) {
  const struct {
    platform::PhysicalPosition point;
    const char* name;
  } cases[] = {
      {{0, 0}, "A"},          {{1919, 1079}, "A"}, {{1920, 0}, "none"},
      {{0, 1080}, "none"},    {{-1, 0}, "B"},      {{-1280, -200}, "B"},
      {{-1281, 0}, "none"},   {{-1, 824}, "none"}, {{-1, 823}, "B"},
      {{5000, 5000}, "none"}, {{0, -1}, "none"},   {{2147483647, 2147483647}, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    EXPECT_EQ(name_at(c.point), c.name);
  }
}

// The largest overlap wins. In the first case the window spans x -1000..100 and y 100..700, so B
// gets 1000*600 = 600000 and A gets 100*600 = 60000. The second case is the mirror image, and in
// the even split each monitor gets 100*100.
TEST_F(MonitorLayout, AWindowBelongsToTheMonitorItCoversMost) {
  // Mostly on B, a little on A.
  EXPECT_EQ(name_of({{-1000, 100}, {1100, 600}}), "B");
  // Mostly on A.
  EXPECT_EQ(name_of({{-100, 100}, {1100, 600}}), "A");
  // An even split goes to the first in enumeration order.
  EXPECT_EQ(name_of({{-100, 0}, {200, 100}}), "A");
  // Off every monitor: the nearest, not the first.
  EXPECT_EQ(name_of({{-3000, -900}, {100, 100}}), "B");
  // Far beyond A's bottom-right corner, A is the nearest.
  EXPECT_EQ(name_of({{4000, 2000}, {100, 100}}), "A");
  // A window without area inside B has no intersection but touches B.
  EXPECT_EQ(name_of({{-500, 0}, {0, 0}}), "B");
  // No monitor at all.
  EXPECT_EQ(monitor_of_window({}, {{0, 0}, {10, 10}}), nullptr);
}

// A marked primary wins even over the monitor at the origin. With none marked, the monitor whose
// area starts at the origin is chosen, and otherwise the result is null.
TEST_F(MonitorLayout, ThePrimaryIsTheMarkedMonitorOrTheOneAtTheOrigin) {
  ASSERT_NE(primary_monitor(monitors), nullptr);
  EXPECT_EQ(*primary_monitor(monitors)->name, "A");
  monitors[1].primary = true;
  EXPECT_EQ(*primary_monitor(monitors)->name, "B");
  std::vector<Monitor> away = {monitor("C", {{100, 100}, {10, 10}})};
  EXPECT_EQ(primary_monitor(away), nullptr);
  EXPECT_EQ(primary_monitor({}), nullptr);
}

}  // namespace
}  // namespace norve
