// Multichannel buffer helpers and the processor chain.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "channel_buffers.h"
#include "processor_chain.h"

namespace {

// Three channels of four frames; channel c holds 10*c + frame.
struct Buffers {
  // data owns the samples, while ptrs holds the per-channel pointers a test may null without
  // losing the samples. base shifts every sample: with base 100, channel 1 frame 2 holds 112.
  explicit Buffers(int channels = 3, int frames = 4, double base = 0.0)
      : data(channels, std::vector<double>(frames)), ptrs(channels) {
    for (int c = 0; c < channels; ++c) {
      for (int f = 0; f < frames; ++f) data[c][f] = base + 10 * c + f;
      ptrs[c] = data[c].data();
    }
  }
  double** get() { return ptrs.data(); }
  std::vector<std::vector<double>> data;
  std::vector<double*> ptrs;
};

TEST(ChannelBuffers, AllocateAndFree) {
  // The arguments are frames then channels: 16 frames in each of 4 channels.
  double** b = AllocChannelBuffers(16, 4);
  ASSERT_NE(b, nullptr);
  ZeroChannelBuffers(b, 16, 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(b[c][15], 0.0);
  FreeChannelBuffers(b, 4);

  // Zero channels still gives a non-null, freeable pointer, and freeing null is accepted.
  double** none = AllocChannelBuffers(16, 0);
  ASSERT_NE(none, nullptr);
  FreeChannelBuffers(none, 0);
  FreeChannelBuffers(nullptr, 0);

  EXPECT_EQ(AllocChannelBuffers(16, -1), nullptr);
  // UINT64_MAX / 4 frames of 8-byte doubles overflows 64 bits, so the allocation is refused.
  EXPECT_EQ(AllocChannelBuffers(UINT64_MAX / 4, 2), nullptr);  // byte size overflows
}

TEST(ChannelBuffers, CopiesAndZeroesSkipNullChannelsAndBadCounts) {
  Buffers src;
  Buffers dst(3, 6, 100.0);
  dst.ptrs[2] = nullptr;
  src.ptrs[0] = nullptr;
  // The offset applies to the destination: channel 1 receives source frames 10..13 at destination
  // frames 2..5.
  CopyChannelBuffers(src.get(), dst.get(), 4, 3, 2);
  EXPECT_EQ(dst.data[0], (std::vector<double>{100, 101, 102, 103, 104, 105}));  // null source
  EXPECT_EQ(dst.data[1], (std::vector<double>{110, 111, 10, 11, 12, 13}));      // offset 2
  EXPECT_EQ(dst.data[2], (std::vector<double>{120, 121, 122, 123, 124, 125}));  // null destination

  const Buffers untouched(3, 6, 100.0);
  Buffers fresh(3, 6, 100.0);
  Buffers full;
  struct Case {
    const char* what;
    int64_t frames;
    int channels;
    int64_t offset;
  } rejected[] = {{"no frames", 0, 3, 0}, {"negative frames", -4, 3, 0},
                  {"no channels", 4, 0, 0}, {"negative channels", 4, -2, 0},
                  {"negative offset", 4, 3, -1}};
  for (const auto& c : rejected) {
    CopyChannelBuffers(full.get(), fresh.get(), c.frames, c.channels, c.offset);
    // For the negative offset the zeroing gets 0 frames, so only the copy is being tested; 4
    // frames and 3 channels would be a valid zeroing.
    ZeroChannelBuffers(fresh.get(), c.offset < 0 ? 0 : c.frames, c.channels);
    EXPECT_EQ(fresh.data, untouched.data) << c.what;
  }
  // Null arrays or null channels make these calls do nothing.
  CopyChannelBuffers(nullptr, fresh.get(), 4, 3, 0);
  CopyChannelBuffers(full.get(), nullptr, 4, 3, 0);
  CopyChannel(nullptr, fresh.ptrs[0], 4, 0);
  CopyChannel(full.ptrs[0], nullptr, 4, 0);
  EXPECT_EQ(fresh.data, untouched.data);

  // Zeroing skips a null channel and still clears the others.
  fresh.ptrs[1] = nullptr;
  ZeroChannelBuffers(fresh.get(), 6, 3);
  EXPECT_EQ(fresh.data[0], std::vector<double>(6, 0.0));
  EXPECT_EQ(fresh.data[1], untouched.data[1]);
  ZeroChannelBuffers(nullptr, 6, 3);
}

// Records its calls into a shared log, adds `add` to every sample.
class TestProcessor : public IChainProcessor {
 public:
  TestProcessor(std::string name, std::vector<std::string>& log, double add, bool active = true)
      : mName(std::move(name)), mLog(log), mAdd(add), mActive(active) {}
  ~TestProcessor() override { mLog.push_back(mName + " deleted"); }
  // Logs in[1][0], so tests can see which buffer each processor read. Writes only the channels
  // below the count set by SetNumChannels, and only into non-null outputs.
  void Process(double** in, double** out, int frames) override {
    mLog.push_back(mName + " process " + std::to_string(in[1][0]));
    for (int c = 0; c < mChannels; ++c)
      if (out[c])
        for (int f = 0; f < frames; ++f) out[c][f] = in[c][f] + mAdd;
  }
  void SetNumChannels(int channels) override { mChannels = channels; }
  void SetIntParam(int value) override { mLog.push_back(mName + " int " + std::to_string(value)); }
  void SetRealParam(double value) override { mLog.push_back(mName + " real " + std::to_string(value)); }
  bool IsActive() const override { return mActive; }

 private:
  std::string mName;
  // Held by reference because the destructor writes to it, so the log must outlive the processor.
  std::vector<std::string>& mLog;
  double mAdd;
  bool mActive;
  int mChannels = 0;
};

// With no processors the input is copied to the output, and a null output channel keeps its
// samples.
TEST(ProcessorChain, EmptyChainCopiesInputToOutput) {
  ProcessorChain chain;
  EXPECT_EQ(chain.GetCount(), 0);
  EXPECT_EQ(chain.Get(0), nullptr);
  // Both indices are -1 while the chain is empty.
  EXPECT_EQ(chain.List().mCursorIndex, -1);
  EXPECT_EQ(chain.List().mLastAddedIndex, -1);
  chain.Configure(3, 0, 0.0);
  Buffers in, out(3, 4, 100.0);
  out.ptrs[2] = nullptr;
  EXPECT_TRUE(chain.Process(in.get(), out.get(), 4));
  EXPECT_EQ(out.data[0], in.data[0]);
  EXPECT_EQ(out.data[1], in.data[1]);
  EXPECT_EQ(out.data[2], Buffers(3, 4, 100.0).data[2]);
}

// The null Add is ignored, so the count is 3. Configure passes the int and real values to every
// processor in the order added, the inactive one included.
TEST(ProcessorChain, ActiveProcessorsRunInOrderOnEachOthersOutput) {
  std::vector<std::string> log;
  {
    ProcessorChain chain;
    chain.Add(new TestProcessor("a", log, 1.0));
    chain.Add(new TestProcessor("skipped", log, 1000.0, false));
    chain.Add(new TestProcessor("b", log, 0.5));
    chain.Add(nullptr);
    EXPECT_EQ(chain.GetCount(), 3);
    EXPECT_EQ(chain.List().mLastAddedIndex, 2);
    chain.Configure(3, 7, 0.25);
    EXPECT_EQ(log, (std::vector<std::string>{"a int 7", "a real 0.250000", "skipped int 7",
                                             "skipped real 0.250000", "b int 7", "b real 0.250000"}));
    log.clear();

    Buffers in, out(3, 4, 100.0);
    // Channel 0 enters as zeros, so a's +1 and b's +0.5 give 1.5. Channel 1 goes 10 → 11 → 11.5,
    // and b's log entry of 11 shows that b read a's output.
    in.ptrs[0] = nullptr;  // a missing input channel starts silent
    EXPECT_TRUE(chain.Process(in.get(), out.get(), 4));
    EXPECT_EQ(log, (std::vector<std::string>{"a process 10.000000", "b process 11.000000"}));
    EXPECT_EQ(out.data[0], std::vector<double>(4, 1.5));
    EXPECT_EQ(out.data[1], (std::vector<double>{11.5, 12.5, 13.5, 14.5}));
    // The chain did not write into the caller's input buffers.
    EXPECT_EQ(in.data[1], Buffers().data[1]);  // input untouched

    log.clear();
    // A non-positive frame count or a null input returns false before any processor runs.
    EXPECT_FALSE(chain.Process(in.get(), out.get(), 0));
    EXPECT_FALSE(chain.Process(in.get(), out.get(), -5));
    EXPECT_FALSE(chain.Process(nullptr, out.get(), 4));
    EXPECT_TRUE(log.empty());
  }
  // Leaving the scope deletes every added processor in the order added, the inactive one included.
  EXPECT_EQ(log, (std::vector<std::string>{"a deleted", "skipped deleted", "b deleted"}));
}

// When no processor is active, the output is a plain copy of the input.
TEST(ProcessorChain, AllInactivePassesThrough) {
  std::vector<std::string> log;
  ProcessorChain chain;
  chain.Add(new TestProcessor("off", log, 1.0, false));
  chain.Configure(3, 0, 0.0);
  Buffers in, out(3, 4, 100.0);
  EXPECT_TRUE(chain.Process(in.get(), out.get(), 4));
  EXPECT_EQ(out.data, in.data);
}

// Without Configure the chain has no channels, so Process succeeds yet writes nothing.
TEST(ProcessorChain, UnconfiguredChainTouchesNoChannel) {
  ProcessorChain chain;
  Buffers in, out(3, 4, 100.0);
  EXPECT_TRUE(chain.Process(in.get(), out.get(), 4));
  EXPECT_EQ(out.data, Buffers(3, 4, 100.0).data);
}

// Get moves the cursor to the index it returns. An out-of-range index returns null and leaves the
// cursor where it was. After five adds the cursor sits on the last one, index 4.
TEST(ProcessorChain, GetWalksFromTheCursor) {
  std::vector<std::string> log;
  ProcessorChain chain;
  std::vector<IChainProcessor*> added;
  for (int i = 0; i < 5; ++i) {
    added.push_back(new TestProcessor("p" + std::to_string(i), log, 0.0));
    chain.Add(added.back());
  }
  EXPECT_EQ(chain.List().mCursorIndex, 4);
  struct Step {
    int index;
    IChainProcessor* expected;
    int cursorAfter;
  } steps[] = {{0, added[0], 0}, {4, added[4], 4}, {0, added[0], 0}, {2, added[2], 2},
               {2, added[2], 2}, {3, added[3], 3}, {1, added[1], 1},
               {5, nullptr, 1},  {-1, nullptr, 1}, {1000, nullptr, 1}};
  for (const auto& s : steps) {
    EXPECT_EQ(chain.Get(s.index), s.expected) << s.index;
    EXPECT_EQ(chain.List().mCursorIndex, s.cursorAfter) << s.index;
  }
}

}  // namespace
