// The module bundles as a host loads them: exported symbols, the factory
// and its two classes, the compatibility document, and an instance created,
// run and released through the module; the manual's pictures in the
// product bundle.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "plugin_factory.h"
#include "vst3host.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Q5_BUNDLES is split at '|', and empty items are skipped, so a doubled or trailing separator adds
// no bundle.
std::vector<std::string> Bundles() {
  std::vector<std::string> out;
  std::stringstream list(Q5_BUNDLES);
  for (std::string item; std::getline(list, item, '|');)
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string BundleName(const testing::TestParamInfo<std::string>& info) {
  // The last path component is cut at its first dot, so "/b/Name.v2.vst3" gives "Name"; with no
  // '/', npos + 1 is 0 and the whole string is kept.
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

class ModuleTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    // Each parameterised test loads its bundle afresh, and a failed load stops the test with the
    // loader's error text.
    module = q5host::Module::Load(GetParam(), error);
    ASSERT_TRUE(module) << error;
  }
  std::unique_ptr<q5host::Module> module;
};

// The identifier the VST2 build had: "VST", the code "OV51" and the name.
constexpr char kOldId[] = "5653544F5635315175656C6D61723500";

}  // namespace

TEST_P(ModuleTest, ExportsExactlyTheThreeEntryPoints) {
  // Only symbols the library defines in its dynamic table are listed; the quotes keep a path with
  // spaces as one argument.
  FILE* pipe = ::popen(("nm -D --defined-only '" + module->Path() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream words(line);
    std::string addr, type, name;
    // The name is the third word of an nm line, and lines with fewer words are skipped.
    if (words >> addr >> type >> name) symbols.insert(name);
  }
  ::pclose(pipe);
  // Comparing as a set ignores order, but any extra or missing export fails.
  EXPECT_EQ(symbols, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST_P(ModuleTest, FactoryClassesAndCompatibilityDocument) {
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->Symbol("GetPluginFactory"));
  // Calling the export directly must return the object the module already holds.
  IPluginFactory* again = getFactory();
  EXPECT_EQ(again, module->Factory());
  // The count after release is 1, so the call added exactly one reference on top of the module's
  // own.
  EXPECT_EQ(again->release(), 1u) << "a second GetPluginFactory must add exactly one reference";

  PFactoryInfo info;
  ASSERT_EQ(module->Factory()->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Orvalen");
  // flags must be kUnicode alone, with no other bit set.
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_NE(info.url[0], 0);
  EXPECT_NE(info.email[0], 0);

  const auto classes = q5host::ListClasses(module->Factory());
  // The order matters: index i is checked against categories[i], with the audio class first.
  ASSERT_EQ(classes.size(), 2u);
  const char* categories[] = {"Audio Module Class", "Plugin Compatibility Class"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(categories[i]);
    const auto& c = classes[i];
    EXPECT_EQ(c.category, categories[i]);
    EXPECT_EQ(c.name, "Quelmar5");
    // 0x7FFFFFFF is the SDK's value for any number of instances.
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(c.classFlags, 2u);
    EXPECT_EQ(c.subCategories, "Fx|Analyzer");
    EXPECT_EQ(c.vendor, "");
    EXPECT_EQ(c.version, "5.3.7");
    EXPECT_EQ(c.sdkVersion, "VST 3.7.11");
    ASSERT_EQ(c.cidText.size(), 32u);
    EXPECT_EQ(c.cidText.substr(16), "4F52564E4F563531");  // "ORVN" "OV51"
  }
  EXPECT_NE(classes[0].cidText.substr(0, 16), classes[1].cidText.substr(0, 16));

  IPluginFactory3* f3 = nullptr;
  // queryInterface adds a reference, which the release after the name check gives back.
  ASSERT_EQ(module->Factory()->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfoW wide;
  ASSERT_EQ(f3->getClassInfoUnicode(0, &wide), kResultOk);
  // The wide name is converted from at most 64 UTF-16 units, the size of the name field.
  EXPECT_EQ(q5host::ToUtf8(wide.name, 64), "Quelmar5");
  f3->release();

  IPluginCompatibility* compat = nullptr;
  ASSERT_EQ(module->Factory()->createInstance(classes[1].cid, IPluginCompatibility::iid,
                                              reinterpret_cast<void**>(&compat)),
            kResultOk);
  q5host::MemoryStream stream;
  ASSERT_EQ(compat->getCompatibilityJSON(&stream), kResultOk);
  // A count of 0 shows the test held the only reference.
  EXPECT_EQ(compat->release(), 0u);
  const std::string text(stream.data.begin(), stream.data.end());
  // The text is compared byte for byte, so the trailing commas and uneven spacing are part of what
  // is expected.
  EXPECT_EQ(text.size(), 96u);
  EXPECT_EQ(text, "[{\"New\": \"" + classes[0].cidText + "\", \"Old\" : [\"" + kOldId + "\", ] , }]");

  // Asking a class for an interface it does not have fails cleanly.
  void* obj = reinterpret_cast<void*>(1);
  // obj starts non-null, so the next check proves a failed createInstance writes nullptr.
  EXPECT_NE(module->Factory()->createInstance(classes[1].cid, IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  TUID unknown = {};
  EXPECT_NE(module->Factory()->createInstance(unknown, IComponent::iid, &obj), kResultOk);
}

TEST_P(ModuleTest, InstanceRunsAndIsReleased) {
  std::string error;
  auto inst = q5host::Instance::Create(module->Factory(), {}, error);
  ASSERT_TRUE(inst) << error;
  const auto params = inst->Parameters();
  ASSERT_FALSE(params.empty());
  EXPECT_EQ(params[0].info.id, 65536u);
  EXPECT_EQ(params[0].title, "Bypass");
  // After Bypass, parameter ids run 0, 1, 2… in list order, so entry i has id i - 1.
  for (size_t i = 1; i < params.size(); ++i) EXPECT_EQ(params[i].info.id, i - 1);

  // Every layout, both sample sizes, block sizes from 1 to 8192. With the
  // default settings the first two channels pass unchanged; every output
  // must at least be finite.
  for (int channels : {1, 2, 4, 5, 6}) {
    for (int size : {kSample32, kSample64}) {
      for (int block : {1, 300, 8192}) {
        SCOPED_TRACE(testing::Message() << channels << " ch, " << (size == kSample64 ? 64 : 32) << " bit, block " << block);
        ASSERT_TRUE(inst->Setup(48000.0, block, size, channels));
        // Each buffer is planar: channel c starts at c * block, so with 5 channels and block 300
        // there are 1500 samples and channel 2 starts at 600.
        const size_t n = static_cast<size_t>(channels) * block;
        std::vector<double> in64(n), out64(n);
        std::vector<float> in32(n), out32(n);
        // in64 takes the float-rounded value from in32, so both sample sizes get identical input
        // and in64 serves as the reference for either.
        for (size_t i = 0; i < n; ++i) in64[i] = in32[i] = static_cast<float>(0.25 * std::sin(0.05 * i));
        std::vector<void*> in(channels), out(channels);
        for (int c = 0; c < channels; ++c) {
          const size_t at = static_cast<size_t>(c) * block;
          // The void* cast on one branch gives both branches of the conditional the same type.
          in[c] = size == kSample64 ? static_cast<void*>(in64.data() + at) : in32.data() + at;
          out[c] = size == kSample64 ? static_cast<void*>(out64.data() + at) : out32.data() + at;
        }
        // Two blocks run on the same input, and the checks read what the second one wrote.
        for (int rep = 0; rep < 2; ++rep) ASSERT_EQ(inst->Process(in.data(), out.data(), block), kResultOk);
        for (size_t i = 0; i < n; ++i) {
          const double v = size == kSample64 ? out64[i] : out32[i];
          ASSERT_TRUE(std::isfinite(v)) << "at " << i;
          // Only the first min(channels, 2) channels are compared with the input; mono at block
          // 300 compares 300 samples, and 5 channels compare 600.
          if (i < static_cast<size_t>(std::min(channels, 2)) * block) {
            ASSERT_NEAR(v, in64[i], 1e-6) << "at " << i;
          }
        }
      }
    }
  }
}

// Each bundle becomes one instantiation, named by BundleName.
INSTANTIATE_TEST_SUITE_P(Bundles, ModuleTest, testing::ValuesIn(Bundles()), BundleName);

TEST(ModuleLoadTest, MissingBundleIsAnError) {
  std::string error;
  EXPECT_FALSE(q5host::Module::Load("/nonexistent/Nothing.vst3", error));
  // The error text only has to contain "cannot load".
  EXPECT_NE(error.find("cannot load"), std::string::npos);
}

// Every picture the bundled manual shows lies beside it in the bundle, named
// by a relative path, with a text for readers who cannot see it.
TEST(ModuleBundleTest, ManualPicturesAreInTheBundle) {
  std::string resources;
  // The product bundle is the one whose path ends in the 13-character bundle name; the size check
  // keeps compare in range, and the last match wins.
  for (const std::string& bundle : Bundles())
    if (bundle.size() >= 13 && bundle.compare(bundle.size() - 13, 13, "Quelmar5.vst3") == 0)
      resources = bundle + "/Contents/Resources/";
  if (resources.empty()) GTEST_SKIP() << "no product bundle";
  std::ifstream in(resources + "Quelmar5 manual.html");
  ASSERT_TRUE(in);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  // The value of attribute name in tag, or nullopt.
  auto attribute = [](const std::string& tag, const std::string& name) -> std::optional<std::string> {
    const std::string opening = name + "=\"";
    size_t at = tag.find(opening);
    while (at != std::string::npos && !std::isspace(static_cast<unsigned char>(tag[at - 1]))) at = tag.find(opening, at + 1);
    if (at == std::string::npos) return std::nullopt;
    // The value runs to the next double quote, so single-quoted or unquoted values give nullopt.
    const size_t from = at + opening.size(), to = tag.find('"', from);
    if (to == std::string::npos) return std::nullopt;
    return tag.substr(from, to - from);
  };
  int pictures = 0;
  for (size_t at = html.find("<img"); at != std::string::npos; at = html.find("<img", at + 1)) {
    const size_t end = html.find('>', at);
    ASSERT_NE(end, std::string::npos);
    const std::string tag = html.substr(at, end + 1 - at);
    // A character other than whitespace after "<img" means another name such as "<image"; a bare
    // "<img>" is skipped too, since tag[4] is '>'.
    if (tag.size() > 4 && !std::isspace(static_cast<unsigned char>(tag[4]))) continue;  // not an img element
    ++pictures;
    const std::optional<std::string> path = attribute(tag, "src");
    ASSERT_TRUE(path) << tag;
    // The path must be relative and stay inside Resources: not empty, no leading '/', no ':' as in
    // a scheme, and no "..".
    EXPECT_TRUE(!path->empty() && (*path)[0] != '/' && path->find(':') == std::string::npos &&
                path->find("..") == std::string::npos)
        << *path;
    EXPECT_TRUE(std::filesystem::is_regular_file(resources + *path)) << *path;
    const std::optional<std::string> alt = attribute(tag, "alt");
    EXPECT_TRUE(alt && !alt->empty()) << tag;
  }
  // Fewer than five pictures suggests the scan missed them.
  EXPECT_GE(pictures, 5);
}
