#pragma once
// Status codes of the USB interface operations (0 = success), shared by
// every backend so callers see one set of results whatever the port.

namespace tolmaset {

enum FtStatus : int {
  FT_OK = 0,
  FT_INVALID_HANDLE = 1,
  FT_DEVICE_NOT_FOUND = 2,
  FT_DEVICE_NOT_OPENED = 3,
  FT_IO_ERROR = 4,
  FT_INSUFFICIENT_RESOURCES = 5,
  FT_INVALID_PARAMETER = 6,
  FT_INVALID_BAUD_RATE = 7,
};

} // namespace tolmaset
