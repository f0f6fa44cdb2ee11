#pragma once
// The main window's position and size, as Config.ini keeps it and the
// communication log reports it.

namespace tolmaset {

struct WindowGeometry {
  int left = 0, top = 0, height = 0, width = 0;
  bool operator==(const WindowGeometry &) const = default;
};

} // namespace tolmaset
