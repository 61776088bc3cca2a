// The finished frame scaled to the size it is shown at, once per frame, as
// PlanScale says: at a whole-number scale every pixel an even block; at any
// other, sharp bilinear (nearest up to the next whole multiple, then one
// bilinear step down), computed directly: only the rows and columns at a
// pixel's edge are blended, the others are copies. ARGB8888 in memory, no
// SDL; SSE2 where the processor has it. Where the shown picture stays in the
// window system's memory from frame to frame, only what the frame changed is
// drawn again: a 4K screen would otherwise take 25 MB of writes a frame for a
// play that changes a fifth of the field.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/screen_fit.h"

namespace kit {

// Rows are `pitch` bytes apart.
struct PixelsIn {
  const std::uint32_t* pixels = nullptr;
  int w = 0;
  int h = 0;
  int pitch = 0;
};

struct PixelsOut {
  std::uint32_t* pixels = nullptr;
  int w = 0;
  int h = 0;
  int pitch = 0;
};

// What the destination holds of the scaler's earlier draws.
enum class Reuse {
  kNone,  // nothing it can rely on, now or next time (a streaming texture)
  kNext,  // nothing yet, but it keeps this draw until the next into it
  kLast,  // what the last Draw into it put there, kept as kNext or kLast promised
};

class FrameScaler {
 public:
  // Draws `frame` scaled into `box` of `to`. `to` is only written, never
  // read (a streaming texture's memory may be slow to read), and nothing
  // outside the box. With kLast, where the last Draw into the same `to` drew
  // the same size into the same box, only the pixels that field pixels
  // changed since then are drawn; anything else is drawn whole. A few
  // destinations are told apart (the compositor's buffers, taken in turns). False, drawing
  // nothing, when either is empty or the box does not lie inside `to`.
  bool Draw(const PixelsIn& frame, const PixelsOut& to, Box box, Reuse reuse = Reuse::kNone);

 private:
  // A shown pixel is the frame's pixel `from`, or when weight > 0 a blend of
  // `from` and `from + 1`, weight / 65536 of the second.
  struct Tap {
    int from = 0;
    std::uint32_t weight = 0;
  };

  // One shown line's taps along one side: `frameSize` pixels shown as
  // `shownSize` through the picture `whole` times as large, which is at least
  // as large as the shown one (PlanScale).
  static std::vector<Tap> Taps(int frameSize, int shownSize, int whole);

  // The shown columns that blend two frame columns: where, from which, and
  // the weights of both, each repeated for the four channels.
  struct BlendedColumns {
    std::vector<int> x;
    std::vector<int> from;
    std::vector<std::uint64_t> keep;
    std::vector<std::uint64_t> take;
  };

  void Plan(Size frame, Size shown);
  // Which pieces of each frame row changed since the last frame drawn, that
  // frame kept up to date; every piece where it is not known.
  struct Kept;
  void FindChanges(const PixelsIn& frame, Kept* kept, bool known);
  const std::uint32_t* ScaledRow(const PixelsIn& frame, int y);

  Size frame_;
  Size shown_;
  // The shown columns [runStart_[k], runEnd_[k]) are frame column k's own.
  std::vector<int> runStart_;
  std::vector<int> runEnd_;
  BlendedColumns blended_;
  std::vector<Tap> rows_;
  // A frame row is told in up to 64 pieces, `pieceWidth_` frame pixels wide;
  // piece p is shown in columns [pieceStart_[p], pieceEnd_[p]), the blended
  // columns at its edges included (a piece shown nowhere, when the field is
  // shown smaller, takes its neighbours' edges). blendedBefore_[x]: how many
  // blended columns lie left of shown column x.
  int pieceWidth_ = 0;
  int pieces_ = 0;
  std::vector<int> pieceStart_;
  std::vector<int> pieceEnd_;
  std::vector<int> blendedBefore_;
  // For each frame row, its pieces changed since the last frame, and the
  // pieces of it the shown rows drawn from it need.
  std::vector<std::uint64_t> changed_;
  std::vector<std::uint64_t> needed_;
  // The last frame drawn into each destination that keeps it, and where.
  struct Kept {
    const void* to = nullptr;
    int pitch = 0;
    Box box;
    Size frame;
    std::uint64_t used = 0;
    std::vector<std::uint32_t> last;
  };
  Kept kept_[3];
  std::uint64_t draws_ = 0;
  // Frame rows scaled across, kept by parity: a blended row needs two
  // neighbours, and the rows are worked through in order. Three pixels
  // longer than a row: a run is filled four pixels at a time.
  std::vector<std::uint32_t> scaledRows_[2];
  int scaledRowFrom_[2] = {-1, -1};
};

}  // namespace kit
