// The finished frame as the window shows it, at every size the window can
// take: the field's own, whole-number scales (even blocks), the scales
// between (sharp bilinear) and a full screen (the field centred between
// black bands). The same cases for every presenter, each in a suite of its
// own (tests/CMakeLists.txt), KIT_TEST_PRESENTER naming the one it must be:
// offscreen, SDL's window surface; kit_x11, the X server's shared memory,
// read back from the server's window; kit_x11_decoys, the same with the
// server in another IPC namespace, through the connection instead;
// kit_x11_without_shm, SDL's window
// surface on X11; kit_streamed, a streaming texture on OpenGL; kit_wayland,
// the compositor's shared memory under sway; kit_opengl, the accelerated
// renderer.
#include "kit/sdl/present.h"

#include <SDL.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/kit.h"
#include "kit/scaler.h"
#include "kit/screen_fit.h"
#include "kit/sdl/events.h"
#include "kit/sdl/test_hooks.h"
#include "platform/complaints.h"

namespace {

constexpr kit::Size kField{800, 600};

bool Software() {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(KitRenderer(), &info) == 0 &&
         (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Every pixel of the field unlike its neighbours, so that a pixel shown in
// the wrong place or blended with the wrong one shows; each `n` another
// picture.
std::vector<std::uint32_t> DrawEveryPixelApart(int n = 0) {
  std::vector<std::uint32_t> field(kField.w * kField.h);
  for (int y = 0; y < kField.h; ++y) {
    for (int x = 0; x < kField.w; ++x) {
      field[y * kField.w + x] =
          0xFF000000u | ((x + n) * 7 & 0xFF) << 16 | (y * 13 & 0xFF) << 8 | ((x + y) * 29 & 0xFF);
    }
  }
  SDL_Texture* texture = SDL_CreateTexture(KitRenderer(), SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, kField.w, kField.h);
  SDL_UpdateTexture(texture, nullptr, field.data(), kField.w * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(KitRenderer(), texture, nullptr, nullptr);
  SDL_DestroyTexture(texture);
  // What the game draws itself, over it.
  SetBlend(kit::kBlendAlpha, 100);
  DrawRectangle(20, 420, 780, 590, PackColor(255, 255, 255), true);
  SetBlend(kit::kBlendNone, 0);
  std::vector<std::uint32_t> drawn(kField.w * kField.h);
  SDL_RenderReadPixels(KitRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, drawn.data(),
                       kField.w * 4);
  return drawn;
}

// Whether the frame goes into the window system's own memory (X11's or
// Wayland's shared memory), not through SDL.
bool ShownInWindowSystemsMemory() {
  return std::string(present::PresenterInUse()).find("shared memory") != std::string::npos;
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    most = std::max(
        most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
  }
  return most;
}

// The window given a size as the desktop or the player might: on Wayland
// the kit holds the window to its one size, which SDL would keep it to.
void Resize(kit::Size size) {
  SDL_SetWindowPosition(KitWindow(), 0, 0);  // all on the screen: an X server reads back only that
  SDL_SetWindowMinimumSize(KitWindow(), 1, 1);
  SDL_SetWindowMaximumSize(KitWindow(), 16384, 16384);
  SDL_SetWindowSize(KitWindow(), size.w, size.h);
}

struct SizeCase {
  const char* name;
  kit::Size window;
  kit::Box field;  // where it must be shown
  int whole;       // each field pixel a whole x whole block; 0: sharp bilinear
};

class PresentTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    present::StreamEvenWithASurface(std::getenv("KIT_TEST_STREAMED") != nullptr);
    SetScreenMode(800, 600, 32, 60);
    SetKitLogFile(false);
    SetWindowTitle("プルモッカ！");
    ChangeWindowMode(true);
    ASSERT_EQ(KitInit(), 0);
    // Each suite stands for one presenter, which must be the one chosen.
    if (const char* wanted = std::getenv("KIT_TEST_PRESENTER"); wanted != nullptr) {
      ASSERT_NE(std::string(present::PresenterInUse()).find(wanted), std::string::npos)
          << "the frame goes through " << present::PresenterInUse() << ", not " << wanted;
    }
    present::KeepShownPictures(true);
    ASSERT_EQ(PresentFrame(), 0);  // shown, at the size the desktop gives it
  }
  void TearDown() override { KitEnd(); }
};

// A window the desktop or the player sized: the frame drawn at 800 x 600
// as always, then shown scaled into the box the size gives it.
TEST_P(PresentTest, TheFrameIsShownScaledIntoItsBox) {
  const SizeCase& c = GetParam();
  Resize(c.window);
  std::vector<std::uint32_t> frame;
  for (int n = 0; n < 3; ++n) {  // the frames after the first at that size too
    ASSERT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(ClearBackBuffer(), 0);
    frame = DrawEveryPixelApart(n);
    ASSERT_EQ(PresentFrame(), 0);
  }

  const present::Picture& shown = present::LastShownPicture();
  ASSERT_EQ(shown.size, c.window);
  ASSERT_EQ(shown.field, c.field);
  std::vector<std::uint32_t> expected(shown.pixels.size(), 0xFF000000u);
  if (c.whole > 0) {
    for (int y = 0; y < c.field.h; ++y) {
      for (int x = 0; x < c.field.w; ++x) {
        expected[(c.field.y + y) * c.window.w + c.field.x + x] =
            frame[y / c.whole * kField.w + x / c.whole];
      }
    }
  } else {
    kit::FrameScaler().Draw({frame.data(), kField.w, kField.h, kField.w * 4},
                            {expected.data(), c.window.w, c.window.h, c.window.w * 4}, c.field);
  }
  // OpenGL blends the scales between by its own sums.
  const int tolerance = c.whole > 0 || Software() ? 0 : 3;
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (Difference(shown.pixels[i], expected[i]) > tolerance && ++wrong <= 5) {
      ADD_FAILURE() << "pixel " << i % c.window.w << ", " << i / c.window.w << ": " << std::hex
                    << shown.pixels[i] << " for " << expected[i];
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PresentTest,
    ::testing::Values(SizeCase{"FieldsOwnSize", {800, 600}, {0, 0, 800, 600}, 1},
                      SizeCase{"Scale2", {1600, 1200}, {0, 0, 1600, 1200}, 2},
                      SizeCase{"Scale3", {2400, 1800}, {0, 0, 2400, 1800}, 3},
                      SizeCase{"Scale150", {1200, 900}, {0, 0, 1200, 900}, 0},
                      SizeCase{"Scale125", {1000, 750}, {0, 0, 1000, 750}, 0},
                      SizeCase{"FullScreen4k", {3840, 2160}, {480, 0, 2880, 2160}, 0},
                      SizeCase{"FullScreen1080", {1920, 1080}, {240, 0, 1440, 1080}, 0},
                      SizeCase{"FullScreenTall", {1600, 1600}, {0, 200, 1600, 1200}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames that change only in part, as a play's do, shown where the window's
// memory keeps the last picture and only what changed is drawn again: each
// as a fresh scaler draws it whole; also after the window was at the field's
// own size, where the canvas was drawn in that memory itself.
TEST_F(PresentTest, FramesChangedInPartAreShownWhole) {
  const int tolerance = Software() ? 0 : 3;
  const auto frameWithSquare = [](int n) {
    DrawEveryPixelApart();
    SetBlend(kit::kBlendNone, 0);
    DrawRectangle(60 + 37 * n, 40 + 23 * n, 100 + 37 * n, 70 + 23 * n,
                  PackColor(40 * n & 0xFF, 200, 90), true);
    std::vector<std::uint32_t> drawn(kField.w * kField.h);
    SDL_RenderReadPixels(KitRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, drawn.data(),
                         kField.w * 4);
    return drawn;
  };
  int n = 0;
  for (const kit::Size size : {kit::Size{3840, 2160}, kField, kit::Size{3840, 2160},
                               kit::Size{1200, 900}, kit::Size{1920, 1080}}) {
    Resize(size);
    for (int frames = 0; frames < 3; ++frames, ++n) {
      ASSERT_EQ(PumpWindowMessages(), 0);
      ASSERT_EQ(ClearBackBuffer(), 0);
      const std::vector<std::uint32_t> frame = frameWithSquare(n);
      ASSERT_EQ(PresentFrame(), 0);
      const present::Picture& shown = present::LastShownPicture();
      ASSERT_EQ(shown.size, size);
      std::vector<std::uint32_t> expected(shown.pixels.size(), 0xFF000000u);
      kit::FrameScaler().Draw({frame.data(), kField.w, kField.h, kField.w * 4},
                              {expected.data(), size.w, size.h, size.w * 4}, shown.field);
      int wrong = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (Difference(shown.pixels[i], expected[i]) > tolerance && ++wrong <= 5) {
          ADD_FAILURE() << size.w << " x " << size.h << ", frame " << n << ": pixel " << i % size.w
                        << ", " << i / size.w << ": " << std::hex << shown.pixels[i] << " for "
                        << expected[i];
        }
      }
      ASSERT_EQ(wrong, 0);
    }
  }
}

// Back at the field's own size the frame is drawn straight into the window
// again; a frame drawn before a change of size is shown again after it.
TEST_F(PresentTest, SizesComeAndGoAndTheLastFrameIsKept) {
  if (!Software()) {
    GTEST_SKIP() << "OpenGL keeps no frame once it is shown";
  }
  ASSERT_EQ(ClearBackBuffer(), 0);
  const std::vector<std::uint32_t> frame = DrawEveryPixelApart();
  ASSERT_EQ(PresentFrame(), 0);
  for (const kit::Size size : {kit::Size{1600, 1200}, kit::Size{1200, 900}, kField}) {
    Resize(size);
    ASSERT_EQ(PumpWindowMessages(), 0);
    present::ShowAgain();
    const present::Picture& shown = present::LastShownPicture();
    ASSERT_EQ(shown.size, size);
    std::vector<std::uint32_t> expected(shown.pixels.size(), 0xFF000000u);
    kit::FrameScaler().Draw({frame.data(), kField.w, kField.h, kField.w * 4},
                            {expected.data(), size.w, size.h, size.w * 4}, shown.field);
    EXPECT_TRUE(shown.pixels == expected) << size.w << " x " << size.h;
  }
  std::vector<std::uint32_t> again(kField.w * kField.h);
  SDL_RenderReadPixels(KitRenderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, again.data(),
                       kField.w * 4);
  EXPECT_EQ(again, frame) << "the field back at its own size";
}

// The SysV shared memory segments this process has attached, by id: their sizes.
std::map<int, std::size_t> AttachedSegments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the header
  std::map<int, std::size_t> attached;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key = 0, perms = 0, creator = 0, last = 0, users = 0;
    int id = 0;
    std::size_t size = 0;
    if (fields >> key >> id >> perms >> size >> creator >> last >> users && creator == getpid() &&
        users > 0) {
      attached[id] = size;
    }
  }
  return attached;
}

// A throw-away user of this machine, made for the test and removed after it.
class CoUser {
 public:
  CoUser() {
    if (geteuid() != 0) {
      why_ = "not root: no other user can be made";
      return;
    }
    RemoveThoseOfEndedTests();
    name_ = std::string(kPrefix) + std::to_string(getpid());
    const std::string add = "useradd -M -N -s /usr/sbin/nologin " + name_ + " 2>/dev/null";
    // Another test's useradd may hold the user database's lock for a moment.
    for (int tries = 0; tries < 50 && !made_; ++tries) {
      made_ = std::system(add.c_str()) == 0;
      if (!made_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    const passwd* user = made_ ? getpwnam(name_.c_str()) : nullptr;
    if (user == nullptr) {
      why_ = "useradd " + name_ + " failed";
      return;
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
  }
  ~CoUser() {
    if (made_) {
      std::system(("userdel " + name_ + " 2>/dev/null").c_str());
    }
  }
  const std::string& WhyNone() const { return why_; }

  // 1 when the user can attach the segment, 0 when it is refused, -1 when
  // the child could not become the user.
  int CanAttach(int id) const {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) {
        _exit(2);
      }
      _exit(shmat(id, nullptr, SHM_RDONLY) == reinterpret_cast<void*>(-1) ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      return -1;
    }
    return WEXITSTATUS(status) == 0 ? 1 : WEXITSTATUS(status) == 1 ? 0 : -1;
  }

 private:
  static constexpr const char* kPrefix = "pmco";

  // A test killed before it removed its user leaves it: named after the
  // test's process, it goes once that process has.
  static void RemoveThoseOfEndedTests() {
    std::vector<std::string> ended;
    setpwent();
    while (const passwd* user = getpwent()) {
      const std::string name = user->pw_name;
      if (name.rfind(kPrefix, 0) == 0 && name.size() > 4 &&
          name.find_first_not_of("0123456789", 4) == std::string::npos &&
          kill(std::stoi(name.substr(4)), 0) != 0 && errno == ESRCH) {
        ended.push_back(name);
      }
    }
    endpwent();
    for (const std::string& name : ended) {
      std::system(("userdel " + name + " 2>/dev/null").c_str());
    }
  }

  std::string name_;
  std::string why_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Memory the window system stops sharing: the game plays on through a
// plainer presenter (a texture), its frames as before, and says so once. Not
// SDL's window surface, whose segment on X11 SDL makes with mode 0777: no
// other user can attach the frame then either.
TEST_F(PresentTest, AFailingPresenterGivesWayToAPlainerOne) {
  if (!ShownInWindowSystemsMemory()) {
    GTEST_SKIP() << "the frame goes through " << present::PresenterInUse();
  }
  const std::string before = present::PresenterInUse();
  Resize({1600, 1200});
  present::RefuseWindowMemory(true);
  std::vector<std::uint32_t> frame;
  const std::string said = platform::HoldStandardError([&] {
    for (int n = 0; n < 3; ++n) {
      ASSERT_EQ(PumpWindowMessages(), 0);
      ASSERT_EQ(ClearBackBuffer(), 0);
      frame = DrawEveryPixelApart(n);
      ASSERT_EQ(PresentFrame(), 0);
    }
  });
  present::RefuseWindowMemory(false);
  EXPECT_NE(present::PresenterInUse(), before);
  const std::string word = "could not be shown through " + before;
  EXPECT_NE(said.find(word), std::string::npos) << said;
  EXPECT_EQ(said.find(word), said.rfind(word)) << "said more than once: " << said;
  const present::Picture& shown = present::LastShownPicture();
  ASSERT_EQ(shown.size, (kit::Size{1600, 1200}));
  int wrong = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1600; ++x) {
      if (Difference(shown.pixels[y * 1600 + x], frame[y / 2 * kField.w + x / 2]) > 0) {
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels shown wrong through " << present::PresenterInUse();
  if (const CoUser other; other.WhyNone().empty()) {
    for (const auto& [id, bytes] : AttachedSegments()) {
      EXPECT_EQ(other.CanAttach(id), 0)
          << "segment " << id << " of " << bytes << " bytes, through " << present::PresenterInUse();
    }
  }
}

// The frame at every size goes through memory only the player can attach
// (kit_x11: the game's own shared memory, where the X server offers MIT-SHM),
// never through SDL's own window surface, whose segment SDL makes with mode
// 0777: another user could read the frame and write into it.
TEST_P(PresentTest, NoOtherUserCanAttachTheFrame) {
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11" || !Software()) {
    GTEST_SKIP() << "SysV shared memory is only an X server's";
  }
  const CoUser other;
  if (!other.WhyNone().empty()) {
    GTEST_SKIP() << other.WhyNone();
  }
  const SizeCase& c = GetParam();
  Resize(c.window);
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(PumpWindowMessages(), 0);
    ASSERT_EQ(ClearBackBuffer(), 0);
    DrawEveryPixelApart(n);
    ASSERT_EQ(PresentFrame(), 0);
  }
  ASSERT_EQ(present::LastShownPicture().size, c.window);
  for (const auto& [id, bytes] : AttachedSegments()) {
    EXPECT_EQ(other.CanAttach(id), 0) << "segment " << id << " of " << bytes << " bytes";
  }
}

// F11 and back, again and again, on X11: the memory the scaled frame is
// shown from is made for the largest picture once, not anew for each switch,
// as SDL's window surface is: the first touch of 33 MB of fresh memory, by
// the game and the server, stalled the frames around every switch.
TEST_F(PresentTest, SwitchesKeepTheMemoryTheFrameIsShownFrom) {
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11" || !ShownInWindowSystemsMemory()) {
    GTEST_SKIP() << "the window's memory is SysV shared memory only with an X server";
  }
  std::set<int> larger;  // than the field's own frame
  std::vector<std::size_t> made;
  for (int round = 0; round < 3; ++round) {
    const std::size_t before = larger.size();
    for (const kit::Size size : {kit::Size{3840, 2160}, kit::Size{1600, 1200}, kField}) {
      Resize(size);
      ASSERT_EQ(PumpWindowMessages(), 0);
      ASSERT_EQ(ClearBackBuffer(), 0);
      DrawEveryPixelApart(round);
      ASSERT_EQ(PresentFrame(), 0);
      ASSERT_EQ(present::LastShownPicture().size, size);
      for (const auto& [id, bytes] : AttachedSegments()) {
        if (bytes > std::size_t{kField.w} * kField.h * 4) {
          larger.insert(id);
        }
      }
    }
    made.push_back(larger.size() - before);
  }
  EXPECT_EQ(made[1], 0u) << "segments made in the second round of switches";
  EXPECT_EQ(made[2], 0u) << "segments made in the third round of switches";
}

// A process that ends without the kit's own end (a library's exit, a test's
// early return) tears the present down in the order of its parts: the canvas
// a presenter draws from must outlive it.
TEST_F(PresentTest, AnEndWithoutTheKitsOwnEndIsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh window of its own, not a fork's
  EXPECT_EXIT(
      {
        for (const kit::Size size : {kit::Size{1600, 1200}, kField}) {
          Resize(size);
          PumpWindowMessages();
          ClearBackBuffer();
          DrawEveryPixelApart(1);
          PresentFrame();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace kit {
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.w << "x" << b.h << " at (" << b.x << ", " << b.y << ")";
}
}  // namespace kit
