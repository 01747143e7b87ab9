#pragma once
// Turns the resources' 16-colour images into the platform's images and icons.
// Platform-internal: includes Qt.

#include "ResourceTypes.h"

#include <QIcon>
#include <QImage>

namespace kestrin::internal {

// The standard 16-colour palette, 0xAARRGGBB, index 0 black .. 15 white.
QRgb Palette16(int index);
// An ARGB image of the picture; 'T' pixels transparent, malformed pixels black.
QImage ToQImage(const CImage16& image);
// All sizes of an icon group.
QIcon ToQIcon(const CIconGroup& group);

} // namespace kestrin::internal
