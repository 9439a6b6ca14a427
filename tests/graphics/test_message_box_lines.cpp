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
