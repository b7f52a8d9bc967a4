// Pointer pictures read from .cur and .ico files beside the program.
#pragma once

#include <QCursor>
#include <QString>
#include <optional>

namespace app {

// The picture with the hot spot that a .cur file names (an .ico points with its centre); none when
// the file cannot be read as a picture.
std::optional<QCursor> LoadCursorFile(const QString& path);

}  // namespace app
