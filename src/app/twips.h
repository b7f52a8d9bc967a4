// The layout's unit: twips, 1/1440 inch, 15 to the pixel at 96 dots per inch.
#pragma once

#include <QRect>

namespace app {

constexpr int Pixels(int twips) {
    return (twips + 7) / 15;
}

inline QRect Twips(int left, int top, int width, int height) {
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

}  // namespace app
