// Draws the editor's bitmaps at 1x and 2x and copies its fonts:
//   q5_resgen <output folder> [<review folder>]
// The output depends only on this program and the font files, so repeated
// runs give identical files. A contact sheet of every bitmap
// ("contactsheet.png", "contactsheet@2x.png") goes to the review folder
// (default: the output folder) for looking at.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bitmap_list.h"
#include "canvas.h"
#include "font.h"
#include "meter_scale.h"

namespace {

std::shared_ptr<Font> gRegular, gBold, gCondensed;

const IColor kBG(255, 29, 31, 34);
const IColor kPanel(255, 40, 43, 47);
const IColor kPanelEdge(255, 58, 62, 67);
const IColor kWell(255, 16, 17, 19);
const IColor kCaption(255, 150, 150, 138);
const IColor kDialCaption(255, 120, 200, 215);
const IColor kLabel(255, 210, 210, 200);
const IColor kLit(255, 255, 196, 64);
const IColor kDim(255, 120, 122, 126);

// Draws in design points onto a canvas of scale s.
struct Painter {
  Canvas& c;
  float s;
  float oy = 0.0f;  // frame offset in points
  IRECT P(const IRECT& r) const { return IRECT(r.L * s, (r.T + oy) * s, r.R * s, (r.B + oy) * s); }
  void Fill(const IRECT& r, const IColor& col) { c.FillRect(P(r), col); }
  void Round(const IRECT& r, float rad, const IColor& col) { c.FillRoundRect(P(r), rad * s, col); }
  void Frame(const IRECT& r, const IColor& col) { c.DrawRectOutline(P(r), col, std::max(1.0f, s)); }
  // Text of the given ascender-to-descender size inside r.
  void Text(const char* str, const IRECT& r, float size, const IColor& col, EAlign align = EAlign::Center,
            const Font* font = nullptr) {
    const Font* f = font ? font : gBold.get();
    const double w = f->MeasureWidth(str, size);
    double x = r.L;
    if (align == EAlign::Center) x = r.MW() - w / 2;
    if (align == EAlign::Far) x = r.R - w;
    const double top = r.MH() - size / 2.0;
    f->Draw(c, str, x * s, (top + f->AscentRatio() * size + oy) * s, size * s, col, 1.0f);
  }
};

using DrawFn = std::function<void(Painter&, int frame, const IRECT& r)>;

// A bevelled button face, lit when on.
void Button(Painter& p, const IRECT& r, const char* text, bool on, float size = 10.0f) {
  p.Round(r, 3, on ? IColor(255, 70, 74, 80) : IColor(255, 52, 55, 60));
  p.Round(IRECT(r.L + 1, r.T + 1, r.R - 1, r.B - 1), 2, on ? IColor(255, 60, 64, 70) : IColor(255, 44, 47, 51));
  p.Text(text, r, size, on ? kLit : kLabel);
}

DrawFn ListPicture(const char* const* texts, int n) {
  return [texts, n](Painter& p, int f, const IRECT& r) {
    p.Round(r, 3, IColor(255, 48, 51, 56));
    p.Round(IRECT(r.L + 1, r.T + 1, r.R - 1, r.B - 1), 2, IColor(255, 36, 38, 42));
    // Narrow pictures take a smaller text so it keeps clear of the arrow.
    p.Text(f < n ? texts[f] : "", IRECT(r.L + 1, r.T, r.R - 8, r.B), r.W() < 40 ? 9 : 10, kLabel);
    // a small arrow: this opens a list
    for (int k = 0; k < 2; ++k) p.Fill(IRECT(r.R - 7 + k, r.MH() - 1 + k, r.R - 3 - k, r.MH() + k), kCaption);
  };
}

void Meter(Painter& p, const IRECT& r, bool dial) {
  for (int y = 0; y < kMeterHeight; y += 3) {
    const double db = kMeterMaxDb - (y + 1.5) / kMeterPointsPerDb;
    IColor col;
    if (dial) col = db > 0 ? IColor(255, 255, 90, 60) : db > -10 ? IColor(255, 120, 230, 255) : IColor(255, 20, 160, 220);
    else col = db > 0 ? IColor(255, 235, 50, 40) : db > -10 ? IColor(255, 240, 200, 40) : IColor(255, 60, 200, 80);
    p.Fill(IRECT(r.L + 1, r.T + y, r.R - 1, r.T + y + 2), col);
  }
}

void ScaleLabel(Painter& p, const IRECT& r, const char* head) {
  p.Text(head, IRECT(r.L, r.T, r.R, r.T + 12), 8, kCaption);
  static const int marks[] = {12, 6, 0, -6, -12, -18, -24, -30, -40, -50, -60};
  // The scale picture starts 19 points above the meters' top.
  const float top = r.T + 19.0f;
  for (int db : marks) {
    const float y = top + float(MeterOffsetForDb(db));
    p.Fill(IRECT(r.L, y - 0.5f, r.L + 3, y + 0.5f), kCaption);
    char t[8];
    std::snprintf(t, sizeof t, db > 0 ? "+%d" : "%d", db);
    // The numbers' thin strokes never cover a whole pixel at 1x: in the
    // caption grey they stand out only about 3.5:1 from the background, in
    // the label grey at least 4.5:1.
    p.Text(t, IRECT(r.L + 3, y - 5, r.R, y + 5), 8, kLabel, EAlign::Center, gRegular.get());
  }
}

// The update symbol: a circular arrow (an open ring with an arrow head),
// grey while no update is known; white on a green disc when one is
// available. The frame is as tall as the top row's buttons and the symbol
// is drawn in the square in its middle, so it sits centred in that row.
void UpdateIcon(Painter& p, const IRECT& frame, bool available) {
  const IRECT r(frame.L, frame.MH() - frame.W() / 2, frame.R, frame.MH() + frame.W() / 2);
  if (available) p.Round(r, r.W() / 2, IColor(255, 40, 170, 70));
  const IColor col = available ? COLOR_WHITE : IColor(255, 150, 152, 156);
  const double radius = r.W() * 0.3, half = r.W() * 0.08, tip = r.W() * 0.32, wide = r.W() * 0.26;
  // The arrow head reaches `wide` above the ring's middle line and the ring
  // `half` below it: lowering the ring by half the difference centres the
  // drawn symbol in the square.
  const double cx = r.MW(), cy = r.MH() + (wide - half) / 2 + p.oy;
  const double pi = 3.14159265358979;
  const IRECT px = p.P(r);
  for (int y = int(px.T); y < int(px.B); ++y)
    for (int x = int(px.L); x < int(px.R); ++x) {
      // Pixel centre in points, angle clockwise from 12 o'clock.
      const double u = (x + 0.5) / p.s - cx, v = (y + 0.5) / p.s - cy;
      const double d = std::sqrt(u * u + v * v);
      double a = std::atan2(u, -v);
      if (a < 0) a += 2 * pi;
      double cover = 0.0;
      if (a > 0.55 && a < 2 * pi - 0.15) cover = std::clamp(half + 0.5 / p.s - std::fabs(d - radius), 0.0, 1.0 / p.s) * p.s;
      // Arrow head at the ring's start (12 o'clock), pointing clockwise.
      const double hx = u, hy = v + radius;  // relative to the ring's top
      if (hx >= -0.2 && hx <= tip && std::fabs(hy) <= wide * (1.0 - hx / tip)) cover = 1.0;
      if (cover > 0) p.c.FillRect(IRECT(float(x), float(y), float(x + 1), float(y + 1)), col, float(cover));
    }
}

struct Box {
  float l, t, r, b;
  const char* caption;
};

// One page background: top bar, captions of the second row, readout boxes
// with their captions, the meter wells.
void Background(Painter& p, const IRECT& all, int page, bool leqm) {
  p.Fill(all, kBG);
  p.Fill(IRECT(0, 0, 616, 38), IColor(255, 22, 23, 26));
  p.Fill(IRECT(0, 38, 616, 39), kPanelEdge);
  // The well is centred on the preset name's text area (239..397).
  p.Round(IRECT(229, 7, 407, 31), 3, kWell);
  p.Text("Quelmar5", IRECT(40, 7, 200, 31), 16, IColor(255, 200, 200, 190), EAlign::Near);
  const IColor cap = page == 2 ? kDialCaption : kCaption;
  struct Caption {
    float l, r;
    const char* text;
  };
  std::vector<Caption> row = {{13, 49, "TYPE"},       {53, 89, "SYNC"},      {93, 129, "AUTO"},
                              {133, 181, "CHANNELS"}, {185, 265, "GAIN"},    {269, 349, "REFERENCE"},
                              {357, 393, "OFFSET"}};
  if (page == 0) row.insert(row.end(), {{397, 445, "MODE"}, {449, 529, "WINDOW"}, {533, 609, "FILTER"}});
  if (page == 2) row.push_back({449, 529, "WINDOW"});
  for (const auto& c : row) p.Text(c.text, IRECT(c.l - 4, 53, c.r + 4, 66), 8, cap);
  p.Fill(IRECT(8, 95, 390, 96), kPanelEdge);

  std::vector<Box> boxes;
  if (page == 0) {
    if (leqm) boxes = {{19, 118, 131, 205, "LEQ(M) INTEGRATED"}, {139, 118, 251, 205, "LEQ(M) SHORT"}, {259, 118, 371, 205, "LEQ(M) MAX"}};
    else boxes = {{19, 118, 131, 205, "INTEGRATED"}, {139, 118, 251, 205, "WINDOW"}, {259, 118, 371, 205, "WINDOW MAX"}};
    boxes.insert(boxes.end(), {{19, 226, 131, 313, "PEAK MAX"}, {139, 226, 251, 313, "TRUE PEAK MAX"}, {259, 226, 371, 313, "CREST"}});
  } else if (page == 1) {
    boxes = {{19, 118, 131, 205, "INTEGRATED"}, {139, 118, 251, 205, "SHORT TERM"}, {259, 118, 371, 205, "SHORT TERM MAX"},
             {19, 226, 101, 313, "MOMENTARY"},  {109, 226, 191, 313, "MOM. MAX"},   {199, 226, 281, 313, "TRUE PEAK MAX"},
             {289, 226, 371, 313, "RANGE (LRA)"}};
  } else {
    boxes = {{19, 118, 131, 205, "DIALOGUE INT."}, {139, 118, 251, 205, "SHORT TERM"}, {259, 118, 371, 205, "SHORT TERM MAX"},
             {19, 226, 101, 313, "RANGE (LRA)"},   {109, 226, 191, 313, "DIALOGUE"},   {199, 226, 281, 313, "TRUE PEAK MAX"},
             {289, 226, 371, 313, "RANGE (LRAD)"}};
  }
  for (const auto& box : boxes) {
    // 3 points beyond the readouts' rectangles, so the MATCH buttons on the
    // left and the units on the right sit inside the frame.
    const Box b{box.l - 3, box.t, box.r + 3, box.b, box.caption};
    p.Round(IRECT(b.l, b.t, b.r, b.b), 4, kPanelEdge);
    p.Round(IRECT(b.l + 1, b.t + 1, b.r - 1, b.b - 1), 3, kPanel);
    p.Text(b.caption, IRECT(b.l + 4, b.t + 4, b.r - 4, b.t + 18), 8, cap);
  }
  // Meter wells under the six meters. The panel reaches 2 points past the
  // last peak text, whose right-aligned digits end at 590.
  p.Round(IRECT(400, 90, 592, 348), 4, kPanelEdge);
  p.Round(IRECT(401, 91, 591, 347), 3, kPanel);
  for (int ch = 0; ch < 6; ++ch) {
    const float x0 = 408.0f + 32.0f * ch;
    p.Fill(IRECT(x0, 107, x0 + kMeterWidth, 112 + kMeterHeight), kWell);
  }
}

std::map<std::string, DrawFn> Drawers() {
  std::map<std::string, DrawFn> d;
  for (int i = 0; i < 4; ++i) {
    const char* names[] = {"background0.png", "background1.png", "background2.png", "background3.png"};
    const int page = i == 3 ? 0 : i;
    const bool leqm = i == 3;
    d[names[i]] = [page, leqm](Painter& p, int, const IRECT& r) { Background(p, r, page, leqm); };
  }
  d["meterlabelpk.png"] = [](Painter& p, int, const IRECT& r) { ScaleLabel(p, r, "PK"); };
  d["meterlabeltp.png"] = [](Painter& p, int, const IRECT& r) { ScaleLabel(p, r, "TP"); };
  d["meter0.png"] = [](Painter& p, int, const IRECT& r) { Meter(p, r, false); };
  d["meter1.png"] = [](Painter& p, int, const IRECT& r) { Meter(p, r, true); };
  d["clip.png"] = [](Painter& p, int f, const IRECT& r) {
    p.Fill(r, f ? IColor(255, 255, 40, 30) : IColor(255, 70, 20, 18));
  };
  d["clip1.png"] = [](Painter& p, int f, const IRECT& r) {
    p.Fill(r, f ? IColor(255, 255, 150, 30) : IColor(255, 70, 45, 15));
  };
  d["pluginmenu.png"] = [](Painter& p, int f, const IRECT& r) {
    p.Round(r, 4, f ? IColor(255, 62, 66, 72) : IColor(255, 44, 47, 51));
    for (int k = 0; k < 3; ++k) p.Fill(IRECT(r.L + 6, r.T + 7 + 5 * k, r.R - 6, r.T + 9 + 5 * k), f ? kLit : kLabel);
  };
  auto arrow = [](bool next) {
    return [next](Painter& p, int f, const IRECT& r) {
      p.Round(r, 4, f ? IColor(255, 62, 66, 72) : IColor(255, 44, 47, 51));
      for (int k = 0; k < 6; ++k) {
        const float x = next ? r.L + 9 + k : r.R - 9 - k - 1;
        p.Fill(IRECT(x, r.MH() - 6 + k, x + 1, r.MH() + 6 - k), f ? kLit : kLabel);
      }
    };
  };
  d["button_previous.png"] = arrow(false);
  d["button_next.png"] = arrow(true);
  d["iconupdateavailable.png"] = [](Painter& p, int f, const IRECT& r) { UpdateIcon(p, r, f == 1); };
  d["button_resize.png"] = [](Painter& p, int f, const IRECT& r) {
    const IColor col = f ? kLit : kDim;
    for (int k = 0; k < 3; ++k) {
      const float off = 4.0f + 4.0f * k;
      for (int i = 0; i <= int(off); ++i) p.Fill(IRECT(r.R - off + i - 1, r.B - i - 1, r.R - off + i, r.B - i), col);
    }
  };
  d["pluginmode.png"] = ListPicture(kTypeTexts, 3);
  d["offon.png"] = [](Painter& p, int f, const IRECT& r) { Button(p, r, kOffOnTexts[f], f == 1); };
  d["reset.png"] = [](Painter& p, int f, const IRECT& r) { Button(p, r, "RESET", f == 1); };
  d["match.png"] = [](Painter& p, int f, const IRECT& r) { Button(p, r, "MATCH", f == 1, 8); };
  d["value.png"] = [](Painter& p, int, const IRECT& r) {
    p.Round(r, 3, IColor(255, 48, 51, 56));
    p.Round(IRECT(r.L + 1, r.T + 1, r.R - 1, r.B - 1), 2, kWell);
  };
  d["rmschmode.png"] = ListPicture(kRMSChannelTexts, 5);
  d["ebuchmode.png"] = ListPicture(kLoudnessChannelTexts, 5);
  d["dialchmode.png"] = ListPicture(kLoudnessChannelTexts, 5);
  d["rmsmode.png"] = ListPicture(kRMSModeTexts, 3);
  d["rmsfilter.png"] = ListPicture(kRMSFilterTexts, 7);
  return d;
}

std::string ScaledName(const std::string& name, int scale) {
  return scale == 1 ? name : name.substr(0, name.size() - 4) + "@2x.png";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> [<review folder>]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path review = argc == 3 ? argv[2] : argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  std::filesystem::create_directories(review, ec);
  gRegular = Font::FromFile(kEditorFonts[1].source);
  gBold = Font::FromFile(kEditorFonts[2].source);
  gCondensed = Font::FromFile(kEditorFonts[3].source);
  if (!gRegular || !gBold || !gCondensed) {
    std::fprintf(stderr, "resgen: font files missing (install the DejaVu fonts)\n");
    return 1;
  }
  for (const auto& f : kEditorFonts) {
    std::filesystem::copy_file(f.source, out / f.fileName, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "resgen: cannot copy %s: %s\n", f.source, ec.message().c_str());
      return 1;
    }
  }
  const auto drawers = Drawers();
  for (int scale = 1; scale <= 2; ++scale) {
    // Contact sheet: every bitmap with all frames, in list order, wrapped.
    Canvas sheet(1300 * scale, 1000 * scale);
    sheet.Clear(IColor(255, 90, 90, 90));
    float sx = 4, sy = 4, rowH = 0;
    for (const auto& spec : kEditorBitmaps) {
      const float fw = float(spec.frameW), fh = float(spec.frameH);
      Canvas c(int(fw * scale), int(fh * spec.frames * scale));
      Painter p{c, float(scale)};
      for (int f = 0; f < spec.frames; ++f) {
        p.oy = fh * f;
        drawers.at(spec.name)(p, f, IRECT(0, 0, fw, fh));
      }
      const std::string file = (out / ScaledName(spec.name, scale)).string();
      if (!c.WritePNG(file)) {
        std::fprintf(stderr, "resgen: cannot write %s\n", file.c_str());
        return 1;
      }
      const float h = fh * spec.frames;
      if (sx + fw > 1296) sx = 4, sy += rowH + 6, rowH = 0;
      BitmapData data{c.W(), c.H(), scale, std::vector<uint8_t>(c.Pixels(), c.Pixels() + size_t(c.W()) * c.H() * 4)};
      sheet.Blit(data, 0, 0, float(c.W()), float(c.H()), IRECT(sx * scale, sy * scale, (sx + fw) * scale, (sy + h) * scale));
      sx += fw + 6;
      rowH = std::max(rowH, h);
    }
    sheet.WritePNG((review / ScaledName("contactsheet.png", scale)).string());
  }
  return 0;
}
