// The X window that shows the page. It owns the display connection, the
// window and a cairo surface on it; it draws nothing itself, it only copies a
// page (page.hpp) into the window and reports the window's events. No X
// header is visible here.
#pragma once

#include <memory>
#include <string>

#include "tg/x11/page.hpp"

namespace zef::tg_x11 {

struct InputEvent {
  enum class Kind { expose, key, button, motion, leave };
  Kind kind = Kind::expose;
  int x = 0;  // pointer position in window pixels
  int y = 0;
  int button = 0;        // 1 to 5 for a button press
  std::string text;      // the characters a key typed (ISO 8859-1), often empty
  std::string key_name;  // the key's X name: "a", "Return", "BackSpace", "Up", ...
  bool modifier = false; // a shift, control, alt or lock key on its own
};

// ACTION runs when the connection to the X server is lost (the server ended
// or killed the window's client) after an "ERROR: " line; it must end the
// process. Without one the process ends with exit code 2.
void set_connection_lost_action(void (*action)());

class Window {
 public:
  // Connects to the X display named by $DISPLAY, creates a window with a
  // client area of WIDTH x HEIGHT pixels at the screen's top-left corner,
  // shows it and waits for its first exposure. On failure returns nullptr and
  // sets REASON to a sentence naming the display.
  static std::unique_ptr<Window> open(int width, int height, const std::string& title, std::string& reason);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Copies PAGE to the window's background on the X server, so that the
  // server repaints any part of the window that was covered, even while the
  // program is busy, and waits until the server has it.
  void present(const Page& page);
  // Takes the window's pending exposure and structure events off the queue
  // (input events stay queued for the interactive routines); true when part of
  // the window was exposed and must be painted again.
  bool take_exposures();
  // Pointer motion and leave events are reported only while listening.
  void listen_pointer(bool on);
  // Waits for the next exposure, key, button, motion or leave event.
  InputEvent wait_event();
  // The pointer position in window pixels; false when it is not in the window.
  bool pointer(int& x, int& y);

  void set_title(const std::string& title);
  void client_size(int& width, int& height);
  unsigned long id() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zef::tg_x11
