/*
 * Adapts stb_textedit to a one-line field whose text is a UTF-32 string. The macros before the
 * first include of stb_textedit.h tell the library how to read, measure, insert into and delete
 * from a FieldString, and which key codes mean which edits. The second include, with the
 * implementation macro, compiles the editor against those helpers. Impl owns the measuring
 * function, the string and the editor state. The string points at Impl's measure, so Impl stays at
 * one heap address for the field's life. Every horizontal position is the measured width of a
 * UTF-8 prefix.
 */
#include "text_field.h"

#include <string>

#include "font.h"
#include "igraphics.h"

namespace {
// measure points at the owning Impl's function. With it null, every width is 0.
struct FieldString {
  std::u32string text;
  TextField::Measure* measure = nullptr;
};

// Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
std::string ToUtf8(const char32_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const char32_t cp = s[i];
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
      out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)),
          out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

// A code point the field takes as text: no control character, no half of
// a UTF-16 surrogate pair (UTF-8 has no place for one), nothing past U+10FFFF.
int KeyToText(int key) {
  // This rejects '\n' and '\r', so the field never holds a line break. Negative keys count as
  // control, and codes carrying the shift bit lie above any code point, so they yield -1.
  const bool control = key < 0x20 || (key >= 0x7F && key <= 0x9F);
  const bool surrogate = key >= 0xD800 && key <= 0xDFFF;
  return !control && !surrogate && key <= kMaxCodePoint ? key : -1;
}

// Encodes and measures the whole prefix on each call; n past the end is cut to the text's length.
float PrefixWidth(const FieldString* s, int n) {
  if (!s->measure || n <= 0) return 0.0f;
  return (*s->measure)(ToUtf8(s->text.data(), std::min<size_t>(n, s->text.size())));
}
}  // namespace

#define STB_TEXTEDIT_CHARTYPE char32_t
#define STB_TEXTEDIT_POSITIONTYPE int
#define STB_TEXTEDIT_UNDOSTATECOUNT 32
#define STB_TEXTEDIT_UNDOCHARCOUNT 256
#define STB_TEXTEDIT_STRING FieldString
#define STB_TEXTEDIT_STRINGLEN(s) int((s)->text.size())
#define STB_TEXTEDIT_GETCHAR(s, i) ((s)->text[i])
#define STB_TEXTEDIT_NEWLINE U'\n'
// The width of character i of a row starting at n is a difference of prefix widths. For n 0 and i
// 2 it is PrefixWidth(3) minus PrefixWidth(2).
#define STB_TEXTEDIT_GETWIDTH(s, n, i) (PrefixWidth((s), (n) + (i) + 1) - PrefixWidth((s), (n) + (i)))
#define STB_TEXTEDIT_KEYTOTEXT(k) KeyToText(k)
#define STB_TEXTEDIT_DELETECHARS(s, i, n) ((s)->text.erase((i), (n)))
#define STB_TEXTEDIT_INSERTCHARS(s, i, c, n) (InsertChars((s), (i), (c), (n)))
#define STB_TEXTEDIT_LAYOUTROW(r, s, n) LayoutRow((r), (s), (n))
// The editing keys the layer has no EVirtualKey for lie with those keys,
// above every code point, so no character is read as one.
#define STB_TEXTEDIT_K_SHIFT 0x40000000
#define STB_TEXTEDIT_K_LEFT kVK_LEFT
#define STB_TEXTEDIT_K_RIGHT kVK_RIGHT
#define STB_TEXTEDIT_K_UP kVK_UP
#define STB_TEXTEDIT_K_DOWN kVK_DOWN
#define STB_TEXTEDIT_K_LINESTART kVK_HOME
#define STB_TEXTEDIT_K_LINEEND kVK_END
#define STB_TEXTEDIT_K_TEXTSTART (kVK_TAB + 1)
#define STB_TEXTEDIT_K_TEXTEND (kVK_TAB + 2)
#define STB_TEXTEDIT_K_DELETE kVK_DELETE
#define STB_TEXTEDIT_K_BACKSPACE kVK_BACK
#define STB_TEXTEDIT_K_UNDO (kVK_TAB + 3)
#define STB_TEXTEDIT_K_REDO (kVK_TAB + 4)
#define STB_TEXTEDIT_K_PGUP (kVK_TAB + 5)
#define STB_TEXTEDIT_K_PGDOWN (kVK_TAB + 6)

#include "stb/stb_textedit.h"

namespace {
bool InsertChars(FieldString* s, int i, const char32_t* c, int n) {
  // Refuses a position outside 0..length, a negative count, or a result longer than 4096 code
  // points. The false result tells stb that nothing was inserted.
  if (i < 0 || i > int(s->text.size()) || n < 0 || s->text.size() + n > 4096) return false;
  s->text.insert(size_t(i), c, size_t(n));
  return true;
}

// The whole text is one row, one unit tall, from 0 to its full width. Click's y of 0.5 falls
// inside that row, so only x picks the position.
void LayoutRow(StbTexteditRow* r, FieldString* s, int start) {
  r->x0 = 0.0f;
  r->x1 = PrefixWidth(s, int(s->text.size()));
  r->baseline_y_delta = 1.0f;
  r->ymin = 0.0f;
  r->ymax = 1.0f;
  r->num_chars = int(s->text.size()) - start;
}
}  // namespace

#define STB_TEXTEDIT_IMPLEMENTATION
#include "stb/stb_textedit.h"

struct TextField::Impl {
  Measure measure;
  FieldString str;
  STB_TexteditState state{};
};

// The measure is moved into Impl before the string takes its address. The 1 puts stb in
// single-line mode.
TextField::TextField(Measure measure) : mImpl(std::make_unique<Impl>()) {
  mImpl->measure = std::move(measure);
  mImpl->str.measure = &mImpl->measure;
  stb_textedit_initialize_state(&mImpl->state, 1);
}

TextField::~TextField() = default;

void TextField::SetText(const std::string& utf8) {
  mImpl->str.text.clear();
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t cp = NextCodepoint(utf8.data(), utf8.size(), i);
    if (cp >= 32 && cp != 0x7F) mImpl->str.text.push_back(char32_t(cp));
  }
  // Re-initialising also clears the undo history. Example: "abc" leaves the selection 0..3 with
  // the cursor at 3.
  stb_textedit_initialize_state(&mImpl->state, 1);
  mImpl->state.select_start = 0;
  mImpl->state.select_end = int(mImpl->str.text.size());
  mImpl->state.cursor = int(mImpl->str.text.size());
}

std::string TextField::GetText() const { return ToUtf8(mImpl->str.text.data(), mImpl->str.text.size()); }

bool TextField::Key(int key, bool shift) {
  const bool editing = key == kVK_BACK || key == kVK_DELETE || key == kVK_LEFT || key == kVK_RIGHT ||
                       key == kVK_HOME || key == kVK_END || key == kVK_UP || key == kVK_DOWN;
  // Keys that are neither editing keys nor text, such as a control code like 0x0D, return false so
  // the caller can handle them.
  if (!editing && KeyToText(key) < 0) return false;
  // Only editing keys get the shift bit. A shifted typed character arrives as its own code point
  // and must not be read as a selection move.
  stb_textedit_key(&mImpl->str, &mImpl->state, editing && shift ? (key | STB_TEXTEDIT_K_SHIFT) : key);
  return true;
}

void TextField::SelectAll() {
  mImpl->state.select_start = 0;
  mImpl->state.select_end = mImpl->state.cursor = int(mImpl->str.text.size());
}

void TextField::Click(float x) { stb_textedit_click(&mImpl->str, &mImpl->state, x, 0.5f); }

float TextField::CursorX() const { return PrefixWidth(&mImpl->str, mImpl->state.cursor); }

// select_start may lie after select_end after a leftward selection, so the ends are ordered. Equal
// ends give from == to.
void TextField::Selection(float& from, float& to) const {
  const int a = std::min(mImpl->state.select_start, mImpl->state.select_end);
  const int b = std::max(mImpl->state.select_start, mImpl->state.select_end);
  from = PrefixWidth(&mImpl->str, a);
  to = PrefixWidth(&mImpl->str, b);
}
