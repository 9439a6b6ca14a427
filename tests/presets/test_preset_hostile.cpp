// Hostile preset files and payloads: each is refused or read safely, and
// none changes anything it should not.
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "preset_test_plug.h"
#include "preset_xml_check.h"
#include "state_chunk.h"

namespace {

// Builds depth opening tags followed by as many closing tags, so Nested(2) is "<a><a></a></a>", 7
// characters per level; Nested(100000) is therefore 700000 characters.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// A single Type parameter set to 2, used as the body of most hostile documents and of the valid
// one.
const std::string kType2 = "<Param name=\"Type\" val=\"2\" />\n";

// One hostile input: make creates it inside the given folder and returns the path to load, and
// accepted is what all three reads below must return.
struct Hostile {
  const char* what;
  std::function<std::string(const std::string& dir)> make;  // returns the path
  bool accepted;  // read as a document (with safe values), else refused
};

// Every case writes to the same h.qvs, which the loop removes after each case.
std::string File(const std::string& dir, const std::string& text) {
  WriteText(dir + "/h.qvs", text);
  return dir + "/h.qvs";
}

TEST(HostilePresets, AreRefusedOrReadSafely) {
  TempHome home;
  // The valid document is captured by value in the huge-file case (2 << 20 = 2097152 trailing
  // spaces) and the truncated-file case.
  const std::string valid = SmallDocument(kType2);
  const std::vector<Hostile> cases = {
      {"deep nesting", [](const std::string& d) { return File(d, Nested(100000)); }, false},
      {"deep nesting inside the preset",
       [](const std::string& d) { return File(d, SmallDocument(kType2 + Nested(50000))); }, false},
      {"nesting hidden behind a reference-looking text",
       [](const std::string& d) { return File(d, SmallDocument("<x>&#x</x></x></x>x;" + Nested(5000) + "</x>")); }, false},
      {"a huge file", [valid](const std::string& d) { return File(d, valid + std::string(2 << 20, ' ')); }, false},
      {"val=nan", [](const std::string& d) { return File(d, SmallDocument("<Param name=\"RMS Gain\" val=\"nan\" />\n")); }, true},
      {"val=1e308", [](const std::string& d) { return File(d, SmallDocument("<Param name=\"RMS Gain\" val=\"1e308\" />\n")); }, true},
      {"empty vendor", [](const std::string& d) { return File(d, SmallDocument(kType2, "")); }, false},
      {"another vendor", [](const std::string& d) { return File(d, SmallDocument(kType2, "Orvalen Ltd")); }, false},
      {"another plug-in", [](const std::string& d) { return File(d, SmallDocument(kType2, "Orvalen", "Quelmar6")); }, false},
      {"a truncated file", [valid](const std::string& d) { return File(d, valid.substr(0, valid.size() / 2)); }, false},
      {"a FIFO",
       [](const std::string& d) {
         // A FIFO is not a regular file, so the state-payload step below skips this case.
         mkfifo((d + "/f.qvs").c_str(), 0600);
         return d + "/f.qvs";
       },
       false},
      {"a directory with the preset extension",
       [](const std::string& d) {
         // Also skipped by the regular-file check below; the std::remove at the end of the loop
         // removes the empty directory.
         mkdir((d + "/dir.qvs").c_str(), 0700);
         return d + "/dir.qvs";
       },
       false},
      {"a missing file", [](const std::string& d) { return d + "/missing.qvs"; }, false},
      {"another encoding",
       [](const std::string& d) {
         // substr(22) drops the generated document's first 22 characters, so the declaration
         // prepended here comes first in the file.
         return File(d, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>" +
                            SmallDocument(kType2, "Orvalen", "Quelmar5").substr(22));
       },
       false},
      {"Latin-1 bytes without a declaration",
       [](const std::string& d) { return File(d, SmallDocument(kType2, "Orvalen", "Quelmar5\xE9")); }, false},
      {"UTF-16", [](const std::string& d) { return File(d, std::string("\xFF\xFE<\0?\0x\0", 8)); }, false},
      {"an embedded NUL", [valid](const std::string& d) { return File(d, valid + std::string(1, '\0') + "<x>"); }, false},
      {"a document type", [](const std::string& d) { return File(d, "<!DOCTYPE x [<!ENTITY a \"b\">]>" + SmallDocument(kType2)); }, false},
      {"an empty file", [](const std::string& d) { return File(d, ""); }, false},
      {"too many attributes",
       [](const std::string& d) {
         std::string attrs;
         // 20000 empty attributes, a0 through a19999, on one Param element.
         for (int i = 0; i < 20000; ++i) attrs += " a" + std::to_string(i) + "=\"\"";
         return File(d, SmallDocument("<Param name=\"Type\" val=\"2\"" + attrs + " />\n"));
       },
       false},
  };
  // Each case starts from a fresh plug with non-default values, so an unchanged Values() shows
  // that a refused load wrote nothing.
  for (const Hostile& c : cases) {
    PresetTestPlug p;
    p.SetNonDefaults();
    const std::vector<double> before = p.Values();
    const std::string path = c.make(home.Dir());
    // The two loads differ only in their last two flags, and both must give the same verdict.
    EXPECT_EQ(p.LoadPresetFile(path.c_str(), nullptr, false, true, false), c.accepted) << c.what;
    EXPECT_EQ(p.LoadPresetFile(path.c_str(), nullptr, false, false, true), c.accepted) << c.what;
    // Every slot starts at the sentinel 5.0, so a refused read must leave all of them at 5.0.
    std::vector<double> array(kNumParams, 5.0);
    EXPECT_EQ(p.ReadPresetFileValues(path.c_str(), array.data(), nullptr, false), c.accepted) << c.what;
    if (c.accepted) {
      // Not a number reads as 0; too large clamps: always a finite value in range.
      const double gain = p.GetParam(kRMSGain)->Value();
      // Only the nan and 1e308 cases reach here, and each must produce one of these two values.
      EXPECT_TRUE(gain == 0.0 || gain == 60.0) << c.what;
      EXPECT_TRUE(std::isfinite(array[kRMSGain])) << c.what;
    } else {
      EXPECT_EQ(p.Values(), before) << c.what;
      // A refused load may not queue any change notification either.
      EXPECT_TRUE(p.mChanges.empty()) << c.what;
      EXPECT_EQ(array, std::vector<double>(kNumParams, 5.0)) << c.what;
    }
    // The same text as a state payload fares the same.
    std::string text;
    // A missing file fails stat, and a FIFO or directory fails S_ISREG, so only regular files are
    // replayed as state.
    if (struct stat st {}; stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      text = ReadText(path);
      IByteChunk chunk;
      // The offset returned here is passed to FinishStateRecord after the payload, which frames
      // the record around it.
      const int start = BeginStateRecord(chunk);
      PutStatePayload(chunk, text);
      FinishStateRecord(chunk, start);
      PresetTestPlug q;
      // A payload ends at its first zero byte: what precedes it is whole.
      const bool stateAccepted = c.accepted || std::string(c.what) == "an embedded NUL";
      // The flag starts as the opposite of the expected result, so a read that never sets it fails
      // the check.
      bool applied = !stateAccepted;
      q.ReadStateChunk(chunk, 0, false, nullptr, &applied);
      EXPECT_EQ(applied, stateAccepted) << c.what;
    }
    std::remove(path.c_str());
  }
}

// The text check alone: what it lets through and what it stops.
TEST(PresetXmlCheck, AcceptsPlainDocumentsOnly) {
  struct Case {
    std::string text;
    EXmlCheck expected;
  };
  // The depth and size cases sit just at and just past the limits, so each limit's boundary is
  // pinned from both sides.
  const Case cases[] = {
      {"<a/>", EXmlCheck::kOk},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<a x='1' y=\"&amp;&#65;&#x41;\">t<![CDATA[<<]]><!-- c --></a>\n",
       EXmlCheck::kOk},
      {"<a>caf\xC3\xA9 &lt; &gt; 1 > 0</a>", EXmlCheck::kOk},
      {Nested(kMaxPresetXmlDepth), EXmlCheck::kOk},
      {Nested(kMaxPresetXmlDepth + 1), EXmlCheck::kTooDeep},
      {"", EXmlCheck::kEmpty},
      {std::string(kMaxPresetXmlBytes + 1, ' '), EXmlCheck::kTooLarge},
      {"<a>\xC3</a>", EXmlCheck::kNotUtf8},
      {"<a>\xED\xA0\x80</a>", EXmlCheck::kNotUtf8},
      {"<a>\x01</a>", EXmlCheck::kNotUtf8},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", EXmlCheck::kOtherEncoding},
      {"<a></b>", EXmlCheck::kMalformed},
      {"<a>", EXmlCheck::kMalformed},
      {"<a/><b/>", EXmlCheck::kMalformed},
      {"text<a/>", EXmlCheck::kMalformed},
      {"<a x=1/>", EXmlCheck::kMalformed},
      {"<a x=\"<\"/>", EXmlCheck::kMalformed},
      {"<a>&#x;</a>", EXmlCheck::kMalformed},
      {"<a>&#x41</a>", EXmlCheck::kMalformed},
      {"<a>& b</a>", EXmlCheck::kMalformed},
      {"<a x=\"1\"y=\"2\"/>", EXmlCheck::kMalformed},
      {"<a><?pi x?></a>", EXmlCheck::kMalformed},
      {"<?xml version=\">\"?><a/>", EXmlCheck::kMalformed},
      {"<a><!-- open</a>", EXmlCheck::kMalformed},
      {"<![CDATA[x]]><a/>", EXmlCheck::kMalformed},
  };
  // The text is passed with its size, so bytes such as \x01 are checked, and the failure message
  // shows at most 80 characters of it.
  for (const Case& c : cases)
    EXPECT_EQ(CheckPresetXmlText(c.text.data(), c.text.size()), c.expected) << c.text.substr(0, 80);
}

}  // namespace
