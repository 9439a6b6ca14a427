// A message box longer than the editor is tall still shows every line.
#include "graphics_fixture.h"

using namespace q5gfx;

TEST(MessageBox, ShowsEveryLineOfALongText) {
  for (int lines : {5, 17, 20, 26}) {
    std::vector<uint32_t> last[2];
    for (int variant = 0; variant < 2; ++variant) {
      TestDelegate dlg;
      IGraphics g(dlg, 616, 352, 60, 1.0f);
      g.LoadFont("Roboto-Regular", (ResourceDir() + "/Roboto-Regular.ttf").c_str());
      std::string text;
      for (int i = 1; i < lines; ++i) text += "Line " + std::to_string(i) + "\n";
      text += variant ? "MMMMMMMMMMMM" : "............";  // only the last line differs
      g.ShowMessageBox(text.c_str(), "About", EMsgBoxType::kOK);
      g.Draw();
      const Canvas& c = g.GetCanvas();
      for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) last[variant].push_back(c.At(x, y));
    }
    EXPECT_NE(last[0], last[1]) << lines << " lines: the last one is not drawn";
  }
}

// A path longer than the box is wide is one word: it is broken into lines
// that fit, after a '/' where one fits, so the file name at its end shows.
TEST(MessageBox, LongWordsBreakToTheBoxWidthAtASlash) {
  const std::string path =
      "/home/someone/.local/share/Quelmar5/presets-of-the-big-project/second-season/episode-twelve/"
      "final-mix-versions/My-Mix-number-two.qvs";
  const std::string word(150, 'x');
  std::vector<uint32_t> drawn[2];
  for (int variant = 0; variant < 2; ++variant) {
    TestDelegate dlg;
    IGraphics g(dlg, 616, 352, 60, 1.0f);
    g.LoadFont("Roboto-Regular", (ResourceDir() + "/Roboto-Regular.ttf").c_str());
    // Only the file name's last letters differ.
    const std::string shown = variant ? path.substr(0, path.size() - 7) + "ABC.qvs" : path;
    g.ShowMessageBox(("The preset could not be saved:\n" + shown + "\n" + word).c_str(), "Save preset",
                     EMsgBoxType::kOK);
    const std::vector<std::string> lines = g.GetMessageBoxLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "The preset could not be saved:");
    // The box is 420 points wide with 10-point margins.
    IText body = DefaultText();
    body.mSize = 12.0f;
    std::string joined;
    for (const std::string& line : lines) {
      IRECT box;
      EXPECT_LE(g.MeasureText(body, line.c_str(), box), 400.0f) << line;
      joined += line;
    }
    EXPECT_EQ(joined, "The preset could not be saved:" + shown + word);
    size_t pathLines = 0;
    for (size_t i = 1, at = 0; at < shown.size(); at += lines[i].size(), ++i, ++pathLines)
      if (at + lines[i].size() < shown.size()) { EXPECT_EQ(lines[i].back(), '/') << lines[i]; }
    EXPECT_GE(pathLines, 2u);
    EXPECT_EQ(lines.back(), word.substr(word.size() - lines.back().size()));
    g.Draw();
    const Canvas& c = g.GetCanvas();
    for (int y = 0; y < c.H(); ++y)
      for (int x = 0; x < c.W(); ++x) drawn[variant].push_back(c.At(x, y));
  }
  EXPECT_NE(drawn[0], drawn[1]) << "the end of the path is not drawn";
}
