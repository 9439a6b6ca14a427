#include "dialogue_gate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dialogue_detector.h"
#include "loudness_math.h"

namespace {

void* SystemAllocate(std::size_t bytes) { return std::malloc(bytes); }
void SystemRelease(void* block) { std::free(block); }

bool IsDetectorRate(int rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

}  // namespace

const DialogueDetectorBinding kDialogueDetectorBinding = {
  &DialogueDetector::GetStateSize, &DialogueDetector::Init, &DialogueDetector::Process, SystemAllocate,
  SystemRelease};

// ---------------------------------------------------------------------------

bool SampleWindow::Init(double lengthMs, double, double sampleRate)
{
  Free();
  mLengthMs = lengthMs;
  mWriteIndex = 0;
  mBlockDone = false;
  const double length = lengthMs * 0.001 * sampleRate;
  // A rate the host could never run at must not size a buffer.
  if (!(length >= 1.0 && length <= 1.0e8))
    return false;
  float* buffer = new (std::nothrow) float[static_cast<std::size_t>(length)]();
  if (!buffer)
    return false;
  mBuffer = buffer;
  mLength = static_cast<int32_t>(length);
  return true;
}

void SampleWindow::Reset()
{
  if (mBuffer)
    std::memset(mBuffer, 0, sizeof(float) * static_cast<std::size_t>(mLength));
  mWriteIndex = 0;
  mBlockDone = false;
}

void SampleWindow::Free()
{
  delete[] mBuffer;
  mBuffer = nullptr;
  mLength = 0;
  mWriteIndex = 0;
  mBlockDone = false;
}

// ---------------------------------------------------------------------------

double EnergyDelayRing::Pass(double value)
{
  if (mLength <= 0)
    return value;
  const double out = mBuffer[mPosition];
  mBuffer[mPosition] = value;
  if (++mPosition >= mLength)
    mPosition = 0;
  return out;
}

void EnergyDelayRing::Clear()
{
  std::memset(mBuffer, 0, sizeof(mBuffer));
  mPosition = 0;
}

// ---------------------------------------------------------------------------

void DialogueGate::ClearMeasurement()
{
  // The store keeps its contents: a slot is read only once the store has
  // wrapped, after every slot has been written again.
  mSum = 0.0;
  mMeanEnergy = 0.0;
  mCount = 0;
  mWrapped = 0;
  mTotalBlocks = 0;
  mDialogueBlocks = 0;
}

void DialogueGate::ReleaseDetector()
{
  if (mDetector)
    mBinding->Release(mDetector);
  mDetector = nullptr;
  mDetectorSize = 0;
}

void DialogueGate::Free()
{
  mReady = false;
  ReleaseDetector();
  if (mBlockEnergies)
    mBinding->Release(mBlockEnergies);
  mBlockEnergies = nullptr;
  mCapacity = 0;
  ClearMeasurement();
}

// A gate that cannot judge keeps nothing: no store, no detector, no latency.
void DialogueGate::GiveUp()
{
  Free();
  mLatencyBlocks = 0;
  mEnergyDelay.mLength = 0;
  mShortDelay.mLength = 0;
}

bool DialogueGate::StartDetector()
{
  const int rate = static_cast<int>(mSampleRate);
  return mBinding->Init(mDetector, mDetectorSize, rate, static_cast<unsigned>(mBlockSamples)) >= 0;
}

void DialogueGate::Init(int capacity, int blockSamples, double sampleRate)
{
  Free();
  mSampleRate = sampleRate;
  mLatencyBlocks = 0;
  mEnergyDelay.mLength = 0;
  mShortDelay.mLength = 0;
  // Energies left in the rings by an earlier life of this gate belong to
  // audio this measurement never saw.
  mEnergyDelay.Clear();
  mShortDelay.Clear();

  // The cast is only defined for rates an int can hold; anything else is
  // unsupported anyway.
  if (!(sampleRate >= 1.0 && sampleRate < 1.0e9) || !IsDetectorRate(static_cast<int>(sampleRate)))
    return;
  const int rate = static_cast<int>(sampleRate);
  // Blocks are 100 ms; anything beyond a second is a caller's mistake, and
  // the bound keeps the latency arithmetic below within range.
  if (capacity <= 0 || blockSamples <= 0 || blockSamples > rate)
    return;

  mAbsoluteGate = -70.0;
  mBlockSamples = blockSamples;
  mBlockEnergies = static_cast<double*>(mBinding->Allocate(sizeof(double) * static_cast<std::size_t>(capacity)));
  if (!mBlockEnergies)
    return GiveUp();
  mCapacity = capacity;
  std::memset(mBlockEnergies, 0, sizeof(double) * static_cast<std::size_t>(capacity));

  mDetectorSize = mBinding->GetStateSize(rate, static_cast<unsigned>(blockSamples));
  mDetector = mDetectorSize > 0 ? mBinding->Allocate(mDetectorSize) : nullptr;
  if (!mDetector || !StartDetector())
    return GiveUp();

  // The detector's latency: zero blocks until its first decision.
  std::unique_ptr<float[]> zeros(new (std::nothrow) float[static_cast<std::size_t>(blockSamples)]());
  if (!zeros)
    return GiveUp();
  int calls = 0;
  bool decided = false;
  while (!decided && calls < kMaxPrimingCalls)
  {
    ++calls;
    decided = mBinding->Process(mDetector, zeros.get(), static_cast<unsigned>(blockSamples)) != -1;
  }
  if (!decided)
    return GiveUp();
  const unsigned latency = (static_cast<unsigned>(calls) * static_cast<unsigned>(blockSamples)) /
                           (static_cast<unsigned>(rate) / 10u);
  constexpr unsigned kRingCapacity = EnergyDelayRing::kCapacity;
  mLatencyBlocks = static_cast<int32_t>(latency < kRingCapacity ? latency : kRingCapacity);
  mEnergyDelay.mLength = mLatencyBlocks;
  mShortDelay.mLength = mLatencyBlocks;

  // The priming must leave no trace in the measurement.
  if (!StartDetector())
    return GiveUp();
  ClearMeasurement();
  mReady = true;
}

bool DialogueGate::AddBlock(const float* block, double momentaryEnergy)
{
  if (!mReady)
    return false;

  // A non-finite energy (from non-finite input) would poison the running
  // sum for good; it counts as silence.
  double e = mEnergyDelay.Pass(momentaryEnergy);
  if (!std::isfinite(e))
    e = 0.0;
  int decision = 0;
  if (LoudnessFromEnergy(e) >= mAbsoluteGate)
    decision = mBinding->Process(mDetector, block, static_cast<unsigned>(mBlockSamples));

  const bool dialogue = decision == 1;
  if (dialogue)
  {
    ++mDialogueBlocks;
    const int32_t slot = mCount;
    if (mWrapped)
      mSum -= mBlockEnergies[slot];
    if (mSum < 0.0)
      mSum = 0.0;
    mSum += e;
    mBlockEnergies[slot] = e;
    mCount = slot + 1;
  }
  ++mTotalBlocks;

  const int32_t n = mWrapped ? mCapacity : mCount.Load();
  if (n != 0)
    mMeanEnergy = mSum / n;
  if (mCount.Load() >= mCapacity)
  {
    mCount = 0;
    mWrapped = 1;
  }
  return dialogue;
}

double DialogueGate::DelayShortEnergy(double energy) { return mShortDelay.Pass(energy); }

void DialogueGate::Reset()
{
  // Energies still travelling through the rings were measured before the
  // reset and must not be paired with decisions made after it.
  mEnergyDelay.Clear();
  mShortDelay.Clear();
  if (!mReady || !mDetector)
    return;
  ClearMeasurement();
  if (!StartDetector())
    GiveUp();
}

bool DialogueGate::HasDialogue() const { return mCount > 0 || mWrapped != 0; }

void DialogueGate::SetDetectorBinding(const DialogueDetectorBinding* binding)
{
  Free();  // blocks go back through the table that handed them out
  mBinding = binding;
}
