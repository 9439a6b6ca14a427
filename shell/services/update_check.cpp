/*
 * Runs the version check over libcurl and turns the answer into an EUpdateCheckResult.
 * CheckForUpdate sets up one easy handle, caps the kept answer through ResponseSink, lets an
 * atomic flag abort the transfer through the progress callback, and evaluates the kept text.
 * UpdateChecker drives it from the main thread: AutomaticCheck and RequestInteractiveCheck only
 * mark a check as waiting, and StartNext launches one worker at a time. Poll joins a finished
 * worker, copies the job's status and result, and starts whatever waits next.
 */
#include "update_check.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include <curl/curl.h>

#include "product_settings.h"

namespace {

// libcurl's global state lives as long as the module: set up at the first
// check, released when the module is unloaded.
class CurlGlobal {
 public:
  CurlGlobal() : mCode(curl_global_init(CURL_GLOBAL_ALL)) {}
  ~CurlGlobal() {
    if (mCode == CURLE_OK) curl_global_cleanup();
  }
  bool Ok() const { return mCode == CURLE_OK; }

 private:
  CURLcode mCode;
};

bool EnsureCurl() {
  // The function-local static is constructed once, thread-safely, at the first call. A failed
  // curl_global_init is not retried, and cleanup runs with static destruction when the module
  // unloads.
  static CurlGlobal global;
  return global.Ok();
}

// Keeps the first `limit` bytes of the answer; once more arrive the transfer
// is stopped, since only the answer's start is read.
struct ResponseSink {
  std::string body;
  std::size_t limit = 0;
  bool full = false;
};

size_t CurlWriteCallback(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<ResponseSink*>(target);
  const size_t bytes = size * count;  // libcurl always passes size 1
  const size_t room = sink->limit - sink->body.size();
  if (bytes > room) {
    sink->body.append(data, room);
    sink->full = true;
    // Returning fewer bytes than given makes libcurl stop with CURLE_WRITE_ERROR, and full tells
    // CheckForUpdate that this was the cap, not a failure. With limit 4096, a 5000-byte answer
    // keeps exactly 4096 bytes.
    return 0;
  }
  sink->body.append(data, bytes);
  return bytes;
}

int CurlProgressCallback(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* flag = static_cast<const std::atomic<bool>*>(cancel);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which CheckForUpdate
  // reports as kUpdateServiceNotAvailable.
  return flag && flag->load() ? 1 : 0;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" of the version format: white space, an optional sign, digits.
bool ReadComponent(const char*& p, int32_t& value) {
  // 99999 * 10000 plus 99999 * 100 plus 99999 is 1,010,089,899, still below INT32_MAX.
  constexpr int64_t kMaxComponent = 99999;  // keeps the composite below 2^31
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > kMaxComponent) return false;
  }
  // "-0" reads as 0, and any other negative component is refused.
  if (negative && v != 0) return false;
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

const char* UpdateCheckResultText(int result) {
  switch (result) {
    case kUpdateServiceNotAvailable: return "Service not available";
    case kUpdateProductNotFound: return "Product not found";
    case kUpdateVersionError: return "Product version number error";
    case kUpdateUpToDate: return "Plugin is up to date";
    case kUpdateAvailable: return "Plugin update is available";
    case kUpdateOlderAvailable: return "Older plugin version available";
    default: return "Unknown";
  }
}

UpdateCheckConfig DefaultUpdateCheckConfig() {
  UpdateCheckConfig config;
  const char* server = std::getenv(ProductSettings::kUpdateServerEnv);
  // An unset or empty variable falls back to the built-in server.
  config.server = server && *server ? server : ProductSettings::kUpdateServer;
  return config;
}

std::string GetUpdateProductName(std::string_view productName) {
  const std::string variant = std::string(ProductSettings::kPluginName) + "nogpu";
  if (productName == variant) return ProductSettings::kPluginName;
  return std::string(productName);
}

std::string FormatUpdateURL(std::string_view server, std::string_view productName) {
  std::string url;
  url.reserve(server.size() + productName.size() + 32);
  url.append(server).append("/versioncheck?productname=").append(productName);
  // An over-long server or name is cut instead of rejected, so the URL stays at most 1023 bytes.
  if (url.size() > kUpdateTextSize - 1) url.resize(kUpdateTextSize - 1);
  return url;
}

std::optional<int32_t> ParseVersionNumber(const char* text) {
  if (!text) return std::nullopt;
  const char* p = text;
  int32_t major = 0, minor = 0, patch = 0;
  if (!ReadComponent(p, major) || *p++ != '.') return std::nullopt;
  if (!ReadComponent(p, minor) || *p++ != '.') return std::nullopt;
  if (!ReadComponent(p, patch)) return std::nullopt;
  // "5.3.7" gives 50307, and "1.100.0" gives 20000, the same as "2.0.0".
  return major * 10000 + minor * 100 + patch;
}

EUpdateCheckResult EvaluateUpdateAnswer(const char* answer, const char* ownVersion) {
  const auto server = ParseVersionNumber(answer);
  if (!server) return kUpdateProductNotFound;
  const auto own = ParseVersionNumber(ownVersion);
  if (!own) return kUpdateVersionError;
  if (*server == *own) return kUpdateUpToDate;
  return *server > *own ? kUpdateAvailable : kUpdateOlderAvailable;
}

EUpdateCheckResult CheckForUpdate(const char* ownVersion, const char* url,
                                  UpdateTransferStatus& status,
                                  const UpdateCheckConfig& config,
                                  const std::atomic<bool>* cancel) {
  // Here the status keeps whatever it held before, and the result is kUpdateUnknown.
  if (!EnsureCurl() || !url) return kUpdateUnknown;
  CURL* curl = curl_easy_init();
  if (!curl) return kUpdateUnknown;

  ResponseSink sink;
  sink.limit = config.responseLimit;
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, config.transferTimeoutMs);
  // Signals would reach the host's process; libcurl uses its own timers.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only HTTPS, and no redirects: the answer must come from the server asked.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  if (!config.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, config.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CurlProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
  // libcurl calls the progress callback only while NOPROGRESS is 0, so without a cancel flag the
  // callback is switched off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, cancel ? 0L : 1L);

  const CURLcode code = curl_easy_perform(curl);
  // strncpy leaves a text of 1023 bytes or more unterminated, hence the explicit terminator.
  std::strncpy(status.message, curl_easy_strerror(code), kUpdateTextSize - 1);
  status.message[kUpdateTextSize - 1] = '\0';
  status.code = static_cast<int>(code);
  curl_easy_cleanup(curl);

  // A capped answer stops the transfer on purpose; its start is all we need.
  const bool answered = code == CURLE_OK || (code == CURLE_WRITE_ERROR && sink.full);
  if (!answered) return kUpdateServiceNotAvailable;
  return EvaluateUpdateAnswer(sink.body.c_str(), ownVersion);
}

UpdateCheckFlags& ProcessUpdateCheckFlags() {
  static UpdateCheckFlags flags;
  return flags;
}

UpdateChecker::UpdateChecker(std::string productName, std::string ownVersion,
                             UpdateCheckConfig config, UpdateCheckFlags& flags)
    : mProductName(std::move(productName)),
      mOwnVersion(std::move(ownVersion)),
      mConfig(std::move(config)),
      mFlags(flags) {}

UpdateChecker::~UpdateChecker() {
  if (mWorker.joinable()) {
    // Setting mCancel lets the progress callback end the transfer, so join does not wait out the
    // full time-outs.
    mCancel = true;
    mWorker.join();
  }
}

void UpdateChecker::AutomaticCheck(bool enabled) {
  // exchange: of several instances only the first one starts the check.
  if (!enabled || mFlags.mUpdateChecked.exchange(true)) return;
  mAutomaticWaiting = true;
  StartNext();
}

void UpdateChecker::RequestInteractiveCheck() {
  mInteractiveWaiting = true;
  StartNext();
}

std::optional<std::string> UpdateChecker::Poll() {
  std::optional<std::string> text;
  // The acquire load pairs with the worker's release store, so the result and status written
  // before it are visible here.
  if (mJobStarted && mJob.done.load(std::memory_order_acquire)) {
    if (mWorker.joinable()) mWorker.join();
    mJobStarted = false;
    mStatus = mJob.status;
    mLastResult = mJob.result;
    // Every finished check, failed ones too, overwrites the shared flag, and only kUpdateAvailable
    // sets it.
    mFlags.mUpdateAvailable = mJob.result == kUpdateAvailable;
    if (mJob.interactive) text = UpdateCheckResultText(mJob.result);
  }
  StartNext();
  return text;
}

void UpdateChecker::StartNext() {
  if (mJobStarted) return;  // Poll starts the waiting check later
  if (!mAutomaticWaiting && !mInteractiveWaiting) return;

  // When both are waiting, the automatic check goes first and the interactive one starts at a
  // later Poll.
  mJob.interactive = !mAutomaticWaiting;
  (mJob.interactive ? mInteractiveWaiting : mAutomaticWaiting) = false;
  mJob.result = kUpdateUnknown;
  mJob.status.Reset();
  mJob.done = false;
  mStatus.Reset();
  // mStatus and mLastResult read as unknown while the job runs, until Poll copies the job's
  // values.
  mLastResult = kUpdateUnknown;
  mJobStarted = true;

  const std::string url = FormatUpdateURL(mConfig.server, GetUpdateProductName(mProductName));
  try {
    // The URL is captured by value because the local string ends with StartNext. The worker writes
    // only mJob and reads mOwnVersion, mConfig and mCancel.
    mWorker = std::thread([this, url] {
      mJob.result = CheckForUpdate(mOwnVersion.c_str(), url.c_str(), mJob.status, mConfig, &mCancel);
      mJob.done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread to run the transfer on: the check could not be set up.
    mJob.done = true;
  }
}
