// The key map editor's modal questions on Windows: the close question, the
// yes-or-no questions, the file picker of "Обзор…", and "Для программы…".
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "platform/Platform.h"

namespace plat::win {

// The close question with unsaved edits, its answers named by the program.
SaveAnswer AskSaveQuestion(HWND owner, const KeyMapWindowDesc& desc);
// A question answered Да or Нет (true), the answers named by the program.
bool AskYesNoQuestion(HWND owner, const KeyMapWindowDesc& desc, const AnsiString& question);
// The chosen program's path, or empty.
AnsiString PickProgramFile(HWND owner, const KeyMapWindowDesc& desc);
// A small dialog with the program (a list of the programs open now that
// also takes a typed name), the layout's name and its mode.
std::optional<KeyMapLayoutAnswer> AskLayoutQuestion(HWND owner, HINSTANCE instance, const KeyMapWindowDesc& desc,
                                                    const std::vector<AnsiString>& openPrograms,
                                                    const KeyMapLayoutAnswer& current);

}  // namespace plat::win
