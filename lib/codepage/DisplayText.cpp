/*
 * Tests for UTF-8 first, so plain ASCII passes through unchanged.
 */
#include "lib/codepage/DisplayText.h"

#include "lib/codepage/CodePage.h"

namespace codepage {

std::string DisplayUtf8(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : Cp1251ToUtf8(bytes);
}

}  // namespace codepage
