// The program's texts in Qt's strings.
#pragma once

#include <QString>

#include "platform/Types.h"
#include "lib/codepage/DisplayText.h"

namespace plat::desktop {

inline QString Display(const AnsiString& text) { return QString::fromStdString(codepage::DisplayUtf8(text)); }

}  // namespace plat::desktop
