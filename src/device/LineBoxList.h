#pragma once
// The attached LineBoxes, from the FTDI device listing.

#include "remote/LineBox.h"

namespace tolmaset {

// On a listing failure: an empty listing and *error set.
LineBoxListing listLineBoxes(QString *error = nullptr);

} // namespace tolmaset
