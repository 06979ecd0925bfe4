#include "platform/linux/wayland/SurfaceSteps.h"

#include <algorithm>
#include <cmath>

namespace plat::desktop::wayland {

namespace {
// Larger than any output; wlroots and KWin refuse buffers beyond it.
constexpr int kMostPixels = 16384;
// A ratio beyond this is a fault of the caller, not a screen.
constexpr double kMostScale = 8;
}  // namespace

bool WaylandPlatform(const std::string& qtPlatform) { return qtPlatform.rfind("wayland", 0) == 0; }

bool operator==(const BufferShape& a, const BufferShape& b) {
  return a.scale == b.scale && a.width == b.width && a.height == b.height && a.stride == b.stride &&
         a.bytes == b.bytes;
}

std::optional<BufferShape> ShapeFor(int width, int height, double ratio) {
  if (width <= 0 || height <= 0 || !(ratio > 0) || ratio > kMostScale) return std::nullopt;
  BufferShape s;
  // 1.0000001 from a computed ratio is still 1.
  s.scale = std::max(1, static_cast<int>(std::ceil(ratio - 1e-6)));
  if (width > kMostPixels / s.scale || height > kMostPixels / s.scale) return std::nullopt;
  s.width = width * s.scale;
  s.height = height * s.scale;
  s.stride = s.width * 4;
  s.bytes = static_cast<std::size_t>(s.stride) * static_cast<std::size_t>(s.height);
  return s;
}

BufferChoice ChooseBuffer(const std::vector<BufferUse>& buffers, const BufferShape& shape, std::size_t most) {
  for (std::size_t i = 0; i < buffers.size(); ++i)
    if (!buffers[i].held && buffers[i].shape == shape) return {BufferChoice::Kind::Reuse, i};
  if (buffers.size() < most) return {BufferChoice::Kind::Make, 0};
  return {BufferChoice::Kind::Wait, 0};
}

LayerLife::Step LayerLife::Show() {
  if (state_ != State::Hidden) return Step::None;
  state_ = State::Waiting;
  return Step::Create;
}

LayerLife::Step LayerLife::Hide() {
  if (state_ == State::Hidden) return Step::None;
  state_ = State::Hidden;
  return Step::Destroy;
}

LayerLife::Step LayerLife::Configured() {
  if (state_ == State::Hidden) return Step::None;
  // sway configures again after the first frames; the size is always ours
  // (two adjacent anchors), so the frame shown stands.
  if (state_ == State::Mapped) return Step::Commit;
  // The first configure maps the surface with its first frame.
  state_ = State::Mapped;
  return Step::Draw;
}

LayerLife::Step LayerLife::Closed() { return Hide(); }

LayerLife::Step LayerLife::Changed() { return state_ == State::Mapped ? Step::Draw : Step::None; }

void InhibitState::Begin(bool requested) {
  recording_ = true;
  // Without a request there is no answer to wait for.
  answer_ = requested ? Answer::Waiting : Answer::Refused;
}

void InhibitState::Active() {
  if (recording_) answer_ = Answer::Granted;
}

void InhibitState::Inactive() {
  if (recording_) answer_ = Answer::Refused;
}

void InhibitState::Late() {
  if (recording_ && answer_ == Answer::Waiting) answer_ = Answer::Refused;
}

void InhibitState::End() {
  recording_ = false;
  answer_ = Answer::Waiting;
}

}  // namespace plat::desktop::wayland
