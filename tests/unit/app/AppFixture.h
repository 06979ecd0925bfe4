// A started program on the simulated platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Main.h"
#include "app/Texts.h"
#include "platform/sim/SimPlatform.h"

namespace apptest {

inline const std::string kDir = "C:\\Program Files\\ZEMRO2";
inline std::string InDir(const std::string& name) { return kDir + "\\" + name; }

class AppTest : public ::testing::Test {
 protected:
  sim::Session session;
  std::unique_ptr<sim::SimPlatform> platform = std::make_unique<sim::SimPlatform>(session);
  std::unique_ptr<app::TMain> main;

  sim::SimPlatform& P() { return *platform; }
  sim::SimFiles& Files() { return session.files; }

  void Start(update::PublicKeys updateKeys = update::PublisherKeys()) {
    platform->SetTitle(app::text::kTitle);
    main = std::make_unique<app::TMain>(platform->Roles(), std::move(updateKeys));
  }
  // Puts a key map in place before the start.
  void KeyMapFile(const std::string& text) { Files().files[InDir("ZEMRO2.ini")] = text; }

  int ActiveHotKeys() const {
    int n = 0;
    for (auto* hk : platform->hotKeys) n += hk->Active() ? 1 : 0;
    return n;
  }
};

}  // namespace apptest
