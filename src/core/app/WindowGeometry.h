#pragma once
// The main window's position and size, as Config.ini keeps it and the
// communication log reports it, and how a stored geometry is fitted to the
// screen it opens on.

#include <QMargins>
#include <QRect>
#include <algorithm>

namespace tolmaset {

struct WindowGeometry {
  int left = 0, top = 0, height = 0, width = 0;
  bool operator==(const WindowGeometry &) const = default;
};

// Where the window opens when Config.ini holds nothing yet.
inline constexpr WindowGeometry DefaultWindowGeometry{.left = 5, .top = 5, .height = 765, .width = 1275};

// g (left and top of the frame, width and height of the window's inside)
// reduced and moved so that the whole frame lies in area, the screen's
// free area; frame is the width of the window manager's frame on each side.
// A geometry that fits is kept as it is.
inline WindowGeometry fitToArea(const WindowGeometry &g, const QRect &area, const QMargins &frame) {
  if (!area.isValid())
    return g;
  WindowGeometry r = g;
  const int extraW = frame.left() + frame.right();
  const int extraH = frame.top() + frame.bottom();
  r.width = std::max(1, std::min(g.width, area.width() - extraW));
  r.height = std::max(1, std::min(g.height, area.height() - extraH));
  r.left = std::clamp(g.left, area.left(), std::max(area.left(), area.right() + 1 - r.width - extraW));
  r.top = std::clamp(g.top, area.top(), std::max(area.top(), area.bottom() + 1 - r.height - extraH));
  return r;
}

} // namespace tolmaset
