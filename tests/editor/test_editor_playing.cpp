// The open editor of a hosted instance while audio plays through it: what
// the readouts show for real signals, and the pages as a user sees them
// during a programme of music and speech (the manual's pictures).
#include <cstdlib>

#include "basic_controls.h"
#include "dial_programme.h"
#include "hosted_editor.h"

namespace {

class PlayingEditor : public HostedEditor {
 protected:
  void SetUp() override {
    HostedEditor::SetUp();
    ASSERT_TRUE(StartProcessing(48000.0, 512, 2));
    OpenEditor();
  }
  // Chooses a parameter's value as the editor does, its control following.
  void Choose(int idx, double plain) {
    const double normalized = plug->GetParam(idx)->ToNormalized(plain);
    plug->SendParameterValueFromUI(idx, normalized);
    plug->SendParameterValueFromDelegate(idx, normalized, true);
  }
  // Plays `frames` of the signal and lets the idle loop refresh the editor.
  void Play(int64_t frames, const q5plugin::Signal& signal) {
    Stream(frames, signal, {.block = 512, .collect = false});
    plug->OnIdle();
  }
  std::string Text(int idx) const { return static_cast<const ITextControl*>(g->GetControl(idx))->GetStr(); }
};

TEST_F(PlayingEditor, ASteadyToneHasALoudnessRangeOfZero) {
  // -20.05 dBFS on both channels is -20.05 LUFS, in the middle of a 0.1 LU
  // step of the range's histogram.
  struct Case {
    int type;
    const std::array<int, 14>& pairs;
    const char* what;
  };
  const Case cases[] = {{kAnalyzerEBU, plug->mEBUReadouts, "EBU LRA"}, {kAnalyzerDIAL, plug->mDIALReadouts, "DIAL LRAD"}};
  Choose(kDIALWindow, 3000);
  for (const Case& c : cases) {
    Choose(kType, c.type);
    Play(4 * 48000, q5plugin::Sine(997.0, -20.05, 48000.0));
    EXPECT_EQ(Text(c.pairs[12]), "0.0") << c.what;
  }
}

// The three pages 36 s into a programme of music and speech, at 1x, written
// to Q5_SNAPSHOT_DIR (scripts/manual-pictures.sh puts them into the manual).
// Every readout shows a measured value, none its initial text.
TEST_F(PlayingEditor, PagesDuringAProgramme) {
  const char* dir = std::getenv("Q5_SNAPSHOT_DIR");
  if (!dir) GTEST_SKIP() << "Q5_SNAPSHOT_DIR not set";
  using dial_programme::Kind;
  const dial_programme::Programme p = dial_programme::Build(
      {{Kind::kMusic, 8.0, -20.0}, {Kind::kSpeech, 14.0, -24.0}, {Kind::kMusic, 4.0, -21.0}, {Kind::kSpeech, 10.0, -23.0}});
  ASSERT_FALSE(p.samples.empty()) << "espeak-ng or sox failed";
  const q5plugin::Signal programme = [&](int, int64_t i) { return double(p.samples[size_t(i)]); };
  struct Page {
    int type;
    const char* name;
    const int* pairs;
    int n;
  };
  const Page pages[] = {{kAnalyzerRMS, "rms", plug->mRMSReadouts.data(), 6},
                        {kAnalyzerEBU, "ebu", plug->mEBUReadouts.data(), 7},
                        {kAnalyzerDIAL, "dial", plug->mDIALReadouts.data(), 7}};
  for (const Page& page : pages) {
    Choose(kType, page.type);
    Play(int64_t(p.samples.size()), programme);
    for (int i = 0; i < page.n; ++i) {
      const std::string text = Text(page.pairs[2 * i]);
      EXPECT_TRUE(text != "---" && text != "-inf" && text != "-144.0") << page.name << " readout " << i << ": " << text;
    }
    EXPECT_TRUE(g->SaveSnapshot(std::string(dir) + "/page_" + page.name + ".png"));
  }
}

}  // namespace
