#include "shell/sdl_input.hpp"

#include "shell/toolkit/window_layout.hpp"

namespace orvinade {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence starting at `text`, moves `text` past it and returns its code point.
char32_t NextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t code = 0;
  char32_t least = 0;  // the smallest code point that needs this many bytes
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;  // a stray continuation byte or an invalid lead
  }
  for (int i = 1; i < length; ++i) {
    if ((*text & 0xC0) != 0x80) return kReplacement;  // cut short; resume at this byte
    code = (code << 6) | (*text++ & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  return code;
}

void DeliverKey(FormEvents& events, std::int16_t code) {
  std::int16_t key = code;  // the handler takes it by reference
  events.Picture1_KeyPress(key);
}

// The keys whose character SDL does not send as text: it drops control characters.
void DeliverControlKey(const SDL_KeyboardEvent& key, FormEvents& events) {
  switch (key.keysym.sym) {
    case SDLK_ESCAPE:
      DeliverKey(events, 27);
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      DeliverKey(events, 13);
      break;
    case SDLK_BACKSPACE:
      DeliverKey(events, 8);
      break;
    case SDLK_TAB:
      DeliverKey(events, 9);
      break;
    default:
      break;  // no character: arrows, function keys, modifiers, and keys sent as text
  }
}

std::int16_t ButtonState(Uint32 state) {
  std::int16_t button = 0;
  if (state & SDL_BUTTON_LMASK) button |= 1;
  if (state & SDL_BUTTON_RMASK) button |= 2;
  if (state & SDL_BUTTON_MMASK) button |= 4;
  return button;
}

std::int16_t ShiftState(SDL_Keymod mod) {
  std::int16_t shift = 0;
  if (mod & KMOD_SHIFT) shift |= 1;
  if (mod & KMOD_CTRL) shift |= 2;
  if (mod & KMOD_ALT) shift |= 4;
  return shift;
}

void DeliverMotion(const SDL_MouseMotionEvent& motion, FormEvents& events) {
  const int x = motion.x - layout::kInnerLeft;
  const int y = motion.y - layout::kInnerTop;
  const bool on_inner = x >= 0 && x < layout::kInnerWidth && y >= 0 && y < layout::kInnerHeight;
  // With a button held SDL keeps the pointer captured, and the area follows it anywhere.
  if (!on_inner && motion.state == 0) return;
  std::int16_t button = ButtonState(motion.state);
  std::int16_t shift = ShiftState(SDL_GetModState());
  float user_x = layout::UserX(x);
  float user_y = layout::UserY(y);
  events.Picture1_MouseMove(button, shift, user_x, user_y);
}

bool InClientArea(int x, int y) {
  return x >= 0 && x < layout::kClientWidth && y >= 0 && y < layout::kClientHeight;
}

}  // namespace

std::vector<std::int16_t> CharacterCodes(const char* utf8) {
  std::vector<std::int16_t> codes;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  while (*text != 0) {
    const char32_t code = NextCodePoint(text);
    // A 16-bit code per character; those beyond U+FFFF have none of their own.
    const char32_t basic = code > 0xFFFF ? kReplacement : code;
    codes.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(basic)));
  }
  return codes;
}

bool DeliverInput(const SDL_Event& event, FormEvents& events) {
  switch (event.type) {
    case SDL_TEXTINPUT:
      for (const std::int16_t code : CharacterCodes(event.text.text)) DeliverKey(events, code);
      return true;
    case SDL_KEYDOWN:
      DeliverControlKey(event.key, events);
      return true;
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
      return true;
    case SDL_MOUSEMOTION:
      DeliverMotion(event.motion, events);
      return true;
    case SDL_MOUSEBUTTONUP:
      // A release away from the window (the pointer was captured) is no click.
      if (event.button.button == SDL_BUTTON_LEFT && InClientArea(event.button.x, event.button.y)) {
        events.Picture1_Click();
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
      // The first press's release has already given its click.
      if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2) {
        events.Picture1_DblClick();
      }
      return true;
    case SDL_MOUSEWHEEL:
      return true;
    default:
      return false;
  }
}

}  // namespace orvinade
