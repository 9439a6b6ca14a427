// Keys in the layer's text fields and message boxes: a key held with Ctrl,
// Alt or Super types nothing (Ctrl+A selects the whole text), every
// character of Unicode is a character and never one of the layer's own keys,
// and what is no character is refused.
#include <cstring>

#include "graphics_fixture.h"

using namespace q5gfx;

namespace {

IMouseMod Held(const char* which) {
  IMouseMod m;
  m.S = std::strchr(which, 's') != nullptr;
  m.C = std::strchr(which, 'c') != nullptr;
  m.A = std::strchr(which, 'a') != nullptr;
  m.Super = std::strchr(which, 'w') != nullptr;
  return m;
}

class TextKeys : public GraphicsContextTest {
 protected:
  TextKeys() : GraphicsContextTest(300, 160) {
    g.SetUseDialogPrograms(false);
    gain = static_cast<RecordingControl*>(g.AttachControl(new RecordingControl(IRECT(10, 10, 90, 30), log, "gain", kParamGain)));
    gain->SetPromptDisabled(false);
  }
  // The gain's value field with "0.0" selected, then "-5" typed over it.
  void OpenGainFieldWithMinusFive() {
    gain->PromptUserInput();
    ASSERT_TRUE(g.IsTextEntryShowing());
    for (int ch : std::string("-5")) g.OnKeyDown(ch);
    ASSERT_EQ(g.GetTextEntryText(), "-5");
  }
  // The file prompt drawn in the editor, its name field empty.
  void OpenSavePrompt() {
    std::string file, folder = "/data/presets";
    g.PromptForFile(file, folder, EFileAction::kSave, "qvs",
                    [this](const std::string& f, const std::string&) { chosen = f; }, "Save preset");
    ASSERT_TRUE(g.IsMessageBoxShowing());
  }

  RecordingControl* gain = nullptr;
  std::string chosen = "(none)";
};

}  // namespace

// In a value field a Ctrl, Alt or Super key is not the field's, so the
// host gets it (the view hands back what OnKeyDown refuses); Ctrl+A selects
// everything, so what is typed next replaces it.
TEST_F(TextKeys, HeldModifiersTypeNothingAndCtrlASelectsAll) {
  struct Case {
    const char* held;
    int key;
    bool used;
    const char* text;  // after "-5", the key, then "-6"
  };
  const Case cases[] = {
      {"c", 'a', true, "-6"},    {"cs", 'A', true, "-6"},  {"c", 'z', false, "-5-6"},
      {"c", '6', false, "-5-6"}, {"a", 'a', false, "-5-6"}, {"w", 'a', false, "-5-6"},
      {"ca", 'a', false, "-5-6"}, {"s", 'A', true, "-5A-6"}, {"", 'a', true, "-5a-6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("held \"") + c.held + "\" key " + char(c.key));
    OpenGainFieldWithMinusFive();
    EXPECT_EQ(g.OnKeyDown(c.key, Held(c.held)), c.used);
    for (int ch : std::string("-6")) g.OnKeyDown(ch);
    EXPECT_EQ(g.GetTextEntryText(), c.text);
    g.OnKeyDown(kVK_ESCAPE);
  }
  // -5, Ctrl+A, -6 and Return sets -6 dB.
  OpenGainFieldWithMinusFive();
  g.OnKeyDown('a', Held("c"));
  for (int ch : std::string("-6")) g.OnKeyDown(ch);
  g.OnKeyDown(kVK_RETURN);
  EXPECT_DOUBLE_EQ(dlg.GetParam(kParamGain)->Value(), -6.0);

  // The Save prompt keeps every key while it is open, yet a held modifier
  // puts nothing into the name: the preset lands where the name says.
  OpenSavePrompt();
  for (int ch : std::string("old")) g.OnKeyDown(ch);
  EXPECT_TRUE(g.OnKeyDown('a', Held("c")));
  for (int ch : std::string("Mix")) g.OnKeyDown(ch);
  for (const char* held : {"c", "a", "w"}) EXPECT_TRUE(g.OnKeyDown('/', Held(held))) << held;
  EXPECT_TRUE(g.OnKeyDown('a', Held("a")));
  EXPECT_EQ(g.GetTextEntryText(), "Mix");
  g.OnKeyDown(kVK_RETURN);
  EXPECT_EQ(chosen, "/data/presets/Mix");
}

// Characters past U+FFFF, including those whose numbers the layer's own keys
// once had (Backspace, Return, Escape, the field's text start and undo), are
// typed into a field and answer no box.
TEST_F(TextKeys, CharactersAboveTheBasicPlaneAreCharacters) {
  struct Case {
    int cp;
    const char* utf8;
  };
  const Case cases[] = {
      {0x10001, "\xF0\x90\x80\x81"}, {0x10002, "\xF0\x90\x80\x82"}, {0x10007, "\xF0\x90\x80\x87"},
      {0x10008, "\xF0\x90\x80\x88"}, {0x1000B, "\xF0\x90\x80\x8B"}, {0x20001, "\xF0\xA0\x80\x81"},
      {0x20003, "\xF0\xA0\x80\x83"}, {0x20004, "\xF0\xA0\x80\x84"}, {0x1F600, "\xF0\x9F\x98\x80"},
      {0x1D11E, "\xF0\x9D\x84\x9E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    OpenSavePrompt();
    for (int ch : std::string("ab")) g.OnKeyDown(ch);
    EXPECT_TRUE(g.OnKeyDown(c.cp));
    g.OnKeyDown('c');
    ASSERT_TRUE(g.IsMessageBoxShowing()) << "a character answered the prompt";
    EXPECT_EQ(g.GetTextEntryText(), std::string("ab") + c.utf8 + "c");
    g.Draw();
    g.OnKeyDown(kVK_RETURN);
    EXPECT_EQ(chosen, std::string("/data/presets/ab") + c.utf8 + "c");

    EMsgBoxResult answer = EMsgBoxResult::kNoResult;
    g.ShowMessageBox("Plugin is up to date", "Update", EMsgBoxType::kOKCancel, [&](EMsgBoxResult r) { answer = r; });
    EXPECT_TRUE(g.OnKeyDown(c.cp)) << "the box keeps every key";
    EXPECT_TRUE(g.IsMessageBoxShowing());
    EXPECT_EQ(answer, EMsgBoxResult::kNoResult);
    g.OnKeyDown(kVK_ESCAPE);
    EXPECT_EQ(answer, EMsgBoxResult::kCancel);
  }
}

// What is no character (surrogates, C0 and C1 controls, numbers past
// U+10FFFF that are none of the layer's keys) is refused and left for the
// host, and the text stays as it was.
TEST_F(TextKeys, WhatIsNoCharacterIsRefused) {
  for (int key : {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x1F, 0x7F, 0x85, 0x110000, 0x7FFFFFFF, -1, -0x10001}) {
    SCOPED_TRACE(key);
    OpenGainFieldWithMinusFive();
    EXPECT_FALSE(g.OnKeyDown(key));
    EXPECT_EQ(g.GetTextEntryText(), "-5");
    g.OnKeyDown(kVK_ESCAPE);
  }
}

// The font has none of these characters (Hebrew among them, which layouts
// type): each is drawn as the font's box for what it lacks, with its own
// width, never as nothing.
TEST_F(TextKeys, ACharacterTheFontLacksDrawsAsTheFontsBox) {
  const IText style(13.0f, COLOR_BLACK, "Roboto-Regular", EAlign::Near);
  const IRECT area(10, 40, 110, 60);
  for (const char* s : {"\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "\xF0\xA0\x80\x81", "\xD7\x90"}) {
    IRECT box = area;
    EXPECT_GT(g.MeasureText(style, s, box), 3.0f) << s;
    g.FillRect(COLOR_WHITE, area);
    g.DrawText(style, s, area);
    int ink = 0;
    for (int y = int(area.T); y < int(area.B); ++y)
      for (int x = int(area.L); x < int(area.R); ++x) ink += (g.GetCanvas().At(x, y) & 0xFF) < 224;
    EXPECT_GT(ink, 10) << s;
  }
}
