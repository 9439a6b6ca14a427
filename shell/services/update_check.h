#pragma once
// Online update check: an HTTPS GET of "<server>/versioncheck?productname=<name>"
// whose answer begins with the current version as "major.minor.patch".
//
// Two layers:
// - CheckForUpdate: one blocking transfer and its evaluation. Any thread.
// - UpdateChecker: per plug-in instance; runs each check on a worker thread so
//   the host's UI never waits for the network, and hands the outcome back to
//   the idle loop on the main thread (see UpdateChecker for the calls).
//
// Whether an update is available is process-wide (UpdateCheckFlags), shared
// by every instance in the process.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// Outcome of one check; UpdateCheckResultText gives the text the interactive
// check shows for it.
enum EUpdateCheckResult : int {
  kUpdateUnknown = -1,              // the transfer could not be set up
  kUpdateServiceNotAvailable = 0,   // the transfer failed (network, TLS, time-out)
  kUpdateProductNotFound = 1,       // the answer does not begin with a version
  kUpdateVersionError = 2,          // our own version text is not a version
  kUpdateUpToDate = 3,
  kUpdateAvailable = 4,             // the server's version is newer
  kUpdateOlderAvailable = 5,        // the server's version is older
};

// "Unknown" for any value outside 0..5.
const char* UpdateCheckResultText(int result);

inline constexpr char kUpdateCheckCaption[] = "Check for update";
// Size of the message buffer and limit of the request URL, terminator included.
inline constexpr std::size_t kUpdateTextSize = 1024;

// How a check reaches the server. The defaults are the product's; tests
// shorten the bounds and add their own certificate authority.
struct UpdateCheckConfig {
  std::string server;                 // "https://host[:port]", no trailing slash
  std::string caFile;                 // extra trust anchors (PEM); empty: system store
  long connectTimeoutMs = 25000;      // connection, TLS handshake included
  long transferTimeoutMs = 10000;     // the whole transfer
  std::size_t responseLimit = 4096;   // bytes of the answer kept; the rest is not read
};

// The product's server (or the one the environment names) and default bounds.
UpdateCheckConfig DefaultUpdateCheckConfig();

// The name the server knows the product by: the GPU-less variant
// ("<plug-in name>nogpu") asks under the plug-in's own name.
std::string GetUpdateProductName(std::string_view productName);

// "<server>/versioncheck?productname=<name>", cut to kUpdateTextSize - 1 bytes.
std::string FormatUpdateURL(std::string_view server, std::string_view productName);

// Reads "major.minor.patch" from the start of text (leading white space
// allowed, anything after the third number ignored) and returns
// major*10000 + minor*100 + patch, so components of 100 and more carry into
// the next one. Components above 99999, negative ones and texts without
// three numbers give nullopt.
std::optional<int32_t> ParseVersionNumber(const char* text);

// Compares an answer with our own version text: kUpdateProductNotFound when
// the answer holds no version, kUpdateVersionError when our own text holds
// none, otherwise up to date, available or older.
EUpdateCheckResult EvaluateUpdateAnswer(const char* answer, const char* ownVersion);

// libcurl's text and code for the last transfer (empty and -1 before a check,
// and after a check that could not set up its transfer).
struct UpdateTransferStatus {
  char message[kUpdateTextSize] = {};
  int code = -1;
  void Reset() { message[0] = '\0'; code = -1; }
};

// One blocking check against url with the bounds of config. status receives
// libcurl's result code and text. A set cancel flag aborts the transfer
// within about a second (the result is then kUpdateServiceNotAvailable).
// An answer longer than config.responseLimit is evaluated from its kept
// start. Callable from any thread; instances share no state.
EUpdateCheckResult CheckForUpdate(const char* ownVersion, const char* url,
                                  UpdateTransferStatus& status,
                                  const UpdateCheckConfig& config,
                                  const std::atomic<bool>* cancel = nullptr);

// Process-wide state of the check, shared by every instance.
struct UpdateCheckFlags {
  std::atomic<bool> mUpdateChecked{false};    // the automatic check has started
  std::atomic<bool> mUpdateAvailable{false};  // the last check found a newer version
};
UpdateCheckFlags& ProcessUpdateCheckFlags();

// The update check of one plug-in instance. Every member is for the main
// thread (the idle loop); the transfer itself runs on a worker thread that
// this object owns. In the idle loop, while the editor is open:
//
//   checker.AutomaticCheck(mUpdateCheck > 0);
//   if (mUpdateCheckRequested) { mUpdateCheckRequested = false;
//                                checker.RequestInteractiveCheck(); }
//   if (auto text = checker.Poll())
//     ShowMessageBox(text->c_str(), kUpdateCheckCaption, OK only);
//   indicator follows checker.UpdateAvailable();
class UpdateChecker {
 public:
  UpdateChecker(std::string productName, std::string ownVersion,
                UpdateCheckConfig config = DefaultUpdateCheckConfig(),
                UpdateCheckFlags& flags = ProcessUpdateCheckFlags());
  // Aborts a running transfer and waits for the worker (about a second at
  // most); a check not yet picked up by Poll is abandoned.
  ~UpdateChecker();
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Starts the once-per-process silent check when enabled and no instance
  // has started it yet. Its outcome only sets the shared flag.
  void AutomaticCheck(bool enabled);
  // Starts a check whose outcome Poll returns as text for a message box.
  // A request while one is already waiting to start is merged into it.
  void RequestInteractiveCheck();
  // Picks up a finished check: stores its status, sets the shared flag to
  // whether an update is available, and starts a waiting check. Returns the
  // message text when the finished check was an interactive one.
  std::optional<std::string> Poll();

  bool Busy() const { return mJobStarted; }
  bool UpdateAvailable() const { return mFlags.mUpdateAvailable.load(); }
  // Status and outcome of the last finished check (-1, "" and kUpdateUnknown
  // while a check runs or before the first).
  const char* UpdateMessage() const { return mStatus.message; }
  int UpdateResult() const { return mStatus.code; }
  EUpdateCheckResult LastResult() const { return mLastResult; }

 private:
  struct Job {
    bool interactive = false;
    EUpdateCheckResult result = kUpdateUnknown;
    UpdateTransferStatus status;
    std::atomic<bool> done{false};
  };
  void StartNext();

  std::string mProductName;
  std::string mOwnVersion;
  UpdateCheckConfig mConfig;
  UpdateCheckFlags& mFlags;

  UpdateTransferStatus mStatus;
  EUpdateCheckResult mLastResult = kUpdateUnknown;
  bool mAutomaticWaiting = false;
  bool mInteractiveWaiting = false;

  bool mJobStarted = false;       // until Poll has picked the job up
  Job mJob;                       // written by the worker until mJob.done
  std::atomic<bool> mCancel{false};
  std::thread mWorker;
};
