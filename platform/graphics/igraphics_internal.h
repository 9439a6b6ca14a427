// Shared by the graphics context's source files (one per concern: the
// context itself, drawing, input, pop-up menus, dialogs): the look of the
// layer's own panels, child processes, and the private records of the
// special controls. Not for use outside the graphics layer.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "igraphics.h"
#include "text_field.h"

extern char** environ;

namespace igraphics_detail {
inline constexpr float kMenuItemH = 20.0f;
inline constexpr float kMenuSepH = 7.0f;
inline constexpr float kMenuPadX = 8.0f;
inline constexpr float kMenuCheckW = 16.0f;
inline constexpr float kMenuArrowW = 14.0f;
inline constexpr double kTooltipDelayMs = 500.0;
// Opaque: an open menu or box hides what lies under it, whatever redraws
// there while it is open.
inline const IColor kPanelBG(255, 40, 42, 46);
inline const IColor kPanelFrame(255, 110, 112, 118);
inline const IColor kPanelText(255, 230, 230, 226);
inline const IColor kPanelDisabled(255, 120, 120, 120);
inline const IColor kPanelHover(255, 70, 110, 160);
inline const IColor kDim(120, 0, 0, 0);  // over the whole editor behind a message box
// Message-box buttons: kPanelText on either fill stands out well over
// 4.5:1 (WCAG), and the frame marks the button against the panel.
inline const IColor kButtonBG(255, 58, 60, 66);
inline const IColor kButtonHover(255, 44, 82, 128);
inline const IColor kButtonFrame(255, 130, 132, 138);
inline constexpr float kFieldPad = 2.0f;  // the text's inset in a text field, points
inline constexpr float kPromptFieldH = 20.0f;  // room a file prompt's field takes in its box

// Starts a program found on PATH with an argument vector (no shell); the
// child's stdout goes to outFd when given. Returns the pid or -1.
inline pid_t Spawn(const std::vector<std::string>& args, int outFd = -1) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Children started for URLs, reaped without blocking.
inline std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}
inline void ReapChildren() {
  auto& c = Children();
  c.erase(std::remove_if(c.begin(), c.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }), c.end());
}

}  // namespace igraphics_detail

struct IGraphics::MenuPanel {
  IPopupMenu* menu = nullptr;
  IRECT rect;
  float contentH = 0.0f;
  float scroll = 0.0f;
  int hover = -1;
  int openItem = -1;  // item whose submenu is the next panel
};

struct IGraphics::TextEntry {
  IControl* control = nullptr;
  int valIdx = 0;
  IText text;
  IRECT rect;
  std::unique_ptr<TextField> field;
  float scroll = 0.0f;  // points of text scrolled out to the left, so the caret stays in view
};

struct IGraphics::MsgBox {
  std::string text, caption;
  EMsgBoxType type;
  IMsgBoxCompletion completion;
  IRECT rect;
  std::vector<std::pair<EMsgBoxResult, IRECT>> buttons;
  int hover = -1;  // the button under the pointer
  float lineH = 16.0f, textSize = 12.0f;  // body lines: pitch and size, points
  // A file prompt: a name field between the text and the buttons. OK hands
  // the typed text to `check`, which gives the chosen path, or a refusal
  // that is shown below `message` while the box stays open. `chosen` gets
  // the path, or "" for a cancel.
  std::unique_ptr<TextEntry> field;
  std::string message;
  std::function<bool(const std::string& typed, std::string& pathOrRefusal)> check;
  std::function<void(const std::string& path)> chosen;
};

struct IGraphics::FileJob {
  pid_t pid = -1;
  int fd = -1;
  std::string output;
  IFileDialogCompletion completion;
};
