// The program's texts in Qt's strings.
#pragma once

#include <QString>

#include "platform/Types.h"
#include "platform/x11/DisplayText.h"

namespace plat::x11 {

inline QString Display(const AnsiString& text) { return QString::fromStdString(DisplayUtf8(text)); }

}  // namespace plat::x11
