#include "platform/x11/DisplayText.h"

#include "lib/codepage/CodePage.h"

namespace plat::x11 {

std::string DisplayUtf8(const std::string& bytes) {
  return codepage::IsUtf8(bytes) ? bytes : codepage::Cp1251ToUtf8(bytes);
}

}  // namespace plat::x11
