// Which picture goes to the compositor, and when: at most one per frame it asks for. A tick's
// picture goes at once when no frame is awaited; otherwise only the newest is kept, and it goes
// when the compositor asks for the next frame, unless it is the one already on screen. Pure: it
// knows the pictures only as handles, and sends nothing itself.
#pragma once

namespace orvinade::wayland {

// `Buffer` is a pointer-like handle; a null one is no picture.
template <typename Buffer>
class FramePacer {
 public:
  // A tick's picture. True: it goes now, with a request for the next frame; false: a frame is
  // awaited, and it is kept as the newest until then.
  bool Show(Buffer picture) {
    newest_ = picture;
    if (awaiting_) return false;
    Sent();
    return true;
  }

  // The frame awaited is asked for. The picture to send now, with a request for the next frame;
  // null when the one on screen is the newest, and then the next Show goes at once.
  Buffer Done() {
    awaiting_ = false;
    if (newest_ == on_screen_) return nullptr;
    Sent();
    return on_screen_;
  }

  // `picture` went outside the pacing (the empty picture area, a new surface): it is on screen
  // and the newest. A frame awaited is still awaited.
  void SentAtOnce(Buffer picture) { newest_ = on_screen_ = picture; }

  // The frame awaited will never be asked for (its surface is gone): the next Show goes at once.
  void Forget() { awaiting_ = false; }

  bool awaiting() const { return awaiting_; }
  Buffer newest() const { return newest_; }
  Buffer on_screen() const { return on_screen_; }

 private:
  void Sent() {
    on_screen_ = newest_;
    awaiting_ = true;
  }

  Buffer newest_ = nullptr;
  Buffer on_screen_ = nullptr;
  bool awaiting_ = false;
};

}  // namespace orvinade::wayland
