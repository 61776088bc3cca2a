// Where the X11 desktop's scale comes from: GDK_SCALE, else the X server's
// Xft.dpi, as GTK and Qt desktops publish them.
#include "platform/display_x11.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
  const char* name;
  const char* gdkScale;   // null: not set
  const char* resources;  // as `xrdb -query` prints them; null: none at all
  double expected;
};

class X11ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(X11ScaleTest, GdkScaleElseXftDpiElseOne) {
  const ScaleCase& c = GetParam();
  EXPECT_DOUBLE_EQ(platform::X11DesktopScale(c.gdkScale, c.resources), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, X11ScaleTest,
    ::testing::Values(
        ScaleCase{"NothingSet", nullptr, nullptr, 1},
        ScaleCase{"NoXftDpi", nullptr, "Xcursor.size:\t24\nXft.antialias:\t1\n", 1},
        ScaleCase{"Dpi96", nullptr, "Xft.dpi:\t96\n", 1},
        ScaleCase{"Dpi144", nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        ScaleCase{"Dpi192", nullptr, "Xcursor.size:\t48\nXft.dpi:\t192\n", 2},
        ScaleCase{"Dpi120NoLineEnd", nullptr, "Xft.dpi: 120", 1.25},
        ScaleCase{"FractionalDpi", nullptr, "Xft.dpi:\t168.0\n", 1.75},
        // Only the resource itself, at the start of a line.
        ScaleCase{"OtherDpis", nullptr, "Gnome.Xft.dpi:\t192\nXft.dpiX:\t192\nxft.dpi:\t192\n", 1},
        ScaleCase{"DpiNotANumber", nullptr, "Xft.dpi:\tlarge\n", 1},
        ScaleCase{"DpiZero", nullptr, "Xft.dpi:\t0\n", 1},
        ScaleCase{"GdkScaleWins", "3", "Xft.dpi:\t192\n", 3},
        ScaleCase{"GdkScaleAlone", "2", nullptr, 2},
        ScaleCase{"GdkScaleOne", "1", "Xft.dpi:\t192\n", 1},
        // A GDK_SCALE that cannot be a scale leaves it to Xft.dpi.
        ScaleCase{"GdkScaleEmpty", "", "Xft.dpi:\t144\n", 1.5},
        ScaleCase{"GdkScaleZero", "0", "Xft.dpi:\t192\n", 2},
        ScaleCase{"GdkScaleWord", "big", "Xft.dpi:\t192\n", 2},
        ScaleCase{"GdkScaleNegative", "-2", nullptr, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
