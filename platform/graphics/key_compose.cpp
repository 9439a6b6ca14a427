/*
 * Picks the compose table's locale from the environment and runs keysyms through libxkbcommon's
 * compose state. The first Feed builds a context, loads that locale's table and keeps only the
 * state, which holds the table. Later calls reuse the state until Free drops it and clears
 * mLoaded. Each keysym advances the state, and the state's status maps to a Step. After a composed
 * or cancelled sequence the state is reset, so the next key starts a new one.
 */
#include "key_compose.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>

#include "font.h"

std::string ComposeLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* named = nullptr;
  // The first non-empty value decides, even when it names no UTF-8 locale; later values are not
  // tried then.
  for (const char* v : {lcAll, lcCtype, lang})
    if (v && *v) {
      named = v;
      break;
    }
  if (!named) return "C.UTF-8";
  // language[_territory][.codeset][@modifier]; the codeset's spellings
  // differ ("UTF-8", "utf8").
  const char* dot = std::strchr(named, '.');
  // Example: "sr_RS.UTF-8@latin" yields "UTF-8" up to the '@'; dropping '-' and lowercasing gives
  // "utf8", so the whole name is returned. "en_US.ISO-8859-1" gives "iso88591" and "de_DE", with
  // no dot, gives "", and both yield "C.UTF-8".
  std::string codeset;
  if (dot)
    for (const char* c = dot + 1; *c && *c != '@'; ++c)
      if (*c != '-') codeset += char(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return codeset == "utf8" ? std::string(named) : std::string("C.UTF-8");
}

KeyComposer::Step KeyComposer::Feed(uint32_t keysym, std::u32string& composed) {
  composed.clear();
  if (!mLoaded) {
    mLoaded = true;
    // No keymaps are compiled here: the context needs no include paths.
    if (xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES)) {
      const std::string locale = ComposeLocale(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
      if (xkb_compose_table* table =
              xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS)) {
        // The state holds the table, and the table the context.
        mState = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
        xkb_compose_table_unref(table);
      }
      xkb_context_unref(context);
    }
  }
  // Without a state every key is kNone. A keysym the state ignores returns before its status is
  // read, so a pending sequence stays pending.
  if (!mState || xkb_compose_state_feed(mState, keysym) == XKB_COMPOSE_FEED_IGNORED) return Step::kNone;
  switch (xkb_compose_state_get_status(mState)) {
    case XKB_COMPOSE_COMPOSING:
      return Step::kPending;
    case XKB_COMPOSE_CANCELLED:
      xkb_compose_state_reset(mState);
      return Step::kCancelled;
    case XKB_COMPOSE_COMPOSED: {
      char text[64];
      // The call returns the length the whole string needs, as snprintf does. If n reaches the
      // buffer size the text was cut, so the single result keysym is converted instead. If that
      // converts to 0, composed stays empty.
      const int n = xkb_compose_state_get_utf8(mState, text, sizeof text);
      if (n > 0 && size_t(n) < sizeof text) {
        // NextCodepoint advances i itself, so the loop has no increment.
        for (size_t i = 0; i < size_t(n);) composed += char32_t(NextCodepoint(text, size_t(n), i));
      } else if (const uint32_t c = xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(mState))) {
        composed += char32_t(c);
      }
      xkb_compose_state_reset(mState);
      return Step::kComposed;
    }
    case XKB_COMPOSE_NOTHING:
      break;
  }
  return Step::kNone;
}

void KeyComposer::Reset() {
  if (mState) xkb_compose_state_reset(mState);
}

void KeyComposer::Free() {
  if (mState) xkb_compose_state_unref(mState);
  mState = nullptr;
  mLoaded = false;
}
