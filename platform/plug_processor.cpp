/*
 * Parses the channel configuration string into a list of legal input/output pairs and picks the
 * initial connected layout. IsLegalIO and MaxNChannels then answer from that list, which is never
 * empty.
 */
#include "plug_processor.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

IPlugProcessor::IPlugProcessor(const char* channelIOStr, int latency) {
  mProcLatency.store(std::max(0, latency));
  // "1-1 2-2": blank-separated in-out pairs; malformed or out-of-range
  // entries are skipped.
  std::istringstream in(channelIOStr ? channelIOStr : "");
  std::string token;
  while (in >> token) {
    int nIn = -1, nOut = -1;
    char extra = 0;
    // Exactly two conversions are required: a trailing character fills extra and makes the count
    // 3, so "2-2x" is skipped, as is "8-2" because 8 exceeds kMaxChannels.
    if (std::sscanf(token.c_str(), "%d-%d%c", &nIn, &nOut, &extra) == 2 && nIn >= 0 &&
        nOut >= 0 && nIn <= kMaxChannels && nOut <= kMaxChannels)
      mProcIOConfigs.emplace_back(nIn, nOut);
  }
  if (mProcIOConfigs.empty()) mProcIOConfigs.emplace_back(2, 2);
  // For "1-1 2-2" the front pair sets 1/1 here, then the stereo check below switches the layout to
  // 2/2.
  mProcChannels[kInput].store(mProcIOConfigs.front().first);
  mProcChannels[kOutput].store(mProcIOConfigs.front().second);
  // Prefer stereo as the initial layout when it is legal.
  if (IsLegalIO(2, 2)) {
    mProcChannels[kInput].store(2);
    mProcChannels[kOutput].store(2);
  }
}

bool IPlugProcessor::IsLegalIO(int nIn, int nOut) const {
  return std::find(mProcIOConfigs.begin(), mProcIOConfigs.end(), std::make_pair(nIn, nOut)) != mProcIOConfigs.end();
}

int IPlugProcessor::MaxNChannels(ERoute route) const {
  int n = 0;
  for (const auto& io : mProcIOConfigs) n = std::max(n, route == kInput ? io.first : io.second);
  return n;
}
