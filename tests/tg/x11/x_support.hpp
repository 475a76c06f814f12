// A private X server for the tests that need a display, and a second
// connection through which a test plays the user: it covers windows, moves the
// pointer, presses keys and buttons (XTEST) and reads back a window's pixels.
// No X header is visible here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zef::test {

// Starts Xvfb once per test program, on a display number it picks itself
// (-displayfd), and points $DISPLAY at it; stopped when the program ends.
// False with a reason when no X server could be started.
bool private_x_server(std::string& why);

// $DISPLAY names a display that nobody serves (for the failure paths).
void point_display_at_nothing();

class XClient {
 public:
  XClient();  // connects to $DISPLAY
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool connected() const;

  // The pixels of WINDOW as 0xRRGGBB, row by row from the top.
  std::vector<std::uint32_t> capture(unsigned long window, int width, int height);
  // Size, position on the screen and title (WM_NAME) of WINDOW.
  void geometry(unsigned long window, int& x, int& y, int& width, int& height);
  std::string title(unsigned long window);

  // Puts a black window over the screen rectangle, and takes it away again.
  void cover(int x, int y, int width, int height);
  void uncover();

  // Simulated input at screen position (x, y), keys by their X names ("a",
  // "Return", "BackSpace", "Up").
  void move_pointer(int x, int y);
  void press_key(std::string_view name);
  void type(std::string_view text);
  void click(int button);
  void sync();

  // From now on, notes the windows made on the screen; NEW_WINDOWS_SHOWN
  // returns the sizes (width, height) of those made and shown since then.
  void watch_new_windows();
  std::vector<std::pair<int, int>> new_windows_shown();
  // Ends the connections of the clients that made and showed those windows,
  // as xkill does; returns how many.
  int kill_new_windows();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zef::test
