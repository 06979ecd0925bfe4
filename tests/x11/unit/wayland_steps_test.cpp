// The decisions of the desktop's Wayland pieces: the shared-memory buffer
// of a frame at a scale, which buffer a frame goes into, a layer surface's
// steps, and when the key map editor warns that the desktop may take a key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/linux/wayland/SurfaceSteps.h"

namespace plat::desktop::wayland {
namespace {

TEST(WaylandSteps, WaylandPlatform) {
  for (const char* name : {"wayland", "wayland-egl", "wayland-brcm"}) EXPECT_TRUE(WaylandPlatform(name)) << name;
  for (const char* name : {"xcb", "offscreen", "minimal", "", "eglfs-wayland"}) EXPECT_FALSE(WaylandPlatform(name)) << name;
}

TEST(WaylandSteps, BufferShapeAtAScale) {
  const struct {
    int width, height;
    double ratio;
    int scale, pixelsWide, pixelsHigh;
  } cases[] = {
      {250, 90, 1.0, 1, 250, 90},
      {250, 90, 2.0, 2, 500, 180},
      // A fractional ratio is drawn at the next whole scale, never below.
      {250, 90, 1.25, 2, 500, 180},
      {250, 90, 1.5, 2, 500, 180},
      {250, 90, 3.0, 3, 750, 270},
      // A ratio computed as a shade over a whole one is that whole one.
      {250, 90, 2.0000000001, 2, 500, 180},
      // Below 1 (a small QT_SCALE_FACTOR) the buffer keeps one pixel per
      // logical pixel.
      {250, 90, 0.75, 1, 250, 90},
  };
  for (const auto& c : cases) {
    const auto shape = ShapeFor(c.width, c.height, c.ratio);
    ASSERT_TRUE(shape) << c.ratio;
    EXPECT_EQ(shape->scale, c.scale) << c.ratio;
    EXPECT_EQ(shape->width, c.pixelsWide) << c.ratio;
    EXPECT_EQ(shape->height, c.pixelsHigh) << c.ratio;
    // Four bytes a pixel (XRGB8888), rows without padding.
    EXPECT_EQ(shape->stride, c.pixelsWide * 4) << c.ratio;
    EXPECT_EQ(shape->bytes, std::size_t(c.pixelsWide) * 4 * c.pixelsHigh) << c.ratio;
  }
}

TEST(WaylandSteps, NoBufferThatNoCompositorTakes) {
  const struct {
    int width, height;
    double ratio;
  } cases[] = {{0, 90, 1}, {250, 0, 1}, {-1, 90, 1}, {250, 90, 0}, {250, 90, -2}, {250, 90, std::nan("")},
               {250, 90, 1e9}, {16385, 10, 1}, {8193, 10, 2}, {10, 16385, 1}};
  for (const auto& c : cases)
    EXPECT_FALSE(ShapeFor(c.width, c.height, c.ratio)) << c.width << "x" << c.height << " at " << c.ratio;
  // The largest that fits: 16384 pixels a side, whatever the scale.
  EXPECT_TRUE(ShapeFor(8192, 10, 2));
  EXPECT_TRUE(ShapeFor(16384, 16384, 1));
}

TEST(WaylandSteps, ABufferTheCompositorHoldsIsNeverDrawnInto) {
  const BufferShape one = *ShapeFor(250, 90, 1), two = *ShapeFor(250, 90, 2);
  using K = BufferChoice::Kind;
  const struct {
    const char* what;
    std::vector<BufferUse> buffers;
    BufferShape want;
    K kind;
    std::size_t index;
  } cases[] = {
      {"none yet", {}, one, K::Make, 0},
      {"a free one of the shape", {{one, true}, {one, false}}, one, K::Reuse, 1},
      {"the first free one", {{one, false}, {one, false}}, one, K::Reuse, 0},
      {"all held, room for one more", {{one, true}, {one, true}}, one, K::Make, 0},
      {"all held, no room", {{one, true}, {one, true}, {one, true}}, one, K::Wait, 0},
      {"free but of another scale", {{one, false}}, two, K::Make, 0},
      {"free but of another scale, no room", {{one, false}, {two, true}, {two, true}}, two, K::Wait, 0},
  };
  for (const auto& c : cases) {
    const BufferChoice got = ChooseBuffer(c.buffers, c.want, 3);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    if (c.kind == K::Reuse) {
      EXPECT_EQ(got.index, c.index) << c.what;
    }
  }
}

// Events of the program and the compositor, and the step each one takes.
enum class E { Show, Hide, Configured, Closed, Changed };

LayerLife::Step Apply(LayerLife& life, E e) {
  switch (e) {
    case E::Show: return life.Show();
    case E::Hide: return life.Hide();
    case E::Configured: return life.Configured();
    case E::Closed: return life.Closed();
    case E::Changed: return life.Changed();
  }
  return LayerLife::Step::None;
}

TEST(WaylandSteps, LayerSurfaceDrawsOnlyOnceConfigured) {
  using S = LayerLife::Step;
  const struct {
    const char* what;
    std::vector<std::pair<E, S>> steps;
    bool shown;
  } cases[] = {
      // A buffer before the first configure is a protocol error that ends
      // the connection: a change in the meantime draws nothing.
      {"show, change, configure",
       {{E::Show, S::Create}, {E::Changed, S::None}, {E::Configured, S::Draw}, {E::Changed, S::Draw}},
       true},
      {"a second show is no second surface", {{E::Show, S::Create}, {E::Show, S::None}, {E::Configured, S::Draw}}, true},
      // Acknowledged and committed; the frame shown stands.
      {"a later configure", {{E::Show, S::Create}, {E::Configured, S::Draw}, {E::Configured, S::Commit}}, true},
      {"hidden, a change draws nothing",
       {{E::Show, S::Create}, {E::Configured, S::Draw}, {E::Hide, S::Destroy}, {E::Changed, S::None}},
       false},
      {"hidden before configured", {{E::Show, S::Create}, {E::Hide, S::Destroy}, {E::Hide, S::None}}, false},
      // Shown again, the new surface waits for its own first configure.
      {"shown again",
       {{E::Show, S::Create},
        {E::Configured, S::Draw},
        {E::Hide, S::Destroy},
        {E::Show, S::Create},
        {E::Changed, S::None},
        {E::Configured, S::Draw}},
       true},
      // The compositor closed it (its output went away): gone, and a show
      // makes it anew.
      {"closed", {{E::Show, S::Create}, {E::Configured, S::Draw}, {E::Closed, S::Destroy}, {E::Changed, S::None}}, false},
      {"closed, then shown",
       {{E::Show, S::Create}, {E::Configured, S::Draw}, {E::Closed, S::Destroy}, {E::Show, S::Create}},
       true},
      {"nothing to hide or close", {{E::Hide, S::None}, {E::Closed, S::None}, {E::Configured, S::None}}, false},
  };
  for (const auto& c : cases) {
    LayerLife life;
    for (std::size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(Apply(life, c.steps[i].first), c.steps[i].second) << c.what << ", event " << i;
    EXPECT_EQ(life.Shown(), c.shown) << c.what;
  }
}

enum class I { Begin, BeginUnasked, Active, Inactive, Late, End };

TEST(WaylandSteps, EditorWarnsWhileTheDesktopKeepsItsShortcuts) {
  const struct {
    const char* what;
    std::vector<std::pair<I, bool>> steps;  // an event, and whether the editor warns after it
  } cases[] = {
      {"granted at once", {{I::Begin, false}, {I::Active, false}, {I::Late, false}, {I::End, false}}},
      // The compositor lacks the protocol, or the window had no surface.
      {"not asked", {{I::BeginUnasked, true}, {I::End, false}}},
      {"refused", {{I::Begin, false}, {I::Inactive, true}, {I::End, false}}},
      // GNOME asks the user first; sway with inhibiting turned off never
      // answers.
      {"no answer in time", {{I::Begin, false}, {I::Late, true}, {I::End, false}}},
      {"a late grant", {{I::Begin, false}, {I::Late, true}, {I::Active, false}}},
      // The user took the shortcuts back (KWin, sway's own command), and
      // gave them again.
      {"withdrawn and given again", {{I::Begin, false}, {I::Active, false}, {I::Inactive, true}, {I::Active, false}}},
      // Answers after the record has ended change nothing, and a new
      // record waits for its own answer.
      {"after the end",
       {{I::Begin, false}, {I::Inactive, true}, {I::End, false}, {I::Inactive, false}, {I::Late, false},
        {I::Begin, false}}},
  };
  for (const auto& c : cases) {
    InhibitState state;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      switch (c.steps[i].first) {
        case I::Begin: state.Begin(true); break;
        case I::BeginUnasked: state.Begin(false); break;
        case I::Active: state.Active(); break;
        case I::Inactive: state.Inactive(); break;
        case I::Late: state.Late(); break;
        case I::End: state.End(); break;
      }
      EXPECT_EQ(state.Warns(), c.steps[i].second) << c.what << ", event " << i;
    }
  }
}

}  // namespace
}  // namespace plat::desktop::wayland
