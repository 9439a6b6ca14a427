/*
 * Runs a dialogue detector inside one block of memory the caller supplies. GetStateSize sizes that
 * block for a sample rate and a largest block. Init lays out a header, each feature module, the
 * resampler and the FIFO inside it. Process then scales input to the 16-bit range, queues it in
 * the FIFO and resamples it chunk by chunk into 1024-sample frames at 16 kHz; each frame updates
 * seven features, and every eighth frame their values go to the stump classifier, whose answer
 * Process returns until the next decision. All state lives in the block, so Init must succeed
 * before Process, and the probe only reads the header.
 */
#include "dialogue_detector.h"
#include "dialogue_detector_probe.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "resampler.h"
#include "sample_fifo.h"
#include "spectral_features.h"
#include "stump_classifier.h"
#include "time_features.h"

namespace {

constexpr unsigned kFrame = 1024;        // samples per analysis frame at 16 kHz
// Four sub-blocks of 256 samples (16 ms at 16 kHz) make up one frame for the features that are fed
// piecewise.
constexpr unsigned kSubBlock = 256;
// A decision every 8 frames: 8 x 1024 = 8192 samples, that is 0.512 s at 16 kHz.
constexpr unsigned kFramesPerDecision = 8;
// The first decision waits until the 2.048 s feature histories are full:
// 32 frames, that is 24 more than a regular decision interval.
constexpr int32_t kStartCounter = -24;

// The block's header: where each region lives, the feature vector and the
// decision state.
struct Header
{
  SpectralSlopeFeature* mSlope;
  EnvelopePeriodicityFeature* mEnvelopePeriodicity;
  EnergyDipFeature* mEnergyDip;
  VariancePeriodicityFeature* mVariancePeriodicity;
  SpectralFluxFeature* mFlux;
  ZeroCrossingRateFeature* mZeroCrossingRate;
  ZeroCrossingSkewFeature* mZeroCrossingSkew;
  SampleFifo* mFifo;
  StumpClassifier* mClassifier;
  Resampler* mResampler;
  float mFeatures[7];  // x0 flux, x1 slope, x2 dips, x3 zc skew, x4 zc rate, x5 var., x6 env.
  float* mChunk;       // inputPerFrame floats at the input rate
  float* mFrame;       // kFrame floats at 16 kHz
  // Starts at kStartCounter and counts frames up to kFramesPerDecision, where it returns to 0.
  int32_t mFrameCounter;
  float* mScaledInput;  // maxBlock floats
  // Last classifier result; it is kUndecided until the first decision, and every Process call in
  // between returns it unchanged.
  int32_t mDecision;
  // Largest piece ProcessPiece is given, the size that mScaledInput was laid out for.
  uint32_t mMaxBlock;
  uint32_t mClassifications;
};

// The only input rates the detector accepts; any other rate makes the layout total 0.
bool SupportedRate(int rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

// Regions start on 16-byte boundaries: pointer-holding records need 8, and
// the float arrays read with 16-byte vectors run a little faster.
constexpr std::size_t kAlign = 16;
// Rounds up to the next multiple of 16, e.g. 17 becomes 32 and 32 stays 32; the mask works only
// because kAlign is a power of two.
constexpr std::size_t Aligned(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

struct Layout
{
  std::size_t slope, classifier, envelope, energyDip, variance, flux, zcRate, zcSkew, resampler,
      scaledInput, chunk, frame, fifo, total;
  unsigned inputPerFrame, fifoCapacity;
};

// Offsets of every region in table order; total 0 when the arguments are
// not supported.
Layout ComputeLayout(int sampleRate, unsigned maxBlock)
{
  Layout l{};
  if (!SupportedRate(sampleRate) || maxBlock == 0 || maxBlock > DialogueDetector::kMaxBlockLimit)
    return l;
  unsigned inputPerFrame = 0;
  const std::size_t resamplerBytes = Resampler::GetStateSize(sampleRate, 16000, kFrame, &inputPerFrame);
  if (resamplerBytes == 0)
    return l;
  l.inputPerFrame = inputPerFrame;
  // Twice the larger of block and frame input, so the FIFO can take a whole piece on top of input
  // left over from the last frame.
  l.fifoCapacity = 2 * (maxBlock > inputPerFrame ? maxBlock : inputPerFrame);
  // The header sits at offset 0; each take returns the current offset and moves past its bytes to
  // the next 16-byte boundary.
  std::size_t at = Aligned(sizeof(Header));
  auto take = [&at](std::size_t bytes) {
    const std::size_t here = at;
    at = Aligned(at + bytes);
    return here;
  };
  l.slope = take(SpectralSlopeFeature::GetStateSize());
  l.classifier = take(StumpClassifier::GetStateSize());
  l.envelope = take(EnvelopePeriodicityFeature::GetStateSize());
  l.energyDip = take(EnergyDipFeature::GetStateSize());
  l.variance = take(VariancePeriodicityFeature::GetStateSize());
  l.flux = take(SpectralFluxFeature::GetStateSize());
  l.zcRate = take(ZeroCrossingRateFeature::GetStateSize());
  l.zcSkew = take(ZeroCrossingSkewFeature::GetStateSize());
  l.resampler = take(resamplerBytes);
  // Four bytes per float sample, here and in the next two regions.
  l.scaledInput = take(4 * std::size_t(maxBlock));
  l.chunk = take(4 * std::size_t(inputPerFrame));
  l.frame = take(4 * std::size_t(kFrame));
  l.fifo = take(SampleFifo::GetSize(l.fifoCapacity));
  // The rounded end of the FIFO region is what GetStateSize reports; Init refuses any block
  // smaller than this.
  l.total = at;
  return l;
}

template <typename T>
T* Region(void* block, std::size_t offset)
{
  // Constructs T in place at the offset; the module's own Init sets its state afterwards.
  return new (static_cast<char*>(block) + offset) T;
}

void AnalyseFrame(Header* h)
{
  const float* f = h->mFrame;
  // The slope feature takes the frame as two 512-sample halves, the flux feature takes it whole,
  // and the rest take 256-sample sub-blocks.
  SpectralSlopeFeature::Process(h->mSlope, f, 512);
  SpectralSlopeFeature::Process(h->mSlope, f + 512, 512);
  for (unsigned q = 0; q < kFrame; q += kSubBlock)
    EnvelopePeriodicityFeature::Process(h->mEnvelopePeriodicity, f + q, kSubBlock);
  for (unsigned q = 0; q < kFrame; q += kSubBlock)
    EnergyDipFeature::Process(h->mEnergyDip, f + q, kSubBlock);
  for (unsigned q = 0; q < kFrame; q += kSubBlock)
    VariancePeriodicityFeature::Process(h->mVariancePeriodicity, f + q, kSubBlock);
  SpectralFluxFeature::Process(h->mFlux, f, kFrame);
  for (unsigned q = 0; q < kFrame; q += kSubBlock)
    ZeroCrossingRateFeature::Process(h->mZeroCrossingRate, f + q, kSubBlock);
  for (unsigned q = 0; q < kFrame; q += kSubBlock)
    ZeroCrossingSkewFeature::Process(h->mZeroCrossingSkew, f + q, kSubBlock);

  // With the counter starting at -24, the first decision comes after 32 frames (2.048 s), and
  // later ones every 8 frames.
  if (++h->mFrameCounter != static_cast<int32_t>(kFramesPerDecision))
    return;
  // Order matters: some Computes advance their module's state.
  h->mFeatures[1] = SpectralSlopeFeature::Compute(h->mSlope);
  h->mFeatures[6] = EnvelopePeriodicityFeature::Compute(h->mEnvelopePeriodicity);
  h->mFeatures[2] = EnergyDipFeature::Compute(h->mEnergyDip);
  h->mFeatures[5] = VariancePeriodicityFeature::Compute(h->mVariancePeriodicity);
  h->mFeatures[0] = SpectralFluxFeature::Compute(h->mFlux);
  h->mFeatures[4] = ZeroCrossingRateFeature::Compute(h->mZeroCrossingRate);
  h->mFeatures[3] = ZeroCrossingSkewFeature::Compute(h->mZeroCrossingSkew);
  h->mDecision = StumpClassifier::Decide(h->mClassifier, h->mFeatures);
  h->mFrameCounter = 0;
  ++h->mClassifications;
}

// Takes n <= maxBlock samples.
void ProcessPiece(Header* h, const float* x, unsigned n)
{
  float* scaled = h->mScaledInput;
  for (unsigned i = 0; i < n; ++i)
    scaled[i] = x[i] * 32768.0f;
  SampleFifo::Write(h->mFifo, scaled, n);

  // Makes one frame per pass while the FIFO holds the input the resampler asks for; leftover
  // samples wait for the next call.
  for (;;) {
    const unsigned need = Resampler::GetInputNeeded(h->mResampler);
    if (SampleFifo::GetFill(h->mFifo) < need)
      break;
    float* chunk = h->mChunk;
    SampleFifo::Read(h->mFifo, chunk, need);
    float peak = 0.0f;
    for (unsigned i = 0; i < need; ++i) {
      const float a = std::fabs(chunk[i]);
      if (a > peak)
        peak = a;
    }
    // Below one 16-bit step everywhere: treat as digital silence.
    if (1.0f > peak)
      std::memset(chunk, 0, 4 * std::size_t(need));
    // Turns need input samples into kFrame samples at 16 kHz in mFrame.
    Resampler::Process(h->mResampler, need, chunk, h->mFrame);
    AnalyseFrame(h);
  }
}

}  // namespace

std::size_t DialogueDetector::GetStateSize(int sampleRate, unsigned int maxBlock)
{
  return ComputeLayout(sampleRate, maxBlock).total;
}

int DialogueDetector::Init(void* state, std::size_t size, int sampleRate, unsigned int maxBlock)
{
  const Layout l = ComputeLayout(sampleRate, maxBlock);
  // Rejects an unsupported rate or block size, a null or too small block, and a block not aligned
  // for the header's pointers.
  if (l.total == 0 || state == nullptr || size < l.total ||
      reinterpret_cast<std::uintptr_t>(state) % alignof(void*) != 0)
    return -1;

  Header* h = new (state) Header;
  h->mSlope = Region<SpectralSlopeFeature>(state, l.slope);
  h->mClassifier = Region<StumpClassifier>(state, l.classifier);
  h->mEnvelopePeriodicity = Region<EnvelopePeriodicityFeature>(state, l.envelope);
  h->mEnergyDip = Region<EnergyDipFeature>(state, l.energyDip);
  h->mVariancePeriodicity = Region<VariancePeriodicityFeature>(state, l.variance);
  h->mFlux = Region<SpectralFluxFeature>(state, l.flux);
  h->mZeroCrossingRate = Region<ZeroCrossingRateFeature>(state, l.zcRate);
  h->mZeroCrossingSkew = Region<ZeroCrossingSkewFeature>(state, l.zcSkew);
  char* base = static_cast<char*>(state);
  h->mScaledInput = reinterpret_cast<float*>(base + l.scaledInput);
  h->mChunk = reinterpret_cast<float*>(base + l.chunk);
  h->mFrame = reinterpret_cast<float*>(base + l.frame);

  SpectralSlopeFeature::Init(h->mSlope);
  EnvelopePeriodicityFeature::Init(h->mEnvelopePeriodicity);
  EnergyDipFeature::Init(h->mEnergyDip);
  VariancePeriodicityFeature::Init(h->mVariancePeriodicity);
  SpectralFluxFeature::Init(h->mFlux);
  ZeroCrossingRateFeature::Init(h->mZeroCrossingRate);
  ZeroCrossingSkewFeature::Init(h->mZeroCrossingSkew);
  StumpClassifier::Init(h->mClassifier);
  // The resampler runs its own checks; if it fails, Init returns -1 with the header only partly
  // set up.
  if (Resampler::Init(base + l.resampler, l.fifo - l.resampler, kFrame, sampleRate, 16000) != 0)
    return -1;
  h->mResampler = static_cast<Resampler*>(static_cast<void*>(base + l.resampler));
  // The FIFO takes the space from its offset to the end of the block.
  h->mFifo = SampleFifo::Init(base + l.fifo, l.total - l.fifo, l.fifoCapacity);

  for (float& v : h->mFeatures)
    v = 0.0f;
  // Negative, so no decision is made before the feature histories fill.
  h->mFrameCounter = kStartCounter;
  h->mDecision = kUndecided;
  h->mMaxBlock = maxBlock;
  h->mClassifications = 0;
  return 0;
}

int DialogueDetector::Process(void* state, const float* x, unsigned int n)
{
  // Null state gives kUndecided; null input returns the last decision without processing anything.
  if (state == nullptr)
    return kUndecided;
  Header* h = static_cast<Header*>(state);
  if (x == nullptr)
    return h->mDecision;
  // Longer input goes in pieces the buffers were sized for; the analysis
  // does not depend on how the input is split.
  while (n > 0) {
    // Example: with maxBlock 512, an n of 1300 goes in as pieces of 512, 512 and 276.
    const unsigned piece = n < h->mMaxBlock ? n : h->mMaxBlock;
    ProcessPiece(h, x, piece);
    x += piece;
    n -= piece;
  }
  return h->mDecision;
}

bool ReadDialogueDetectorProbe(const void* state, DialogueDetectorProbe* probe)
{
  if (state == nullptr || probe == nullptr)
    return false;
  const Header* h = static_cast<const Header*>(state);
  // Copies the current features, frame counter, decision and classification count; the state is
  // only read.
  for (int i = 0; i < 7; ++i)
    probe->features[i] = h->mFeatures[i];
  probe->frameCounter = h->mFrameCounter;
  probe->decision = h->mDecision;
  probe->classifications = h->mClassifications;
  return true;
}
