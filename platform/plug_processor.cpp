#include "plug_processor.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

IPlugProcessor::IPlugProcessor(const char* channelIOStr, int latency) {
  mLatency.store(std::max(0, latency));
  // "1-1 2-2": blank-separated in-out pairs; malformed or out-of-range
  // entries are skipped.
  std::istringstream in(channelIOStr ? channelIOStr : "");
  std::string token;
  while (in >> token) {
    int nIn = -1, nOut = -1;
    char extra = 0;
    if (std::sscanf(token.c_str(), "%d-%d%c", &nIn, &nOut, &extra) == 2 && nIn >= 0 &&
        nOut >= 0 && nIn <= kMaxChannels && nOut <= kMaxChannels)
      mIOConfigs.emplace_back(nIn, nOut);
  }
  if (mIOConfigs.empty()) mIOConfigs.emplace_back(2, 2);
  mChannelsConnected[kInput].store(mIOConfigs.front().first);
  mChannelsConnected[kOutput].store(mIOConfigs.front().second);
  // Prefer stereo as the initial layout when it is legal.
  if (IsLegalIO(2, 2)) {
    mChannelsConnected[kInput].store(2);
    mChannelsConnected[kOutput].store(2);
  }
}

bool IPlugProcessor::IsLegalIO(int nIn, int nOut) const {
  return std::find(mIOConfigs.begin(), mIOConfigs.end(), std::make_pair(nIn, nOut)) != mIOConfigs.end();
}

int IPlugProcessor::MaxNChannels(ERoute route) const {
  int n = 0;
  for (const auto& io : mIOConfigs) n = std::max(n, route == kInput ? io.first : io.second);
  return n;
}
