/*
 * Keeps the processors in a doubly linked list reached through a cursor, so Configure and Process,
 * which walk indexes 0 to GetCount() - 1 through Get, move one node per step. Process copies the
 * input into freshly allocated work buffers and lets each active processor read them and write
 * out. It then copies out back into work for the next processor, and frees the work buffers before
 * returning true. The destructor hands each processor to the list's deleter only when the
 * ownership is kProcessorsDeleted and a deleter is set.
 */
#include "processor_chain.h"

#include "channel_buffers.h"

void DeleteProcessor(IChainProcessor* processor) { delete processor; }

ProcessorChain::ProcessorChain() : mList(new ProcessorList) {}

ProcessorChain::~ProcessorChain() {
  ProcessorListNode* node = mList->mHead;
  while (node) {
    ProcessorListNode* next = node->mNext;
    if (mList->mOwnership == kProcessorsDeleted && mList->mDeleter)
      mList->mDeleter(node->mProcessor);
    delete node;
    node = next;
  }
  delete mList;
}

void ProcessorChain::Add(IChainProcessor* processor) {
  if (!processor) return;
  auto* node = new ProcessorListNode;
  node->mProcessor = processor;
  node->mPrev = mList->mTail;
  if (mList->mTail)
    mList->mTail->mNext = node;
  else
    mList->mHead = node;
  mList->mTail = node;
  // Add leaves the cursor on the new tail, so a following Get(0) walks back over the whole list.
  mList->mLastAdded = mList->mCursor = node;
  mList->mLastAddedIndex = mList->mCursorIndex = mList->mCount;
  ++mList->mCount;
}

IChainProcessor* ProcessorChain::Get(int index) {
  ProcessorList& list = *mList;
  if (index < 0 || index >= list.mCount || !list.mCursor) return nullptr;
  while (list.mCursorIndex < index) {
    list.mCursor = list.mCursor->mNext;
    ++list.mCursorIndex;
  }
  while (list.mCursorIndex > index) {
    list.mCursor = list.mCursor->mPrev;
    --list.mCursorIndex;
  }
  return list.mCursor->mProcessor;
}

void ProcessorChain::Configure(int channels, int intParam, double realParam) {
  mNumChannels = channels;
  mIntParam = intParam;
  mRealParam = realParam;
  for (int i = 0; i < GetCount(); ++i) {
    IChainProcessor* p = Get(i);
    p->SetNumChannels(channels);
    p->SetIntParam(intParam);
    p->SetRealParam(realParam);
  }
}

bool ProcessorChain::Process(double** in, double** out, int frames) {
  if (!in || !out || frames <= 0) return false;
  // A negative channel count from Configure is treated as no channels, so the blocks are checked
  // but no samples are moved.
  const int channels = mNumChannels > 0 ? mNumChannels : 0;
  double** work = AllocChannelBuffers(static_cast<uint64_t>(frames), channels);
  if (!work) return false;
  // Channels without input start silent instead of holding stale memory.
  ZeroChannelBuffers(work, frames, channels);
  CopyChannelBuffers(in, work, frames, channels, 0);

  bool anyActive = false;
  for (int i = 0; i < GetCount(); ++i) {
    IChainProcessor* p = Get(i);
    if (!p->IsActive()) continue;
    anyActive = true;
    p->Process(work, out, frames);
    // Feeding out back into work makes the next active processor read this one's result, not the
    // original input.
    CopyChannelBuffers(out, work, frames, channels, 0);
  }
  // Without an active processor the block passes through unchanged.
  if (!anyActive) CopyChannelBuffers(in, out, frames, channels, 0);

  FreeChannelBuffers(work, channels);
  return true;
}
