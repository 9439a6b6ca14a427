// Dialogue gate of the DIAL analyzer: collects the momentary energies of the
// 100 ms blocks that the dialogue detector calls speech, and the 100 ms mono
// block buffer that feeds it.
//
// Threads: Init, AddBlock, DelayShortEnergy, Reset and Free run on the audio
// thread or the host's set-up thread, always under the plug-in mutex. The
// main thread may read the published readout fields (mMeanEnergy, mCount,
// mWrapped, mTotalBlocks, mDialogueBlocks; see published.h) without the
// mutex; it writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "published.h"

// The detector entry points and the memory functions the gate uses for the
// detector block and its energy store. Production code uses
// kDialogueDetectorBinding (the real detector and the system allocator);
// tests substitute their own table.
struct DialogueDetectorBinding
{
  std::size_t (*GetStateSize)(int sampleRate, unsigned maxBlock);
  int (*Init)(void* state, std::size_t size, int sampleRate, unsigned maxBlock);
  int (*Process)(void* state, const float* x, unsigned n);
  void* (*Allocate)(std::size_t bytes);  // nullptr on failure
  void (*Release)(void* block);
};

extern const DialogueDetectorBinding kDialogueDetectorBinding;

// One 100 ms block of the mono downmix, filled sample by sample.
struct SampleWindow
{
  float* mBuffer = nullptr;  // owned, mLength samples (full scale +-1.0)
  double mLengthMs = 0.0;    // block length in ms
  int32_t mLength = 0;       // block length in samples; 0 when unusable
  int32_t mWriteIndex = 0;   // next position to write
  bool mBlockDone = false;   // true right after the push that completed a block

  SampleWindow() = default;
  SampleWindow(const SampleWindow&) = delete;
  SampleWindow& operator=(const SampleWindow&) = delete;
  ~SampleWindow() { Free(); }

  // lengthMs in ms, sampleRate in Hz; the second argument is not used.
  // Returns false (and leaves mLength 0, so Push does nothing) when the
  // length is not positive or the buffer cannot be allocated.
  bool Init(double lengthMs, double unused, double sampleRate);
  // Stores value rounded to float; mBlockDone tells whether it completed a block.
  void Push(double value)
  {
    if (mLength <= 0)
    {
      mBlockDone = false;
      return;
    }
    mBuffer[mWriteIndex] = static_cast<float>(value);
    mBlockDone = ++mWriteIndex >= mLength;
    if (mBlockDone)
      mWriteIndex = 0;
  }
  void Reset();  // zeroes the buffer, write position 0, no block done
  void Free();
};

// Delay line of up to 128 energies: the output is the input of mLength calls
// earlier; with mLength 0 a value passes unchanged.
struct EnergyDelayRing
{
  static constexpr int32_t kCapacity = 128;
  double mBuffer[kCapacity] = {};
  int32_t mLength = 0;
  int32_t mPosition = 0;

  double Pass(double value);
  void Clear();  // zeroes the contents and the position, keeps the length
};

class DialogueGate
{
public:
  // Longest the gate waits for the detector's first decision while it
  // measures the latency; a detector that stays undecided is unusable.
  static constexpr int kMaxPrimingCalls = 128;

  DialogueGate() = default;
  DialogueGate(const DialogueGate&) = delete;
  DialogueGate& operator=(const DialogueGate&) = delete;
  ~DialogueGate() { Free(); }

  // capacity: entries of the energy store (36000 = one hour of blocks);
  // blockSamples: samples per block handed to AddBlock; sampleRate in Hz.
  // Allocates the store and the detector block, measures the detector's
  // latency and sizes the delay rings. Only 32000, 44100 and 48000 Hz have a
  // detector; at other rates, or when anything fails, the gate stays not
  // ready and counts nothing.
  void Init(int capacity, int blockSamples, double sampleRate);

  // block: mBlockSamples mono samples of the current 100 ms; momentaryEnergy:
  // the current 400 ms momentary energy (mean square). Returns true when the
  // (delayed) energy was counted as dialogue.
  bool AddBlock(const float* block, double momentaryEnergy);

  // Short-window energy of as many blocks earlier as the detector's latency.
  double DelayShortEnergy(double energy);

  // Clears the store, the counters and the delay rings' contents and
  // restarts the detector; the latency stays.
  void Reset();

  // Releases the store and the detector block; the gate is not ready after.
  void Free();

  // Readers' test for "the store holds values": it also holds after it has
  // wrapped, when mCount is back at 0.
  bool HasDialogue() const;

  // Test seam: the detector table used from the next Init on (the gate is
  // freed first). The table must outlive the gate.
  void SetDetectorBinding(const DialogueDetectorBinding* binding);

  double mSum = 0.0;                  // sum of the stored energies
  double* mBlockEnergies = nullptr;   // owned store (binding's allocator), mCapacity entries
  int32_t mCapacity = 0;
  Published<int32_t> mCount;          // published: entries since the last wrap; next write slot
  Published<int32_t> mWrapped;        // published: 1 once the store has wrapped
  Published<double> mMeanEnergy;      // published: dialogue-gated loudness as energy
  double mAbsoluteGate = -70.0;       // LUFS
  void* mDetector = nullptr;          // owned detector block (binding's allocator)
  int32_t mBlockSamples = 0;
  double mSampleRate = 0.0;           // Hz
  std::size_t mDetectorSize = 0;      // bytes
  bool mReady = false;
  Published<int32_t> mTotalBlocks;    // published: blocks seen while ready
  Published<int32_t> mDialogueBlocks; // published: blocks counted as dialogue
  int32_t mLatencyBlocks = 0;         // detector latency in blocks
  EnergyDelayRing mEnergyDelay;       // delays the momentary energies
  EnergyDelayRing mShortDelay;        // delays the short-window energies

private:
  void ClearMeasurement();
  void ReleaseDetector();
  bool StartDetector();
  void GiveUp();

  const DialogueDetectorBinding* mBinding = &kDialogueDetectorBinding;
};
