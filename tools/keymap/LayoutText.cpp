#include "tools/keymap/LayoutText.h"

#include <cstdio>
#include <string>

#include "lib/codepage/CodePage.h"
#include "tools/keymap/SlotText.h"

namespace keymap {
namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// What a slot plays: the typed keys, the command, the mode button, the
// long press.
std::string Does(const keys::KeyMap& map, int s) {
  std::string does;
  const keys::KeySlot slot = map.Slot(s);
  if (slot.KEY != 0) does = "types \"" + Printable(TypedText(slot)) + "\" (" + VkText(slot) + ")";
  if (!slot.EXEC.empty()) does += (does.empty() ? "starts " : ", starts ") + Printable(slot.EXEC);
  if (slot.SWITCH) does += does.empty() ? "switches the mode" : ", switches the mode";
  if (does.empty()) does = "nothing";
  const keys::SlotHold& hold = map.hold[s];
  if (hold.mode == keys::HoldMode::Long) {
    const keys::KeySlot held = map.LongSlot(s);
    does += "; held " + std::to_string(hold.longMs) + " ms: ";
    does += held.KEY != 0 ? "\"" + Printable(TypedText(held)) + "\"" : held.EXEC.empty() ? "nothing" : Printable(held.EXEC);
  } else if (hold.mode == keys::HoldMode::Once) {
    does += "; once per press";
  }
  return does;
}

// The values of one slot section that were there and not taken.
void PrintRefused(const std::string& section, const keys::SlotReport& r) {
  for (int k = 0; k < keys::kReadKeyCount; ++k) {
    const std::string why = Why(r.source[k], r.found[k]);
    if (!why.empty()) std::printf("    %s: %s %s, so the default\n", section.c_str(), keys::kKeyNames[k], why.c_str());
  }
  for (int k = 0; k < keys::kHoldKeyCount; ++k) {
    if (r.HoldRefused(keys::HoldKeyName(k)))
      std::printf("    %s: %s %s, so the default\n", section.c_str(), keys::kHoldKeyNames[k],
                  HoldWhy(r.hold[k], r.holdFound[k]).c_str());
  }
  if (r.switchValue != keys::HoldValue::Absent && r.switchValue != keys::HoldValue::Taken)
    std::printf("    %s: %s %s, so the default\n", section.c_str(), keys::kSwitchKeyName,
                HoldWhy(r.switchValue, r.switchFound).c_str());
}

const char* ProblemText(keys::LayoutProblem::Kind kind) {
  switch (kind) {
    case keys::LayoutProblem::Kind::NoLayout: return "belongs to no [LAYOUT_n] section: never plays";
    case keys::LayoutProblem::Kind::BadSlot: return "is not a slot (KEY_1 to KEY_32): never plays";
    case keys::LayoutProblem::Kind::NeverPlays: return "has neither PROGRAM nor MODE: never plays";
    case keys::LayoutProblem::Kind::EmptyProgram: return "PROGRAM names no program";
  }
  return "";
}

}  // namespace

void PrintLayouts(const keys::KeyMap& everywhere, const keys::Layouts& layouts, const keys::LayoutsReport& report) {
  bool switches = false;
  for (int s = 0; s < keys::kSlotCount; ++s) switches = switches || everywhere.SWITCH[s];
  if (layouts.Empty() && report.problems.empty() && !switches) return;
  std::printf("\nLayouts (a slot that a layout leaves empty plays the one above):\n");
  if (layouts.Empty()) std::printf("  none\n");
  for (std::size_t i = 0; i < layouts.list.size(); ++i) {
    const keys::Layout& l = layouts.list[i];
    std::string when = l.programs.empty() ? "every program" : Joined(l.programs);
    if (l.programs.empty() && l.mode.empty()) when = "no program and no mode";
    when += l.mode.empty() ? ", in every mode" : ", in the mode " + Printable(l.mode);
    std::printf("  [%s] %s: %s\n", l.section.c_str(), Printable(l.name).c_str(), when.c_str());
    int slots = 0;
    for (int s = 0; s < keys::kSlotCount; ++s) {
      if (!l.hasSlot[s]) continue;
      if (l.map.HasAction(s)) {
        ++slots;
        std::printf("    %-7s %s\n", keys::SectionName(s).c_str(), Does(l.map, s).c_str());
      }
      if (i < report.slots.size()) PrintRefused(l.section + "." + keys::SectionName(s), report.slots[i].slots[s]);
    }
    if (slots == 0) std::printf("    no slot of its own: it plays the everywhere map\n");
  }
  std::string modes;
  for (const std::string& m : layouts.modes) modes += (modes.empty() ? "" : ", ") + Printable(m);
  std::printf("  Modes, in the order the mode button (SWITCH=1) steps through them: %s\n", modes.c_str());
  if (!switches && layouts.modes.size() > 1) {
    bool anyButton = false;
    for (const keys::Layout& l : layouts.list)
      for (int s = 0; s < keys::kSlotCount; ++s) anyButton = anyButton || (l.hasSlot[s] && l.map.SWITCH[s]);
    if (!anyButton) std::printf("  No slot has SWITCH=1: the modes after the first are never on.\n");
  }
  for (const keys::LayoutProblem& p : report.problems)
    std::printf("  [%s] %s\n", p.section.c_str(), ProblemText(p.kind));
}

}  // namespace keymap
