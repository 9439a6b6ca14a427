// q5host: runs a VST3 bundle headless over a WAV file or a built-in
// demonstration programme and prints the output parameters it writes.
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editor_window.h"
#include "vst3host.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Command-line settings with the defaults listed by Usage. rate, channels and seconds shape only
// the demonstration; a WAV file supplies its own rate and channel count.
struct Args {
  std::string bundle, wav, hostName = "q5host";
  std::vector<std::pair<std::string, std::string>> sets;
  bool list = false, runLoop = false, doublePrecision = false, editor = false;
  double rate = 48000.0, seconds = 20.0;
  int block = 512, channels = 2;
};

// Printed on stderr whenever ParseArgs fails, after which main exits with 2.
void Usage() {
  std::fprintf(stderr,
               "usage: q5host [options] BUNDLE\n"
               "  --list              list classes and parameters, then stop\n"
               "  --wav FILE          process FILE (its rate and channels) instead of the demo\n"
               "  --seconds S         length of the demonstration programme (default 20)\n"
               "  --rate HZ           demo sample rate (default 48000)\n"
               "  --channels N        demo channels: 1, 2, 4, 5 or 6 (default 2)\n"
               "  --block N           block size, 1..65536 (default 512)\n"
               "  --double            process 64-bit samples\n"
               "  --set NAME=TEXT     set a parameter by name from its value text (repeatable)\n"
               "  --host-name NAME    name the host reports (default q5host)\n"
               "  --run-loop          offer a run loop (the idle timer then runs on the host's tick)\n"
               "  --editor            open the editor in a window and play in real time (implies\n"
               "                      --run-loop; needs DISPLAY); closing the window ends the run\n");
}

// One pass over argv. Any argument not starting with '-' becomes the bundle, and a later one
// replaces an earlier one. Numbers go through atof and atoi, so non-numeric text becomes 0; block
// and seconds are range-checked at the end, but rate and channels are not.
bool ParseArgs(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string s = argv[i];
    // Advancing i past the value keeps the loop from reading the value as an option. Returns null
    // when argv runs out.
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "q5host: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    const char* v = nullptr;
    if (s == "--list") a.list = true;
    else if (s == "--run-loop") a.runLoop = true;
    else if (s == "--editor") a.editor = a.runLoop = true;
    else if (s == "--double") a.doublePrecision = true;
    else if (s == "--wav") { if (!(v = next("--wav"))) return false; a.wav = v; }
    else if (s == "--seconds") { if (!(v = next("--seconds"))) return false; a.seconds = std::atof(v); }
    else if (s == "--rate") { if (!(v = next("--rate"))) return false; a.rate = std::atof(v); }
    else if (s == "--channels") { if (!(v = next("--channels"))) return false; a.channels = std::atoi(v); }
    else if (s == "--block") { if (!(v = next("--block"))) return false; a.block = std::atoi(v); }
    else if (s == "--host-name") { if (!(v = next("--host-name"))) return false; a.hostName = v; }
    else if (s == "--set") {
      if (!(v = next("--set"))) return false;
      // Splits at the first '=', so "Gain=a=b" gives the name "Gain" and the text "a=b".
      const char* eq = std::strchr(v, '=');
      if (!eq) {
        std::fprintf(stderr, "q5host: --set wants NAME=TEXT\n");
        return false;
      }
      a.sets.emplace_back(std::string(v, eq), std::string(eq + 1));
    } else if (!s.empty() && s[0] == '-') {
      std::fprintf(stderr, "q5host: unknown option %s\n", s.c_str());
      return false;
    } else {
      a.bundle = s;
    }
  }
  if (a.bundle.empty()) return false;
  if (a.block < 1 || a.block > 65536) {
    std::fprintf(stderr, "q5host: block size must be 1..65536\n");
    return false;
  }
  // Written as !(x > 0) so that a NaN from atof is refused as well.
  if (!(a.seconds > 0.0) || a.seconds > 3600.0) {
    std::fprintf(stderr, "q5host: --seconds must be in (0, 3600]\n");
    return false;
  }
  return true;
}

// Source of interleaved samples: a WAV file or the demonstration programme.
class Source {
 public:
  virtual ~Source() = default;
  virtual int Channels() const = 0;
  virtual double Rate() const = 0;
  // Reads up to n frames into interleaved out; returns frames read.
  virtual int Read(double* out, int n) = 0;
};

class WavSource : public Source {
 public:
  explicit WavSource(SNDFILE* f, const SF_INFO& info) : mFile(f), mInfo(info) {}
  ~WavSource() override { sf_close(mFile); }
  int Channels() const override { return mInfo.channels; }
  double Rate() const override { return mInfo.samplerate; }
  // Counts in frames, each holding one sample per channel; libsndfile converts the samples to
  // double. Fewer than n frames come back near the end of the file, and 0 after it.
  int Read(double* out, int n) override { return static_cast<int>(sf_readf_double(mFile, out, n)); }

 private:
  SNDFILE* mFile;
  SF_INFO mInfo;
};

// Four 5-second sections, repeated: a 1 kHz tone at -20 dBFS, noise at
// about -30 dBFS RMS, a syllable-rate modulated 220 Hz tone, silence.
class DemoSource : public Source {
 public:
  // mTotal truncates seconds * rate; for example, 20 s at 48000 Hz gives 960000 frames.
  DemoSource(double rate, int channels, double seconds)
      : mRate(rate), mChannels(channels), mTotal(static_cast<long>(seconds * rate)) {}
  int Channels() const override { return mChannels; }
  double Rate() const override { return mRate; }
  int Read(double* out, int n) override {
    int frames = 0;
    // The state lives in mRng, whose fixed seed makes the noise repeat from run to run. A standard
    // deviation of 0.0316 is about -30 dBFS.
    std::normal_distribution<double> noise(0.0, 0.0316);
    for (; frames < n && mPos < mTotal; ++frames, ++mPos) {
      const double t = mPos / mRate;
      // A 20-second cycle of 5-second sections; for example, t = 12.3 gives section 2 and t = 17
      // gives section 3, where v stays 0.
      const int section = static_cast<int>(t / 5.0) % 4;
      double v = 0.0;
      // A peak of 0.1·√2 ≈ 0.141 gives an RMS of 0.1, which is -20 dBFS.
      if (section == 0) v = 0.1 * std::sqrt(2.0) * std::sin(2.0 * M_PI * 1000.0 * t);
      else if (section == 1) v = noise(mRng);
      else if (section == 2) v = 0.2 * std::max(0.0, std::sin(2.0 * M_PI * 4.0 * t)) * std::sin(2.0 * M_PI * 220.0 * t);
      // Every channel gets the same value, written frame by frame in interleaved order.
      for (int c = 0; c < mChannels; ++c) out[frames * mChannels + c] = v;
    }
    return frames;
  }

 private:
  double mRate;
  int mChannels;
  long mTotal, mPos = 0;
  std::mt19937 mRng{12345};
};

// Order: source, module, class listing, instance, then either the --list output or Setup, --set,
// the optional editor and the block loop. Returns 1 on any failure and 0 otherwise.
int Run(const Args& args) {
  std::unique_ptr<Source> source;
  if (!args.wav.empty()) {
    SF_INFO info{};
    SNDFILE* f = sf_open(args.wav.c_str(), SFM_READ, &info);
    if (!f) {
      std::fprintf(stderr, "q5host: cannot read %s: %s\n", args.wav.c_str(), sf_strerror(nullptr));
      return 1;
    }
    source = std::make_unique<WavSource>(f, info);
  } else {
    source = std::make_unique<DemoSource>(args.rate, args.channels, args.seconds);
  }

  std::string error;
  auto module = q5host::Module::Load(args.bundle, error);
  if (!module) {
    std::fprintf(stderr, "q5host: %s\n", error.c_str());
    return 1;
  }
  std::printf("module %s\n", module->Path().c_str());
  for (const auto& c : q5host::ListClasses(module->Factory()))
    std::printf("class %s  \"%s\"  %s  %s  %s  %s\n", c.cidText.c_str(), c.name.c_str(), c.category.c_str(),
                c.subCategories.c_str(), c.version.c_str(), c.sdkVersion.c_str());

  q5host::Instance::Options options;
  options.hostName = args.hostName;
  options.offerRunLoop = args.runLoop;
  auto inst = q5host::Instance::Create(module->Factory(), options, error);
  if (!inst) {
    std::fprintf(stderr, "q5host: %s\n", error.c_str());
    return 1;
  }
  const auto params = inst->Parameters();
  std::map<ParamID, std::string> names, units;
  // The comma operator fills both maps in one statement.
  for (const auto& p : params) names[p.info.id] = p.title, units[p.info.id] = p.units;
  if (args.list) {
    for (const auto& p : params)
      std::printf("param %6u  %-28s %-5s steps %-3d default %-10s unit %d%s\n", p.info.id, p.title.c_str(),
                  p.units.c_str(), p.info.stepCount, inst->ValueText(p.info.id, p.info.defaultNormalizedValue).c_str(),
                  p.info.unitId, (p.info.flags & ParameterInfo::kCanAutomate) ? "" : "  (not automatable)");
    return 0;
  }

  const int channels = source->Channels();
  const int sampleSize = args.doublePrecision ? kSample64 : kSample32;
  // The source's rate and channel count are used, so --rate is ignored when a WAV file is given.
  if (!inst->Setup(source->Rate(), args.block, sampleSize, channels)) {
    std::fprintf(stderr, "q5host: the plug-in refused %d channels at %.0f Hz, block %d\n", channels, source->Rate(),
                 args.block);
    return 1;
  }
  for (const auto& [name, text] : args.sets) {
    const q5host::ParamEntry* found = nullptr;
    // When titles repeat, the last match wins.
    for (const auto& p : params)
      if (p.title == name) found = &p;
    ParamValue value = 0.0;
    // Each byte is widened to one TChar, so only ASCII text converts correctly.
    std::vector<TChar> wide(text.begin(), text.end());
    wide.push_back(0);
    if (!found || inst->Controller()->getParamValueByString(found->info.id, wide.data(), value) != kResultOk) {
      std::fprintf(stderr, "q5host: cannot set \"%s\" to \"%s\"\n", name.c_str(), text.c_str());
      return 1;
    }
    // The controller's value and a queued change for the next Process call are both set, so editor
    // and processor agree from the first block.
    inst->Controller()->setParamNormalized(found->info.id, value);
    inst->SetParam(found->info.id, value);
    std::printf("set %s = %s\n", name.c_str(), inst->ValueText(found->info.id, value).c_str());
  }

  // The editor in a window of its own; the programme then plays at its own
  // pace so the meter can be watched.
  std::unique_ptr<q5host::EditorWindow> window;
  if (args.editor) {
    window = q5host::EditorWindow::Open(*inst, error);
    if (!window) {
      std::fprintf(stderr, "q5host: cannot open the editor: %s\n", error.c_str());
      return 1;
    }
  }
  const auto started = std::chrono::steady_clock::now();
  double nextTick = 0.0;

  // Planar layout: channel c starts at c * block in whichever buffer matches the sample size; the
  // buffer of the other size stays unused.
  std::vector<double> interleaved(static_cast<size_t>(args.block) * channels);
  std::vector<float> in32(interleaved.size()), out32(interleaved.size());
  std::vector<double> in64(interleaved.size()), out64(interleaved.size());
  std::vector<void*> inPtrs(channels), outPtrs(channels);
  for (int c = 0; c < channels; ++c) {
    if (sampleSize == kSample64) {
      inPtrs[c] = in64.data() + static_cast<size_t>(c) * args.block;
      outPtrs[c] = out64.data() + static_cast<size_t>(c) * args.block;
    } else {
      inPtrs[c] = in32.data() + static_cast<size_t>(c) * args.block;
      outPtrs[c] = out32.data() + static_cast<size_t>(c) * args.block;
    }
  }

  std::map<ParamID, double> latest;
  // A report is due after each second of source frames.
  long frames = 0, nextReport = static_cast<long>(source->Rate());
  double peakIn = 0.0, peakOut = 0.0;
  // Prints the latest value of every output parameter seen so far, in id order because latest is a
  // map.
  auto report = [&](double seconds) {
    std::printf("t=%7.2fs", seconds);
    for (const auto& [id, v] : latest)
      std::printf("  %s=%s%s%s", names[id].c_str(), inst->ValueText(id, v).c_str(), units[id].empty() ? "" : " ",
                  units[id].c_str());
    std::printf("\n");
    std::fflush(stdout);
  };
  for (;;) {
    const int n = source->Read(interleaved.data(), args.block);
    if (n <= 0) break;
    // Deinterleaves: sample i of channel c is at i * channels + c; for example, 2 channels, i = 3
    // and c = 1 gives index 7.
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) {
        const double v = interleaved[static_cast<size_t>(i) * channels + c];
        peakIn = std::max(peakIn, std::fabs(v));
        if (sampleSize == kSample64) static_cast<double*>(inPtrs[c])[i] = v;
        else static_cast<float*>(inPtrs[c])[i] = static_cast<float>(v);
      }
    if (window) {
      // Real time: the run loop ticks every 16 ms until this block is due.
      const double due = frames / source->Rate();
      for (;;) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (now >= due) break;
        // Ticks at most once every 16 ms while waiting.
        if (now >= nextTick) {
          inst->runLoop.Tick();
          nextTick = now + 0.016;
        }
        // Sleeps until the earlier of the block's due time and the next tick.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(due, nextTick) - now));
      }
      // IsOpen handles the window's events; once the window is closed, the run ends before this
      // block is processed.
      if (!window->IsOpen()) break;
    }
    if (inst->Process(inPtrs.data(), outPtrs.data(), n) != kResultOk) {
      std::fprintf(stderr, "q5host: process failed\n");
      return 1;
    }
    // Without a window, the run loop ticks once after each block.
    if (args.runLoop && !window) inst->runLoop.Tick();
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        peakOut = std::max(peakOut, std::fabs(sampleSize == kSample64 ? static_cast<double*>(outPtrs[c])[i]
                                                                      : static_cast<float*>(outPtrs[c])[i]));
    // Output changes first, then performEdit values, with later writes taking over. Clearing calls
    // keeps each edit from being counted twice.
    for (const auto& o : inst->LastOutputs()) latest[o.id] = o.value;
    for (const auto& call : inst->handler.calls)
      if (call.kind == 'p') latest[call.id] = call.value;
    inst->handler.calls.clear();
    frames += n;
    // With block 512 at 48000 Hz, the first report comes at 48128 frames, printed as t=1.00s;
    // nextReport then steps by whole seconds.
    if (frames >= nextReport) {
      report(frames / source->Rate());
      nextReport += static_cast<long>(source->Rate());
    }
  }
  std::printf("processed %ld frames, %d channels, %.0f Hz, block %d, %d-bit\n", frames, channels, source->Rate(),
              args.block, sampleSize == kSample64 ? 64 : 32);
  std::printf("peak in %.6f, peak out %.6f\n", peakIn, peakOut);
  // The final line repeats the report at the end time.
  if (latest.empty()) std::printf("no output parameters were written\n");
  else report(frames / source->Rate());
  return 0;
}

}  // namespace

// Exits with 2 on bad arguments; otherwise returns Run's code.
int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    Usage();
    return 2;
  }
  return Run(args);
}
