// The generated bitmaps and copied fonts: every picture the editor loads,
// at both densities with its frames, its list texts matching the parameter
// table, a few goldens, the meter scale drawn from the refresh's scale and
// legible over the page, and the update icon centred in the top row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "bitmap_list.h"
#include "canvas.h"
#include "font.h"
#include "meter_scale.h"
#include "params.h"

namespace {

const std::string kDir = Q5_TEST_RESOURCE_DIR;

std::string At2x(const std::string& name) { return name.substr(0, name.size() - 4) + "@2x.png"; }

std::shared_ptr<BitmapData> Load(const std::string& name, int scale) {
  return LoadImageFile(kDir + "/" + (scale == 1 ? name : At2x(name)), scale);
}

// Relative luminance of an sRGB colour and the contrast ratio of two.
double Luminance(double r, double g, double b) {
  auto lin = [](double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double Contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

TEST(Resources, EveryBitmapExistsAtBothScalesWithItsFrames) {
  for (const auto& spec : kEditorBitmaps) {
    for (int scale : {1, 2}) {
      const std::string file = kDir + "/" + (scale == 1 ? std::string(spec.name) : At2x(spec.name));
      auto bmp = LoadImageFile(file, scale);
      ASSERT_TRUE(bmp) << file;
      EXPECT_EQ(bmp->w, spec.frameW * scale) << file;
      EXPECT_EQ(bmp->h, spec.frameH * spec.frames * scale) << file;
    }
  }
  for (const auto& f : kEditorFonts) EXPECT_TRUE(Font::FromFile(kDir + "/" + f.fileName)) << f.fileName;
}

TEST(Resources, BitmapsFitTheirPlacesInTheEditor) {
  auto size = [](const char* name) {
    for (const auto& s : kEditorBitmaps)
      if (std::string(s.name) == name) return std::pair{s.frameW, s.frameH};
    return std::pair{0, 0};
  };
  // Meters are exactly kMeterHeight tall, start at y 112 and end above the
  // peak texts at 333; the scale labels fit between x 592 and the edge.
  EXPECT_EQ(size("meter0.png"), (std::pair{kMeterWidth, kMeterHeight}));
  EXPECT_LE(112 + kMeterHeight, 333);
  EXPECT_LE(592 + size("meterlabelpk.png").first, 616);
  EXPECT_LE(107 + size("clip.png").second, 112);
  // The right-most value box and list stay inside the editor; the second
  // row's neighbours do not overlap.
  EXPECT_LE(533 + size("rmsfilter.png").first, 616);
  EXPECT_LE(185 + size("value.png").first, 269);
  EXPECT_LE(13 + size("pluginmode.png").first, 53);
  EXPECT_LE(133 + size("rmschmode.png").first, 185);
  EXPECT_LE(397 + size("rmsmode.png").first, 449);
  EXPECT_LE(601 + size("iconupdateavailable.png").first, 616);
  EXPECT_LE(423 + size("button_previous.png").first, 451);
  EXPECT_LE(328 + size("reset.png").second, 352);
}

TEST(Resources, ListPicturesShowTheParameterTexts) {
  struct Case {
    EParams param;
    const char* const* texts;
    int n;
  };
  const Case cases[] = {{kType, kTypeTexts, 3},
                        {kRMSChannelConfig, kRMSChannelTexts, 5},
                        {kEBUChannelConfig, kLoudnessChannelTexts, 5},
                        {kDIALChannelConfig, kLoudnessChannelTexts, 5},
                        {kRMSMode, kRMSModeTexts, 3},
                        {kRMSWFilterMode, kRMSFilterTexts, 7},
                        {kDAWSync, kOffOnTexts, 2}};
  for (const auto& c : cases) {
    const ParamSpec& spec = kParamSpecs[c.param];
    ASSERT_EQ(spec.numTexts, c.n) << spec.name;
    for (int i = 0; i < c.n; ++i) EXPECT_STREQ(spec.texts[i], c.texts[i]) << spec.name << " " << i;
  }
}

TEST(Resources, SheetsMatchTheirGoldens) {
  const std::string golden = std::string(Q5_SOURCE_TREE) + "/tests/editor/golden/";
  for (const char* name : {"offon.png", "meter0.png", "rmsfilter@2x.png", "background1.png", "meterlabeltp.png"}) {
    auto want = LoadImageFile(golden + name, 1);
    auto got = LoadImageFile(kDir + "/" + name, 1);
    ASSERT_TRUE(want && got) << name;
    const ImageDiff d = CompareImages(want->rgba.data(), want->w, want->h, got->rgba.data(), got->w, got->h);
    EXPECT_LT(d.mean, 0.5) << name;
    EXPECT_LT(d.max, 96) << name;
  }
}

// Each number of both meter scales, as drawn over each page background at
// x 592, y 93, reaches a contrast of 4.5:1 to the background beneath it.
TEST(Resources, MeterScaleNumbersStandOutFromTheBackground) {
  for (int scale : {1, 2}) {
    for (const char* label : {"meterlabelpk.png", "meterlabeltp.png"}) {
      auto lab = Load(label, scale);
      ASSERT_TRUE(lab) << label;
      for (const char* background : {"background0.png", "background1.png", "background2.png", "background3.png"}) {
        auto bg = Load(background, scale);
        ASSERT_TRUE(bg) << background;
        // The numbers lie right of the ticks (3 points) and below the head
        // (12 points); rows of ink separated by empty rows are one number.
        std::vector<double> best;  // strongest contrast per number
        bool inNumber = false;
        for (int y = 12 * scale; y < lab->h; ++y) {
          bool ink = false;
          for (int x = 3 * scale; x < lab->w; ++x) {
            const uint8_t* p = &lab->rgba[(size_t(y) * lab->w + x) * 4];
            if (p[3] == 0) continue;
            if (!ink && !inNumber) best.push_back(0.0);
            ink = true;
            const uint8_t* q = &bg->rgba[(size_t(93 * scale + y) * bg->w + size_t(592 * scale + x)) * 4];
            const double a = p[3] / 255.0;
            auto over = [&](int ch) { return p[ch] * a + q[ch] * (1.0 - a); };
            const double c = Contrast(Luminance(over(0), over(1), over(2)), Luminance(q[0], q[1], q[2]));
            best.back() = std::max(best.back(), c);
          }
          inNumber = ink;
        }
        ASSERT_EQ(best.size(), 11u) << label << " at " << scale << "x";
        for (size_t i = 0; i < best.size(); ++i)
          EXPECT_GE(best[i], 4.5) << label << " number " << i << " on " << background << " at " << scale << "x";
      }
    }
  }
}

// The update icon (at y 7) is drawn centred in the top row, whose buttons
// (the plug-in menu at y 7) are as tall as their frames: within half a
// pixel, in both frames.
TEST(Resources, UpdateIconIsCentredInTheTopRow) {
  for (int scale : {1, 2}) {
    auto icon = Load("iconupdateavailable.png", scale);
    auto menu = Load("pluginmenu.png", scale);
    ASSERT_TRUE(icon && menu);
    const double menuFrameH = menu->h / 2.0 / scale;  // points; two frames
    const double rowMiddle = 7.0 + menuFrameH / 2.0;
    const int frameH = icon->h / 2;
    for (int frame = 0; frame < 2; ++frame) {
      int top = -1, bottom = -1;
      for (int y = 0; y < frameH; ++y)
        for (int x = 0; x < icon->w; ++x)
          if (icon->rgba[(size_t(frame * frameH + y) * icon->w + x) * 4 + 3] > 0) {
            if (top < 0) top = y;
            bottom = y + 1;
          }
      ASSERT_GE(top, 0) << "frame " << frame << " at " << scale << "x";
      const double middle = 7.0 + (top + bottom) / 2.0 / scale;
      EXPECT_NEAR(middle, rowMiddle, 0.5 / scale) << "frame " << frame << " at " << scale << "x";
    }
  }
}

TEST(Resources, MeterScaleTicksSitAtTheMetersLevels) {
  for (int scale : {1, 2}) {
    auto label = LoadImageFile(kDir + "/" + (scale == 1 ? std::string("meterlabelpk.png") : At2x("meterlabelpk.png")), scale);
    auto meter = LoadImageFile(kDir + "/" + (scale == 1 ? std::string("meter0.png") : At2x("meter0.png")), scale);
    ASSERT_TRUE(label && meter);
    auto alpha = [&](const BitmapData& b, int x, double yPts) {
      const int y = int(yPts * scale);
      return b.rgba[(size_t(y) * b.w + size_t(x * scale)) * 4 + 3];
    };
    // The label starts 19 points above the meter (y 93 against 112).
    for (double db : {12.0, 0.0, -18.0, -60.0}) {
      const double y = 19.0 + MeterOffsetForDb(db);
      EXPECT_GT(alpha(*label, 1, y), 0) << db << " dB at scale " << scale;
      EXPECT_EQ(alpha(*label, 1, y - 2.0), 0) << db << " dB at scale " << scale;
    }
    // The meter's colour changes at 0 dB and at -10 dB: one segment each side.
    const auto rgb = [&](double db) {
      const int y = int(MeterOffsetForDb(db) * scale);
      const uint8_t* p = &meter->rgba[(size_t(y) * meter->w + size_t(4 * scale)) * 4];
      return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_NE(rgb(1.0), rgb(-1.5));
    EXPECT_NE(rgb(-8.0), rgb(-12.0));
  }
}

}  // namespace
