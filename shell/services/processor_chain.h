#pragma once
// ProcessorChain: an ordered list of processors that run one after another
// over multichannel buffers (see channel_buffers.h); each active processor
// reads the previous active one's output. The chain owns its processors and
// deletes them with itself. No locking: one thread at a time, and even Get
// moves the list's cursor.

#include <cstdint>

// What every processor of a chain implements.
class IChainProcessor {
 public:
  virtual ~IChainProcessor() = default;
  // Reads `frames` samples of each channel of `in`, writes `out`.
  virtual void Process(double** in, double** out, int frames) = 0;
  virtual void SetNumChannels(int channels) {}
  virtual void SetIntParam(int value) {}
  virtual void SetRealParam(double value) {}
  // An inactive processor is skipped by the chain.
  virtual bool IsActive() const { return true; }
};

// Calls the processor's deleting destructor; null is ignored.
void DeleteProcessor(IChainProcessor* processor);

struct ProcessorListNode {
  int32_t mTag = 0;
  IChainProcessor* mProcessor = nullptr;
  ProcessorListNode* mNext = nullptr;
  ProcessorListNode* mPrev = nullptr;
};

// How the chain's destruction disposes of its processors.
enum EProcessorOwnership : int32_t {
  kProcessorsLeft = 0,     // left alone: someone else owns them
  kProcessorsDeleted = 2,  // passed to mDeleter
};

// Doubly linked list with a cursor at the last access, so that walking the
// indexes in order costs one step each.
struct ProcessorList {
  ProcessorListNode* mHead = nullptr;
  ProcessorListNode* mTail = nullptr;
  ProcessorListNode* mLastAdded = nullptr;
  ProcessorListNode* mCursor = nullptr;
  int32_t mCursorIndex = -1;     // -1 while empty
  int32_t mLastAddedIndex = -1;  // -1 while empty
  int32_t mCount = 0;
  int32_t mOwnership = kProcessorsDeleted;
  void (*mDeleter)(IChainProcessor*) = DeleteProcessor;
};

class ProcessorChain {
 public:
  ProcessorChain();
  ~ProcessorChain();
  ProcessorChain(const ProcessorChain&) = delete;
  ProcessorChain& operator=(const ProcessorChain&) = delete;

  // Appends a processor; the chain takes ownership. Null is ignored.
  void Add(IChainProcessor* processor);
  // The processor at a zero-based index; null when the index is outside the list.
  IChainProcessor* Get(int index);
  int GetCount() const { return mList->mCount; }
  // Stores the settings and hands them to every processor in index order.
  void Configure(int channels, int intParam, double realParam);
  // Runs the chain over one block. in and out hold mNumChannels channel
  // pointers; null channels are skipped, the others hold `frames` samples.
  // An empty chain, or one whose processors are all inactive, copies in to
  // out. Returns false, writing nothing, for null arrays, frames <= 0 or when
  // the work buffers cannot be allocated.
  bool Process(double** in, double** out, int frames);

  const ProcessorList& List() const { return *mList; }

 private:
  int32_t mNumChannels = 0;  // 0 until Configure: Process then has no channels
  int32_t mIntParam = 0;
  double mRealParam = 0.0;
  ProcessorList* mList;
};
