// The graphics context's dialogs: text entry, message boxes, file dialogs
// and opening URLs.
#include "igraphics.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "font.h"
#include "igraphics_internal.h"
#include "iparam.h"
#include "plugin_base.h"
#include "text_field.h"

using namespace igraphics_detail;

// --- text entry ---

std::unique_ptr<IGraphics::TextEntry> IGraphics::MakeField(const IText& text, const IRECT& rect, const char* str) {
  auto te = std::make_unique<TextEntry>();
  te->text = text;
  te->rect = rect;
  IText measureStyle = text;
  te->field = std::make_unique<TextField>([this, measureStyle](const std::string& s) {
    IRECT box;
    return MeasureText(measureStyle, s.c_str(), box);
  });
  te->field->SetText(str ? str : "");
  KeepCaretInView(*te);
  return te;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                                int valIdx) {
  if (mTextEntry) EndTextEntry(false);
  mTextEntry = MakeField(text, bounds, str);
  mTextEntry->control = &control;
  mTextEntry->valIdx = valIdx;
  MarkDirty(bounds);
}

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx) {
  const IParam* p = control.GetParam();
  if (!p) return;
  const bool list = p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool;
  if (list && p->NDisplayTexts() > 0) {
    mPromptMenu = std::make_unique<IPopupMenu>("");
    const int n = int(std::lround(p->GetRange())) + 1;
    for (int i = 0; i < n && i < 4096; ++i) {
      const char* t = p->GetDisplayTextForValue(p->GetMin() + i);
      std::string s = t ? t : FormatFixed(p->GetMin() + i, 0);
      mPromptMenu->AddItem(s.c_str());
    }
    mPromptMenu->CheckItem(int(std::lround(p->Value() - p->GetMin())), true);
    CreatePopupMenu(control, *mPromptMenu, bounds, valIdx);
    return;
  }
  std::string display;
  p->GetDisplay(display);
  CreateTextEntry(control, control.GetText(), bounds, display.c_str(), valIdx);
}

void IGraphics::KeepCaretInView(TextEntry& te) {
  IRECT box;
  const float textW = MeasureText(te.text, te.field->GetText().c_str(), box);
  const float visible = std::max(1.0f, te.rect.W() - 2.0f * kFieldPad);
  const float caret = te.field->CursorX();  // the caret is one point wide
  te.scroll = std::clamp(te.scroll, caret + 1.0f - visible, caret);
  // No blank beyond the end while the text is longer than the field.
  te.scroll = std::max(0.0f, std::min(te.scroll, textW + 1.0f - visible));
}

bool IGraphics::FieldKey(TextEntry& te, int key, const IMouseMod& mod) {
  // With Ctrl, Alt or Super held a key is a command, never text: Ctrl+A
  // selects everything, as in every text field, the editing keys keep their
  // meaning, and other commands are the host's.
  const bool command = mod.C || mod.A || mod.Super;
  if (mod.C && !mod.A && !mod.Super && (key == 'a' || key == 'A')) te.field->SelectAll();
  else if ((command && key <= kMaxCodePoint) || !te.field->Key(key, mod.S)) return false;
  KeepCaretInView(te);
  MarkDirty(te.rect);
  return true;
}

void IGraphics::FieldClick(TextEntry& te, float x) {
  te.field->Click(x - (te.rect.L + kFieldPad) + te.scroll);
  KeepCaretInView(te);
  MarkDirty(te.rect);
}

IGraphics::TextEntry* IGraphics::PromptField() const { return mMsgBox ? mMsgBox->field.get() : nullptr; }

std::string IGraphics::GetTextEntryText() const {
  if (const TextEntry* te = PromptField()) return te->field->GetText();
  return mTextEntry ? mTextEntry->field->GetText() : std::string();
}

void IGraphics::CommitTextEntry() {
  if (PromptField()) AnswerMessageBox(EMsgBoxResult::kOK);
  else EndTextEntry(true);
}

void IGraphics::CancelTextEntry() {
  if (PromptField()) AnswerMessageBox(EMsgBoxResult::kCancel);
  else EndTextEntry(false);
}

void IGraphics::EndTextEntry(bool commit) {
  if (!mTextEntry) return;
  std::unique_ptr<TextEntry> te = std::move(mTextEntry);
  MarkDirty(te->rect);  // all the field ever drew
  const std::string text = te->field->GetText();
  if (commit && te->control) te->control->OnTextEntryCompletion(text.c_str(), te->valIdx);
}

void IGraphics::DrawField(const TextEntry& te) {
  if (!InRegion(te.rect)) return;
  ClipTo(te.rect);
  FillRect(te.text.mTextEntryBGColor, te.rect);
  IText t = te.text;
  t.mFGColor = te.text.mTextEntryFGColor;
  t.mAlign = EAlign::Near;
  const std::string s = te.field->GetText();
  const IRECT textRect = te.rect.GetTranslated(kFieldPad - te.scroll, 0);
  IRECT box = textRect;
  MeasureText(t, s.c_str(), box);
  float a = 0, b = 0;
  te.field->Selection(a, b);
  if (b > a) FillRect(IColor(255, 170, 200, 240), IRECT(box.L + a, box.T, box.L + b, box.B));
  DrawText(t, s.c_str(), textRect);
  const float cx = box.L + te.field->CursorX();
  FillRect(t.mFGColor, IRECT(cx, box.T, cx + 1, box.B));
  ClipToRegion();
}

void IGraphics::DrawTextEntry() {
  if (mTextEntry) DrawField(*mTextEntry);
}

// --- message boxes ---

// Byte length of the character starting at s[i], as drawing decodes it, so
// a word is never cut inside a character.
static size_t CharLength(const std::string& s, size_t i) {
  size_t next = i;
  NextCodepoint(s.data(), s.size(), next);
  return next - i;
}

// Cuts a word wider than width points into lines that fit: each line ends
// after the last '/' that fits (a path breaks between its folders), else at
// the last whole character that fits, and holds at least one character.
static void BreakWord(const IGraphics& g, const IText& style, const std::string& word, float width,
                      std::vector<std::string>& lines, std::string& rest) {
  std::string w = word;
  IRECT box;
  while (g.MeasureText(style, w.c_str(), box) > width) {
    size_t fit = CharLength(w, 0);
    for (size_t next = fit; next < w.size(); next += CharLength(w, next)) {
      const size_t end = next + CharLength(w, next);
      if (g.MeasureText(style, w.substr(0, end).c_str(), box) > width) break;
      fit = end;
    }
    const size_t slash = w.rfind('/', fit - 1);
    const size_t cut = slash != std::string::npos && slash > 0 ? slash + 1 : fit;
    lines.push_back(w.substr(0, cut));
    w.erase(0, cut);
  }
  rest = w;
}

// Splits text at newlines and wraps each paragraph at blanks to fit width
// points; a word wider than a line (a long path) is broken as BreakWord
// says, so nothing of it runs past the box.
static std::vector<std::string> WrapText(const IGraphics& g, const IText& style, const std::string& text, float width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      const size_t blank = para.find(' ', p);
      const std::string word = para.substr(p, blank == std::string::npos ? std::string::npos : blank - p);
      const std::string candidate = line.empty() ? word : line + " " + word;
      IRECT box;
      if (g.MeasureText(style, candidate.c_str(), box) <= width) {
        line = candidate;
      } else {
        if (!line.empty()) lines.push_back(line);
        BreakWord(g, style, word, width, lines, line);
      }
      if (blank == std::string::npos) break;
      p = blank + 1;
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

static IText MsgBoxBodyText(const IText& base, float size = 12.0f) {
  return IText(size, IColor(255, 230, 230, 226), base.mFont, EAlign::Near, EVAlign::Top);
}

void IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type, IMsgBoxCompletion completion) {
  auto box = std::make_unique<MsgBox>();
  box->text = text ? text : "";
  box->caption = caption ? caption : "";
  box->type = type;
  box->completion = std::move(completion);
  OpenMessageBox(std::move(box));
}

void IGraphics::OpenMessageBox(std::unique_ptr<MsgBox> box) {
  CloseMenus(nullptr);
  if (mMsgBox) AnswerMessageBox(EMsgBoxResult::kCancel);
  LeaveHover();
  LayoutMessageBox(*box);
  mMsgBox = std::move(box);
  MarkDirty(GetBounds());  // the dim covers the whole editor
  if (mWindow) mWindow->RequestRedraw();
}

void IGraphics::LayoutMessageBox(MsgBox& box) {
  using R = EMsgBoxResult;
  std::vector<std::pair<R, const char*>> labels;
  switch (box.type) {
    case EMsgBoxType::kOK: labels = {{R::kOK, "OK"}}; break;
    case EMsgBoxType::kOKCancel: labels = {{R::kOK, "OK"}, {R::kCancel, "Cancel"}}; break;
    case EMsgBoxType::kYesNo: labels = {{R::kYes, "Yes"}, {R::kNo, "No"}}; break;
    case EMsgBoxType::kYesNoCancel: labels = {{R::kYes, "Yes"}, {R::kNo, "No"}, {R::kCancel, "Cancel"}}; break;
  }
  // A text too long for the editor first gets the editor's whole width,
  // then closer, smaller lines, so every line shows. The box always lies
  // inside the editor, buttons included.
  const float field = box.field ? kPromptFieldH : 0.0f;
  float w = std::min(420.0f, mWidth - 20.0f);
  const float maxH = float(mHeight) - 10.0f;
  box.lineH = 16.0f, box.textSize = 12.0f;
  size_t lines = WrapText(*this, MsgBoxBodyText(mMenuText), box.text, w - 20.0f).size();
  if (66.0f + field + 16.0f * float(lines) > maxH) {
    w = std::max(w, mWidth - 20.0f);
    lines = WrapText(*this, MsgBoxBodyText(mMenuText), box.text, w - 20.0f).size();
  }
  if (lines > 0 && 66.0f + field + 16.0f * float(lines) > maxH) {
    box.lineH = std::max(9.0f, (maxH - 66.0f - field) / float(lines));
    box.textSize = std::min(12.0f, box.lineH - 2.0f);
    lines = WrapText(*this, MsgBoxBodyText(mMenuText, box.textSize), box.text, w - 20.0f).size();
  }
  const float h = std::min(maxH, 60.0f + box.lineH * float(lines) + 30.0f + field);
  box.rect = GetBounds().GetCentredInside(w, h);
  box.buttons.clear();
  float bx = box.rect.R - 10.0f;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    box.buttons.insert(box.buttons.begin(), {it->first, IRECT(bx - 70, box.rect.B - 30, bx, box.rect.B - 8)});
    bx -= 78.0f;
  }
  if (box.field) {
    box.field->rect = IRECT(box.rect.L + 10, box.rect.B - 60, box.rect.R - 10, box.rect.B - 40);
    KeepCaretInView(*box.field);
  }
}

std::string IGraphics::GetMessageBoxText() const { return mMsgBox ? mMsgBox->text : std::string(); }
std::string IGraphics::GetMessageBoxCaption() const { return mMsgBox ? mMsgBox->caption : std::string(); }
std::vector<std::string> IGraphics::GetMessageBoxLines() const {
  if (!mMsgBox) return {};
  return WrapText(*this, MsgBoxBodyText(mMenuText, mMsgBox->textSize), mMsgBox->text, mMsgBox->rect.W() - 20.0f);
}

std::vector<IRECT> IGraphics::GetMessageBoxButtons() const {
  std::vector<IRECT> out;
  if (mMsgBox)
    for (const auto& b : mMsgBox->buttons) out.push_back(b.second);
  return out;
}

void IGraphics::AnswerMessageBox(EMsgBoxResult result) {
  if (!mMsgBox) return;
  std::string path;
  if (mMsgBox->field && result == EMsgBoxResult::kOK &&
      !mMsgBox->check(mMsgBox->field->field->GetText(), path)) {
    // Refused: said in the box, which stays open with the typed text.
    mMsgBox->text = mMsgBox->message + "\n" + path;
    LayoutMessageBox(*mMsgBox);
    MarkDirty(GetBounds());
    // The buttons may have moved from under the pointer.
    if (mMsgBox->hover >= 0) MsgBoxHover(mLastX, mLastY);
    return;
  }
  std::unique_ptr<MsgBox> box = std::move(mMsgBox);
  MarkDirty(GetBounds());  // the dim goes with the box
  if (mWindow) mWindow->RequestRedraw();
  if (box->field) {
    if (box->chosen) box->chosen(result == EMsgBoxResult::kOK ? path : std::string());
  } else if (box->completion) {
    box->completion(result);
  }
}

void IGraphics::MsgBoxHover(float x, float y) {
  int over = -1;
  for (size_t i = 0; i < mMsgBox->buttons.size(); ++i)
    if (mMsgBox->buttons[i].second.Contains(x, y)) over = int(i);
  if (over == mMsgBox->hover) return;
  // Only the two buttons change.
  for (int i : {mMsgBox->hover, over})
    if (i >= 0 && i < int(mMsgBox->buttons.size())) MarkDirty(mMsgBox->buttons[size_t(i)].second);
  mMsgBox->hover = over;
  if (mWindow) mWindow->RequestRedraw();
}

bool IGraphics::MsgBoxMouseDown(float x, float y) {
  if (mMsgBox->field && mMsgBox->field->rect.Contains(x, y)) {
    FieldClick(*mMsgBox->field, x);
    return true;
  }
  for (const auto& [result, r] : mMsgBox->buttons) {
    if (r.Contains(x, y)) {
      AnswerMessageBox(result);
      return true;
    }
  }
  return false;
}

void IGraphics::DrawMessageBox() {
  if (!mMsgBox) return;
  const MsgBox& m = *mMsgBox;
  FillRect(kDim, GetBounds());
  if (!InRegion(m.rect)) return;
  ClipTo(m.rect);
  FillRoundRect(kPanelBG, m.rect, 4);
  DrawRect(kPanelFrame, m.rect);
  IText title(14.0f, kPanelText, mMenuText.mFont, EAlign::Near, EVAlign::Top);
  DrawText(title, m.caption.c_str(), IRECT(m.rect.L + 10, m.rect.T + 8, m.rect.R - 10, m.rect.T + 24));
  const IText body = MsgBoxBodyText(mMenuText, m.textSize);
  const float textEnd = m.field ? m.field->rect.T - 4 : m.rect.B - 34;
  float y = m.rect.T + 32;
  for (const std::string& line : WrapText(*this, body, m.text, m.rect.W() - 20.0f)) {
    if (y + m.lineH - 2 > textEnd + 0.01f) break;  // what does not fit is cut
    DrawText(body, line.c_str(), IRECT(m.rect.L + 10, y, m.rect.R - 10, y + m.lineH - 2));
    y += m.lineH;
  }
  static const char* kNames[] = {"", "OK", "Cancel", "Yes", "No"};
  IText label(12.0f, kPanelText, mMenuText.mFont);
  for (size_t i = 0; i < m.buttons.size(); ++i) {
    const auto& [result, r] = m.buttons[i];
    FillRoundRect(kButtonFrame, r, 3);
    FillRoundRect(int(i) == m.hover ? kButtonHover : kButtonBG, IRECT(r.L + 1, r.T + 1, r.R - 1, r.B - 1), 2);
    DrawText(label, kNames[int(result)], r);
  }
  if (m.field) DrawField(*m.field);
  ClipToRegion();
}

// --- file dialogs ---

// The user's home folder: $HOME when it is an absolute path, else the
// password database's; empty when there is none.
static std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// The file prompt's answer: the path meant by what was typed, or why it
// cannot be taken. A name alone or a relative path lies in folder; "~" and
// "~/..." mean the home folder, as in a shell ("~name" is a plain name).
// A save adds the extension to a name without it, so a file to open that
// is not there under the typed name is the one with the extension: what
// was saved under a name loads under the same name. A name without an
// extension takes it even when neither file exists, so the error names the
// file the user meant.
static bool CheckPromptAnswer(const std::string& typed, const std::string& folder, EFileAction action,
                              const std::string& ext, std::string& out) {
  namespace fs = std::filesystem;
  if (typed.find_first_not_of(" \t") == std::string::npos) {
    out = "Please type a file name.";
    return false;
  }
  fs::path p(typed);
  if (typed == "~" || typed.rfind("~/", 0) == 0) {
    const std::string home = HomeFolder();
    if (home.empty()) {
      out = "There is no home folder. Please type the full path of the file.";
      return false;
    }
    p = fs::path(home) / typed.substr(std::min<size_t>(2, typed.size()));
  } else if (p.is_relative()) {
    if (folder.empty()) {
      out = "Please type the full path of the file.";
      return false;
    }
    p = fs::path(folder) / p;
  }
  const std::string name = p.filename().string();
  std::error_code ec;
  if (name.empty() || name == "." || name == ".." || fs::is_directory(p, ec)) {
    out = "\"" + typed + "\" is a folder. Please type a file name.";
    return false;
  }
  if (action == EFileAction::kSave && !ext.empty() && name == "." + ext) {
    out = "Please type a file name.";
    return false;
  }
  const std::string dotExt = "." + ext;
  const bool hasExt =
      name.size() > dotExt.size() && name.compare(name.size() - dotExt.size(), dotExt.size(), dotExt) == 0;
  if (action == EFileAction::kOpen && !ext.empty() && !hasExt && !fs::exists(fs::symlink_status(p, ec))) {
    fs::path withExt = p;
    withExt += dotExt;
    if (!p.has_extension() || fs::exists(fs::symlink_status(withExt, ec))) p = withExt;
  }
  out = p.string();
  return true;
}

void IGraphics::PromptForFile(std::string& file, std::string& path, EFileAction action, const char* ext,
                              IFileDialogCompletion completion, const char* title) {
  if (!mScriptedFiles.empty()) {
    std::optional<std::string> answer = std::move(mScriptedFiles.front());
    mScriptedFiles.pop_front();
    file = answer.value_or("");
    if (answer && !answer->empty()) path = std::filesystem::path(*answer).parent_path().string();
    if (completion) completion(file, path);
    return;
  }
  // A save dialog started on a folder alone fills its empty name field with
  // what the folder's entries begin with (zenity offers "VST3/" in a folder
  // that holds only that folder): a name given is offered instead.
  const std::string offered =
      action == EFileAction::kSave ? std::filesystem::path(file).filename().string() : std::string();
  file.clear();
  if (mFileJob) return;  // one dialog at a time
  const std::string start = path.empty() ? offered : path + "/" + offered;
  const std::string extension = ext && *ext ? ext : "";
  const std::string caption = title && *title ? title : action == EFileAction::kSave ? "Save file" : "Open file";
  std::vector<std::string> args;
  if (mUseDialogPrograms && OnPath("zenity")) {
    args = {"zenity", "--file-selection", "--title=" + caption, "--filename=" + start};
    if (action == EFileAction::kSave) args.push_back("--save"), args.push_back("--confirm-overwrite");
    if (!extension.empty()) args.push_back("--file-filter=*." + extension);
  } else if (mUseDialogPrograms && OnPath("kdialog")) {
    args = {"kdialog", "--title", caption, action == EFileAction::kSave ? "--getsavefilename" : "--getopenfilename",
            start.empty() ? std::string(".") : start};
    if (!extension.empty()) args.push_back("*." + extension);
  }
  if (!args.empty()) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      const pid_t pid = Spawn(args, fds[1]);
      close(fds[1]);
      if (pid > 0) {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        mFileJob = std::make_unique<FileJob>();
        mFileJob->pid = pid;
        mFileJob->fd = fds[0];
        mFileJob->completion = std::move(completion);
        return;
      }
      close(fds[0]);
    }
  }
  // No dialog program: a box in the editor asks for the name.
  if (mTextEntry) EndTextEntry(false);
  auto box = std::make_unique<MsgBox>();
  box->type = EMsgBoxType::kOKCancel;
  box->caption = caption;
  box->message = path.empty() ? "Type the full path of the file."
                              : "Folder: " + path + "\nType a file name, or a full path.";
  box->text = box->message;
  IText style = DefaultText();
  style.mSize = 13.0f;
  box->field = MakeField(style, IRECT(), "");
  box->check = [folder = path, action, extension](const std::string& typed, std::string& out) {
    return CheckPromptAnswer(typed, folder, action, extension, out);
  };
  box->chosen = [completion](const std::string& file) {
    if (!completion) return;
    completion(file, file.empty() ? std::string() : std::filesystem::path(file).parent_path().string());
  };
  OpenMessageBox(std::move(box));
}

void IGraphics::PollFileJob() {
  if (!mFileJob || mFileJob->pid <= 0) return;
  char buf[1024];
  for (;;) {
    const ssize_t n = read(mFileJob->fd, buf, sizeof buf);
    if (n > 0 && mFileJob->output.size() < 65536) mFileJob->output.append(buf, size_t(n));
    if (n <= 0) break;
  }
  int status = 0;
  if (waitpid(mFileJob->pid, &status, WNOHANG) != mFileJob->pid) return;
  std::string out = mFileJob->output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty();
  FinishFileDialog(ok ? std::optional<std::string>(out) : std::nullopt);
}

void IGraphics::FinishFileDialog(std::optional<std::string> answer) {
  std::unique_ptr<FileJob> job = std::move(mFileJob);
  if (job->fd >= 0) close(job->fd);
  if (job->completion) {
    std::string dir = answer ? std::filesystem::path(*answer).parent_path().string() : std::string();
    job->completion(answer.value_or(""), dir);
  }
}

// --- URLs ---

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*) {
  // An address starting with '-' would be read as an option by the opener.
  if (!url || !*url || url[0] == '-') return false;
  if (mRecordURLs) {
    mOpenedURLs.push_back(url);
    return true;
  }
  const pid_t pid = OnPath("xdg-open") ? Spawn({"xdg-open", url}) : -1;
  if (pid <= 0) {
    ShowOpenFailure(url, "No program to open it was found (xdg-open).");
    return false;
  }
  mURLJobs.emplace_back(int(pid), url);
  return true;
}

void IGraphics::PollURLJobs() {
  for (size_t i = 0; i < mURLJobs.size();) {
    int status = 0;
    const pid_t done = waitpid(pid_t(mURLJobs[i].first), &status, WNOHANG);
    if (done == 0) {
      ++i;
      continue;
    }
    const std::string url = std::move(mURLJobs[i].second);
    mURLJobs.erase(mURLJobs.begin() + std::ptrdiff_t(i));
    if (done > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      ShowOpenFailure(url, "The program that opens it (xdg-open) reported a failure.");
  }
}

void IGraphics::ShowOpenFailure(const std::string& url, const char* why) {
  ShowMessageBox(("Could not open:\n" + url + "\n" + why).c_str(), "Open", EMsgBoxType::kOK);
}
